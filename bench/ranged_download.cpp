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
//                      checked vs curl | the fastest gzip decoder on it
//                      (pigz -dc or 7zz e -tgzip) | tee file | md5sum, then
//                      sync of the file and its folder, as ours syncs its
//                      copy; the program file packs as one does (2.6 : 1)
//   GET into a file    TRuvDM::GetFile into a QFile vs curl
// Every "ours" runs in a child of its own; "idle" is the peak of a child that
// only builds the connection module, the footprint the others start from,
// made after the rounds so that it carries what the fork brings them.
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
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

// With QUILLON_BENCH_MEMORY set, a child of ours prints, as it starts and as
// its work ends, its peak and what is resident then, by kind: each
// library's pages, the anonymous mappings (the heap, malloc's arenas, thread
// stacks, and what the fork brought of the benchmark's own) one by one
// where they hold 256 KB or more, the rest together. What ours' peak above
// the idle module is made of is read from these.
void PrintResident(const char *who)
{
    if (!std::getenv("QUILLON_BENCH_MEMORY"))
        return;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile status(QStringLiteral("/proc/self/status"));
    if (!smaps.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
        return;
    std::map<QByteArray, long> files;
    std::vector<std::pair<QByteArray, long>> anonymous;
    long smallAnonymousKb = 0;
    QByteArray mapping;
    long sizeKb = 0;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':')) {
            mapping = words.size() >= 6 ? words[5] : QByteArray("[anonymous]");
            const QList<QByteArray> range = words[0].split('-');
            sizeKb = long((range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16)) >> 10);
        } else if (words.size() >= 2 && words[0] == "Rss:") {
            const long kb = words[1].toLong();
            if (mapping.startsWith('/'))
                files[mapping.mid(mapping.lastIndexOf('/') + 1)] += kb;
            else if (kb >= 256)
                anonymous.emplace_back(mapping + " of " + QByteArray::number(sizeKb) + " KB", kb);
            else
                smallAnonymousKb += kb;
        }
    }
    QByteArray peaks;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM") || line.startsWith("VmRSS"))
            peaks += line.simplified() + "; ";
    std::printf("    resident, %s: %s\n", who, peaks.constData());
    long filesKb = 0;
    QByteArray fileList;
    for (const auto &[name, kb] : files) {
        filesKb += kb;
        if (kb >= 256)
            fileList += name + " " + QByteArray::number(kb) + ", ";
    }
    std::printf("      files %ld KB (of them %s)\n", filesKb, fileList.constData());
    for (const auto &[name, kb] : anonymous)
        std::printf("      %s: %ld KB\n", name.constData(), kb);
    std::printf("      smaller anonymous mappings %ld KB\n", smallAnonymousKb);
    std::fflush(stdout);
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
    // The program file of row g, whose gzip copy is served.
    QString programMd5;
    qint64 gzipSize = 0;
    QStringList decoder; // the faster gzip decoder on that copy
    std::string serverBase;
    // Each side writes into a folder of its own, emptied before every run, so
    // both create new files and neither truncates an old one.
    QString Ours() const { return root + QStringLiteral("/dl/ours"); }
    QString Theirs() const { return root + QStringLiteral("/dl/theirs"); }
};

// Ours' side in a child of its own, its memory printed as it starts and ends
// when asked for.
bench::Measured OursInChild(const char *who, const std::function<bool()> &work)
{
    return bench::MeasureInChild([&] {
        PrintResident((std::string(who) + " at its start").c_str());
        const bool ok = work();
        PrintResident((std::string(who) + " at its end").c_str());
        return ok;
    });
}

