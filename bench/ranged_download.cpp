// Ranged downloads and GET from the test server on loopback, against curl.
// Usage: bench_ranged_download [megabytes] [rounds] [rows=trmgG]  (see README.md)
//
// Rows:
//   package transfer   a database package in ranges (no digest to check) vs
//                      curl fetching the same bytes in one request
//   package, same ranges  the same vs one curl asking for the same ranges over
//                      one kept-alive connection
//   package + MD5      the same with the package's MD5 checked vs curl from
//                      the same (download host's) script | tee file | md5sum
//   gzip copy + MD5    a program file's gzip copy in ranges, unpacked and
//                      checked vs curl | 7zz e -tgzip -si -so | tee file |
//                      md5sum, then sync of the file and its folder, as ours
//                      syncs its copy
//   GET into a file    TRuvDM::GetFile into a QFile vs curl
// Every "ours" runs in a child of its own; "idle" is the peak of a child that
// only builds the connection module, the footprint the others start from.
// The sides take turns going first, and every file either side writes is
// checked against the data's size and MD5.
#include "bench/bench_support.h"
#include "bench/module_stubs.h"
#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/url_table.h"
#include "tests/server/range_scripts.h"
#include "tests/server/test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <memory>

#include <unistd.h>

namespace {

std::unique_ptr<TRuvDM> MakeModule(const QString &root)
{
    TRuvDMSetup setup;
    setup.programFolder = root + QStringLiteral("/program");
    setup.onlineWatch = std::make_shared<bench::AlwaysOnline>();
    setup.secrets = std::make_shared<bench::NoSecrets>();
    auto dm = std::make_unique<TRuvDM>(setup);
    RuvDM = dm.get();
    return dm;
}

// The server's gzip copy of a data file.
bool WriteGzipCopy(const QString &data, const QString &path)
{
    QFile in(data);
    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb1");
    if (!out || !in.open(QIODevice::ReadOnly))
        return false;
    QByteArray block;
    bool ok = true;
    while (ok && !(block = in.read(1 << 20)).isEmpty())
        ok = gzwrite(out, block.constData(), unsigned(block.size())) == block.size();
    return gzclose(out) == Z_OK && ok;
}

bool Report(bool ok, const char *what)
{
    if (!ok)
        std::fprintf(stderr, "%s failed\n", what);
    return ok;
}

struct Setup {
    QString root;
    QString md5;
    qint64 size = 0;
    qint64 gzipSize = 0;
    std::string serverBase;
    // Each side writes into a folder of its own, emptied before every run, so
    // both create new files and neither truncates an old one.
    QString Ours() const { return root + QStringLiteral("/dl/ours"); }
    QString Theirs() const { return root + QStringLiteral("/dl/theirs"); }
};

bench::Measured PackageDownload(const Setup &s, bool withDigest)
{
    return bench::MeasureInChild([&] {
        auto dm = MakeModule(s.root);
        TRemoteBase base;
        base.Name = QStringLiteral("big.bin");
        base.Dir = QStringLiteral("ours");
        base.RemoteDir = QStringLiteral("bazy");
        base.OriginalSize = int32_t(s.size);
        base.Size = s.size;
        // Without a digest the download host refuses the file and every range
        // comes from the update server's script, which needs none.
        base.MD5 = withDigest ? s.md5 : QString();
        return Report(base.ResumeInChunks(s.root + QStringLiteral("/dl")), "package download");
    });
}

bench::Measured ProgramFileDownload(const Setup &s)
{
    return bench::MeasureInChild([&] {
        auto dm = MakeModule(s.root);
        TRemoteFile file;
        file.Name = QStringLiteral("big.bin");
        file.Dir = QStringLiteral("ours");
        file.MD5 = s.md5;
        file.Size = s.size;
        file.RemoteSize = int32_t(s.gzipSize);
        return Report(file.DownloadInChunks(s.root + QStringLiteral("/dl")), "program file download");
    });
}

bench::Measured GetIntoFile(const Setup &s)
{
    return bench::MeasureInChild([&] {
        auto dm = MakeModule(s.root);
        QFile out(s.Ours() + QStringLiteral("/get.bin"));
        if (!Report(out.open(QIODevice::WriteOnly | QIODevice::NewOnly), "open"))
            return false;
        return Report(dm->GetFile(QString::fromStdString(s.serverBase) + QStringLiteral("get/big.bin"), &out, nullptr,
                                  true),
                      "GetFile");
    });
}

// The update server's ranges of the package, as the download asks for them.
QStringList RangeUrls(qint64 size)
{
    QStringList urls;
    for (qint64 from = 0; from < size; from += kDownloadRangeSize) {
        const bool last = from + kDownloadRangeSize >= size;
        urls << QStringLiteral("%1?file=./bazy/big.bin&range=%2-%3")
                    .arg(UrlServerDownload, QString::number(from), QString::number(last ? 0 : from + kDownloadRangeSize));
    }
    return urls;
}

// Both sides start from empty output folders, and written-back pages of the
// previous side do not slow down the next one. A side succeeds only when the
// file it wrote has the data's size and MD5, whatever it said itself.
bench::Measured Settled(const Setup &s, const std::function<bench::Measured()> &measure, const QString &output)
{
    if (!bench::FreshFolder(s.Ours()) || !bench::FreshFolder(s.Theirs()) || !bench::MeasureCommand(QStringLiteral("sync"), {}).ok)
        return {};
    bench::Measured measured = measure();
    if (measured.ok && bench::CheckFile(output) != bench::FileCheck {s.md5, s.size}) {
        std::fprintf(stderr, "%s is not the served data (size or MD5)\n", qPrintable(output));
        measured.ok = false;
    }
    return measured;
}

bool Prepare(Setup &s, const bench::Settings &settings)
{
    for (const char *sub : {"/bazy", "/_cache", "/get", "/program"})
        QDir().mkpath(s.root + QLatin1String(sub));
    const QString data = s.root + QStringLiteral("/bazy/big.bin");
    if (!Report(bench::WriteDataFile(data, settings.Bytes()), "data file"))
        return false;
    s.size = settings.Bytes();
    // md5sum's digest, so that ours is checked by another's code.
    s.md5 = bench::CheckFile(data).md5;
    if (!Report(!s.md5.isEmpty(), "md5sum of the data"))
        return false;
    const QString gzip = s.root + QStringLiteral("/_cache/") + s.md5 + QStringLiteral(".gz");
    if (!Report(WriteGzipCopy(data, gzip), "gzip copy"))
        return false;
    s.gzipSize = QFileInfo(gzip).size();
    // GET serves the same bytes from the fixture folder.
    const QString get = s.root + QStringLiteral("/get/big.bin");
    if (!Report(::link(QFile::encodeName(data).constData(), QFile::encodeName(get).constData()) == 0, "link"))
        return false;
    // Page cache warm for both sides.
    return Report(bench::MeasureCommand(QStringLiteral("cat"), {data, gzip}).ok, "warming the cache");
}

struct Row {
    QChar key;
    bench::Comparison comparison;
    std::function<bench::Measured()> ours;
    std::function<bench::Measured()> theirs;
    QString oursOutput; // the file each side writes, checked after its run
};

bool Run(const bench::Settings &settings, const QString &rows, const QString &root)
{
    Setup s;
    s.root = root;
    if (!Prepare(s, settings))
        return false;

    testserver::TestServer server;
    server.SetFixtureRoot(s.root.toStdString());
    server.Store().SetDiskRoot(s.root.toStdString());
    if (!Report(server.Start(), "test server"))
        return false;
    server.SetRecording(false);
    s.serverBase = server.BaseUrl();
    UrlHostDownload = QString::fromStdString(server.Url(testserver::kHostScriptPath));
    UrlServerDownload = QString::fromStdString(server.Url(testserver::kServerScriptPath));
    server.Store().Find("./bazy/big.bin", true); // the host's digest, computed once
    const QString rangeUrl = UrlServerDownload + QStringLiteral("?file=./bazy/big.bin&range=0-0");
    // The host's script, which ours asks when it has the package's MD5.
    const QString hostUrl = UrlHostDownload + QStringLiteral("?md5=") + s.md5 + QStringLiteral("&file=./bazy/big.bin&range=0-0");
    const QString gzipUrl = UrlServerDownload + QStringLiteral("?file=./_cache/") + s.md5 + QStringLiteral(".gz&range=0-0");
    const QString getUrl = QString::fromStdString(s.serverBase) + QStringLiteral("get/big.bin");
    const QString theirs = s.Theirs() + QStringLiteral("/big.bin");

    const bench::Measured idle = bench::MeasureInChild([&] { return MakeModule(s.root) != nullptr; });
    std::printf("%lld MB in %s, %d rounds, idle module %ld KB peak\n", static_cast<long long>(settings.megabytes),
                qPrintable(root), settings.rounds, idle.peakKb);

    const auto curl = [&](const QString &url) {
        return bench::MeasureCommand(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), theirs, url});
    };
    // The pipelines write the file and hash it as the bytes stream through,
    // and fail, as ours does, when the digest is not the data's.
    const QString digest = s.Theirs() + QStringLiteral("/md5");
    const auto streamed = [&](std::vector<QStringList> fetch) {
        fetch.push_back({QStringLiteral("tee"), theirs});
        fetch.push_back({QStringLiteral("md5sum")});
        bench::Measured measured = bench::MeasurePipeline(fetch, digest);
        QFile printed(digest);
        if (measured.ok && !(printed.open(QIODevice::ReadOnly) && QString::fromLatin1(printed.read(32)) == s.md5)) {
            std::fprintf(stderr, "the pipeline's md5sum did not print the data's digest\n");
            measured.ok = false;
        }
        return measured;
    };
    const QStringList curlTo = {QStringLiteral("curl"), QStringLiteral("-sf")};
    // Ours writes the unpacked copy through a temporary file that it syncs,
    // with its folder, before the rename: the peer syncs its file and folder.
    // 7-Zip's gzip decoder is at least as fast as zlib's, which ours uses;
    // gunzip's own is slower and would flatter ours.
    const QStringList unpack = {QStringLiteral("7zz"), QStringLiteral("e"), QStringLiteral("-tgzip"),
                                QStringLiteral("-si"), QStringLiteral("-so"), QStringLiteral("-bd")};
    const auto unpackedAndSynced = [&] {
        const bench::Measured pipeline = streamed({curlTo + QStringList {gzipUrl}, unpack});
        return bench::Sum({pipeline, bench::MeasureCommand(QStringLiteral("sync"), {theirs, s.Theirs()})});
    };
    const QString oursFile = s.Ours() + QStringLiteral("/big.bin");
    std::vector<Row> table = {
        {QLatin1Char('t'), {"package transfer", "curl", {}, {}}, [&] { return PackageDownload(s, false); },
         [&] { return curl(rangeUrl); }, oursFile},
        {QLatin1Char('r'), {"package, same ranges", "curl ranges", {}, {}}, [&] { return PackageDownload(s, false); },
         [&] { return bench::MeasureCommand(QStringLiteral("curl"), QStringList {QStringLiteral("-sf")} + RangeUrls(s.size),
                                            theirs); }, oursFile},
        {QLatin1Char('m'), {"package + MD5", "curl|tee|md5sum", {}, {}}, [&] { return PackageDownload(s, true); },
         [&] { return streamed({curlTo + QStringList {hostUrl}}); }, oursFile},
        {QLatin1Char('g'), {"gzip copy + MD5", "curl|7zz|tee|md5sum", {}, {}},
         [&] { return ProgramFileDownload(s); }, unpackedAndSynced, oursFile},
        {QLatin1Char('G'), {"GET into a file", "curl", {}, {}}, [&] { return GetIntoFile(s); },
         [&] { return curl(getUrl); }, s.Ours() + QStringLiteral("/get.bin")},
    };
    std::erase_if(table, [&](const Row &row) { return !rows.contains(row.key); });
    for (int round = 0; round < settings.rounds; ++round) {
        for (Row &row : table) {
            bench::Measured ours, other;
            const auto measureOurs = [&] { ours = Settled(s, row.ours, row.oursOutput); };
            const auto measureTheirs = [&] { other = Settled(s, row.theirs, theirs); };
            bench::InTurn(round, measureOurs, measureTheirs);
            if (!row.comparison.Add(ours, other))
                return false;
        }
    }
    for (const Row &row : table) {
        row.comparison.PrintSummary(s.size);
        std::printf("    ours peak %ld KB above the idle module\n", row.comparison.oursPeakKb - idle.peakKb);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const QString rows = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("trmgG");
    // The database list counts sizes in 32 bits.
    return bench::RunBenchmark(argc, argv, 2047, [&](const bench::Settings &settings, const QString &folder) {
        return Run(settings, rows, folder);
    });
}