bench::Measured PackageDownload(const Setup &s, bool withDigest)
{
    return OursInChild(withDigest ? "ours, package + MD5" : "ours, package", [&] {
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
    return OursInChild("ours, gzip copy", [&] {
        auto dm = MakeModule(s.root);
        TRemoteFile file;
        file.Name = QStringLiteral("big.bin");
        file.Dir = QStringLiteral("ours");
        file.MD5 = s.programMd5;
        file.Size = s.size;
        file.RemoteSize = int32_t(s.gzipSize);
        return Report(file.DownloadInChunks(s.root + QStringLiteral("/dl")), "program file download");
    });
}

bench::Measured GetIntoFile(const Setup &s)
{
    return OursInChild("ours, GET", [&] {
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
bench::Measured Settled(const Setup &s, const std::function<bench::Measured()> &measure, const QString &output,
                        const QString &md5)
{
    if (!bench::FreshFolder(s.Ours()) || !bench::FreshFolder(s.Theirs()) || !bench::MeasureCommand(QStringLiteral("sync"), {}).ok)
        return {};
    bench::Measured measured = measure();
    if (measured.ok && bench::CheckFile(output) != bench::FileCheck {md5, s.size}) {
        std::fprintf(stderr, "%s is not the served data (size or MD5)\n", qPrintable(output));
        measured.ok = false;
    }
    return measured;
}

// The gzip decoder that unpacks the served copy fastest, of pigz and 7-Zip
// (gunzip's own is slower): each reads the copy from a pipe, as in the
// row, three times in turn, and the lower median wins.
QStringList FastestDecoder(const QString &gzip)
{
    const std::vector<QStringList> decoders = {
        {QStringLiteral("pigz"), QStringLiteral("-dc")},
        {QStringLiteral("7zz"), QStringLiteral("e"), QStringLiteral("-tgzip"), QStringLiteral("-si"), QStringLiteral("-so"),
         QStringLiteral("-bd")}};
    std::vector<std::vector<double>> seconds(decoders.size());
    for (int round = 0; round < 3; ++round) {
        for (size_t turn = 0; turn < decoders.size(); ++turn) {
            const size_t i = (turn + size_t(round)) % decoders.size();
            const bench::Measured run = bench::MeasurePipeline({{QStringLiteral("cat"), gzip}, decoders[i]});
            if (!run.ok) {
                std::fprintf(stderr, "%s failed on the gzip copy\n", qPrintable(decoders[i].first()));
                return {};
            }
            seconds[i].push_back(run.seconds);
        }
    }
    size_t best = 0;
    for (size_t i = 0; i < decoders.size(); ++i) {
        std::sort(seconds[i].begin(), seconds[i].end());
        std::printf("gzip decoder %s on the copy: median %.3f s of 3\n", qPrintable(decoders[i].join(QLatin1Char(' '))),
                    seconds[i][1]);
        if (seconds[i][1] < seconds[best][1])
            best = i;
    }
    return decoders[best];
}

bool Prepare(Setup &s, const bench::Settings &settings, bool programFile)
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
    QStringList warm = {data};
    if (programFile) {
        // A program file packs about 2.6 : 1; random bytes would leave the
        // unpacking nearly nothing to do.
        const QString program = s.root + QStringLiteral("/program.bin");
        if (!Report(bench::WriteProgramLikeFile(program, settings.Bytes()), "program file"))
            return false;
        s.programMd5 = bench::CheckFile(program).md5;
        const QString gzip = s.root + QStringLiteral("/_cache/") + s.programMd5 + QStringLiteral(".gz");
        if (!Report(!s.programMd5.isEmpty() && WriteGzipCopy(program, gzip), "gzip copy"))
            return false;
        s.gzipSize = QFileInfo(gzip).size();
        std::printf("program file %lld bytes, its gzip copy %lld bytes (%.2f : 1)\n", static_cast<long long>(s.size),
                    static_cast<long long>(s.gzipSize), double(s.size) / double(s.gzipSize));
        s.decoder = FastestDecoder(gzip);
        if (!Report(!s.decoder.isEmpty(), "gzip decoders"))
            return false;
        warm << gzip;
    }
    // GET serves the same bytes from the fixture folder.
    const QString get = s.root + QStringLiteral("/get/big.bin");
    if (!Report(::link(QFile::encodeName(data).constData(), QFile::encodeName(get).constData()) == 0, "link"))
        return false;
    // Page cache warm for both sides.
    return Report(bench::MeasureCommand(QStringLiteral("cat"), warm).ok, "warming the cache");
}

struct Row {
    QChar key;
    bench::Comparison comparison;
    std::function<bench::Measured()> ours;
    std::function<bench::Measured()> theirs;
    QString oursOutput; // the file each side writes, checked after its run
    QString md5;        // what that file and theirs must hash to
};

bool Run(const bench::Settings &settings, const QString &rows, const QString &root)
{
    Setup s;
    s.root = root;
    if (!Prepare(s, settings, rows.contains(QLatin1Char('g'))))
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
    const QString gzipUrl = UrlServerDownload + QStringLiteral("?file=./_cache/") + s.programMd5 + QStringLiteral(".gz&range=0-0");
    const QString getUrl = QString::fromStdString(s.serverBase) + QStringLiteral("get/big.bin");
    const QString theirs = s.Theirs() + QStringLiteral("/big.bin");

    const bench::Measured idle = OursInChild("idle module", [&] { return MakeModule(s.root) != nullptr; });
    std::printf("%lld MB in %s, %d rounds, idle module %ld KB peak\n", static_cast<long long>(settings.megabytes),
                qPrintable(root), settings.rounds, idle.peakKb);

    const auto curl = [&](const QString &url) {
        return bench::MeasureCommand(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), theirs, url});
    };
    // The pipelines write the file and hash it as the bytes stream through,
    // and fail, as ours does, when the digest is not the data's.
    const QString digest = s.Theirs() + QStringLiteral("/md5");
    const auto streamed = [&](std::vector<QStringList> fetch, const QString &md5) {
        fetch.push_back({QStringLiteral("tee"), theirs});
        fetch.push_back({QStringLiteral("md5sum")});
        bench::Measured measured = bench::MeasurePipeline(fetch, digest);
        QFile printed(digest);
        if (measured.ok && !(printed.open(QIODevice::ReadOnly) && QString::fromLatin1(printed.read(32)) == md5)) {
            std::fprintf(stderr, "the pipeline's md5sum did not print the data's digest\n");
            measured.ok = false;
        }
        return measured;
    };
    const QStringList curlTo = {QStringLiteral("curl"), QStringLiteral("-sf")};
    // Ours writes the unpacked copy through a temporary file that it syncs,
    // with its folder, before the rename: the peer syncs its file and folder.
    const auto unpackedAndSynced = [&] {
        const bench::Measured pipeline = streamed({curlTo + QStringList {gzipUrl}, s.decoder}, s.programMd5);
        return bench::Sum({pipeline, bench::MeasureCommand(QStringLiteral("sync"), {theirs, s.Theirs()})});
    };
    const QString oursFile = s.Ours() + QStringLiteral("/big.bin");
    // The row keeps one name whichever decoder won (it is printed above), so
    // that a later run's row is judged against this one's.
    const QByteArray decoderTool = "curl|gzip decoder|tee|md5sum";
    std::vector<Row> table = {
        {QLatin1Char('t'), {"package transfer", "curl", {}, {}}, [&] { return PackageDownload(s, false); },
         [&] { return curl(rangeUrl); }, oursFile, s.md5},
        {QLatin1Char('r'), {"package, same ranges", "curl ranges", {}, {}}, [&] { return PackageDownload(s, false); },
         [&] { return bench::MeasureCommand(QStringLiteral("curl"), QStringList {QStringLiteral("-sf")} + RangeUrls(s.size),
                                            theirs); }, oursFile, s.md5},
        {QLatin1Char('m'), {"package + MD5", "curl|tee|md5sum", {}, {}}, [&] { return PackageDownload(s, true); },
         [&] { return streamed({curlTo + QStringList {hostUrl}}, s.md5); }, oursFile, s.md5},
        {QLatin1Char('g'), {"gzip copy + MD5", decoderTool.constData(), {}, {}},
         [&] { return ProgramFileDownload(s); }, unpackedAndSynced, oursFile, s.programMd5},
        {QLatin1Char('G'), {"GET into a file", "curl", {}, {}}, [&] { return GetIntoFile(s); },
         [&] { return curl(getUrl); }, s.Ours() + QStringLiteral("/get.bin"), s.md5},
    };
    std::erase_if(table, [&](const Row &row) { return !rows.contains(row.key); });
    for (int round = 0; round < settings.rounds; ++round) {
        for (Row &row : table) {
            bench::Measured ours, other;
            const auto measureOurs = [&] { ours = Settled(s, row.ours, row.oursOutput, row.md5); };
            const auto measureTheirs = [&] { other = Settled(s, row.theirs, theirs, row.md5); };
            bench::InTurn(round, measureOurs, measureTheirs);
            if (!row.comparison.Add(ours, other))
                return false;
        }
    }
    // A fork brings the benchmark's resident pages into the child's count:
    // by now they include the arenas of the test server's threads, which
    // the idle child made before the rounds did not carry. The idle child
    // made after them carries what every round's child did.
    const bench::Measured idleAfter = OursInChild("idle module after the rounds", [&] { return MakeModule(s.root) != nullptr; });
    std::printf("idle module %ld KB peak after the rounds (%ld KB before them)\n", idleAfter.peakKb, idle.peakKb);
    for (const Row &row : table) {
        row.comparison.PrintSummary(s.size);
        std::printf("    ours peak %ld KB above the idle module\n", row.comparison.oursPeakKb - idleAfter.peakKb);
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
