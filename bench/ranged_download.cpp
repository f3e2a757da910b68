// Ranged downloads and GET from the test server on loopback, against curl.
// Usage: bench_ranged_download [megabytes=1024] [folder=/tmp] [get-megabytes=500] [rounds=2] [rows=trmgG]
//
// Rows:
//   package transfer   a database package in ranges (no digest to check) vs
//                      curl fetching the same bytes in one request
//   package, same ranges  the same vs one curl asking for the same ranges over
//                      one kept-alive connection
//   package + MD5      the same with the package's MD5 checked vs curl + md5sum
//   gzip copy + MD5    a program file's gzip copy in ranges, unpacked as a
//                      stream and checked vs curl | gunzip + md5sum
//   GET into a file    TRuvDM::GetFile into a QFile vs curl
// Every "ours" runs in a child of its own; "idle" is the peak of a child that
// only builds the connection module, the footprint the others start from.
#include "bench/bench_support.h"
#include "connection/md5_file.h"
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

namespace {

class AlwaysOnline : public OnlineWatch {
public:
    bool IsOnline() override { return true; }
};

class NoSecrets : public ProxySecretStore {
public:
    bool Store(const QString &, const QString &) override { return true; }
    std::optional<QString> Load(const QString &) override { return std::nullopt; }
    void Remove(const QString &) override {}
};

std::unique_ptr<TRuvDM> MakeModule(const QString &root)
{
    TRuvDMSetup setup;
    setup.programFolder = root + QStringLiteral("/program");
    setup.onlineWatch = std::make_shared<AlwaysOnline>();
    setup.secrets = std::make_shared<NoSecrets>();
    auto dm = std::make_unique<TRuvDM>(setup);
    RuvDM = dm.get();
    return dm;
}

// The digest of a data file, kept beside it between runs.
QString CachedMd5(const QString &path)
{
    QFile sidecar(path + QStringLiteral(".md5"));
    if (QFileInfo(sidecar).lastModified() > QFileInfo(path).lastModified() && sidecar.open(QIODevice::ReadOnly))
        return QString::fromLatin1(sidecar.readAll()).trimmed();
    const QString md5 = Md5HexOfFile(path).toLower();
    if (sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate))
        sidecar.write(md5.toLatin1());
    return md5;
}

// The server's gzip copy of a data file, named after its digest.
QString MakeGzipCopy(const QString &data, const QString &path)
{
    if (QFileInfo(path).lastModified() > QFileInfo(data).lastModified())
        return path;
    QFile in(data);
    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb1");
    if (!out || !in.open(QIODevice::ReadOnly))
        return {};
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        gzwrite(out, block.constData(), unsigned(block.size()));
    gzclose(out);
    return path;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "%s failed\n", what);
    _exit(1);
}

struct Setup {
    QString root;
    QString data;
    QString md5;
    qint64 size = 0;
    QString gzip;
    QString getFile;
    std::string serverBase;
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
        QFile::remove(s.root + QStringLiteral("/dl/ours/big.bin"));
        if (!base.ResumeInChunks(s.root + QStringLiteral("/dl")))
            Fail("package download");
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
        file.RemoteSize = int32_t(QFileInfo(s.gzip).size());
        QFile::remove(s.root + QStringLiteral("/dl/ours/big.bin"));
        if (!file.DownloadInChunks(s.root + QStringLiteral("/dl")))
            Fail("program file download");
    });
}

bench::Measured GetIntoFile(const Setup &s)
{
    return bench::MeasureInChild([&] {
        auto dm = MakeModule(s.root);
        QFile out(s.root + QStringLiteral("/dl/get.bin"));
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
            Fail("open");
        if (!dm->GetFile(QString::fromStdString(s.serverBase) + QStringLiteral("get/big.bin"), &out, nullptr, true))
            Fail("GetFile");
    });
}

// The update server's ranges of the package, as the download asks for them.
QStringList RangeUrls(qint64 size)
{
    QStringList urls;
    for (qint64 from = 0; from < size; from += kDownloadRangeSize) {
        const bool last = from + kDownloadRangeSize >= size;
        urls << QStringLiteral("'%1?file=./bazy/big.bin&range=%2-%3'")
                    .arg(UrlServerDownload, QString::number(from), QString::number(last ? 0 : from + kDownloadRangeSize));
    }
    return urls;
}

bench::Measured Shell(const QString &command)
{
    return bench::MeasureCommand(QStringLiteral("sh"), {QStringLiteral("-c"), command});
}

// Written-back pages of the previous side do not slow down the next one.
bench::Measured Settled(const std::function<bench::Measured()> &measure)
{
    Shell(QStringLiteral("sync"));
    return measure();
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    const qint64 getMegabytes = argc > 3 ? std::atoll(argv[3]) : 500;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 2;
    const QString rows = argc > 5 ? QString::fromLatin1(argv[5]) : QStringLiteral("trmgG");
    if (megabytes <= 0 || megabytes > 2047) {
        std::fprintf(stderr, "the database list counts sizes in 32 bits: 1 to 2047 MB\n");
        return 2;
    }

    Setup s;
    s.root = folder + QStringLiteral("/quillon-bench-ranges");
    for (const char *sub : {"/bazy", "/_cache", "/get", "/dl/ours", "/program"})
        QDir().mkpath(s.root + QLatin1String(sub));
    s.data = bench::MakeDataFile(s.root + QStringLiteral("/bazy/big.bin"), megabytes << 20);
    s.size = QFileInfo(s.data).size();
    s.md5 = CachedMd5(s.data);
    s.gzip = MakeGzipCopy(s.data, s.root + QStringLiteral("/_cache/") + s.md5 + QStringLiteral(".gz"));
    s.getFile = bench::MakeDataFile(s.root + QStringLiteral("/get/big.bin"), getMegabytes << 20);
    if (s.data.isEmpty() || s.gzip.isEmpty() || s.getFile.isEmpty())
        return 1;

    testserver::TestServer server;
    server.SetFixtureRoot(s.root.toStdString());
    server.Store().SetDiskRoot(s.root.toStdString());
    if (!server.Start())
        return 1;
    server.SetRecording(false);
    s.serverBase = server.BaseUrl();
    UrlHostDownload = QString::fromStdString(server.Url(testserver::kHostScriptPath));
    UrlServerDownload = QString::fromStdString(server.Url(testserver::kServerScriptPath));
    server.Store().Find("./bazy/big.bin", true); // the host's digest, computed once
    const QString rangeUrl = UrlServerDownload + QStringLiteral("?file=./bazy/big.bin&range=0-0");
    const QString gzipUrl = UrlServerDownload + QStringLiteral("?file=./_cache/") + s.md5 + QStringLiteral(".gz&range=0-0");
    const QString getUrl = QString::fromStdString(s.serverBase) + QStringLiteral("get/big.bin");
    const QString theirs = s.root + QStringLiteral("/dl/curl.bin");

    // Page cache warm for both sides.
    Shell(QStringLiteral("cat '%1' '%2' '%3' > /dev/null").arg(s.data, s.gzip, s.getFile));
    const bench::Measured idle = bench::MeasureInChild([&] { auto dm = MakeModule(s.root); });
    std::printf("%lld MB, idle module %ld KB peak\n", static_cast<long long>(megabytes), idle.peakKb);

    const auto curl = [&](const QString &url) {
        return bench::MeasureCommand(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), theirs, url});
    };
    struct Row {
        QChar key;
        const char *what;
        const char *tool;
        std::function<bench::Measured()> ours;
        std::function<bench::Measured()> theirs;
        double oursTotal = 0, theirsTotal = 0;
        long oursPeak = 0;
    };
    std::vector<Row> table = {
        {QLatin1Char('t'), "package transfer", "curl", [&] { return PackageDownload(s, false); },
         [&] { return curl(rangeUrl); }},
        {QLatin1Char('r'), "package, same ranges", "curl ranges", [&] { return PackageDownload(s, false); },
         [&] { return Shell(QStringLiteral("curl -sf %1 > '%2'").arg(RangeUrls(s.size).join(QLatin1Char(' ')), theirs)); }},
        {QLatin1Char('m'), "package + MD5", "curl+md5sum", [&] { return PackageDownload(s, true); },
         [&] { return Shell(QStringLiteral("curl -sf -o '%1' '%2' && md5sum '%1'").arg(theirs, rangeUrl)); }},
        {QLatin1Char('g'), "gzip copy + MD5", "curl|gunzip+md5", [&] { return ProgramFileDownload(s); },
         [&] { return Shell(QStringLiteral("curl -sf '%2' | gunzip > '%1' && md5sum '%1'").arg(theirs, gzipUrl)); }},
        {QLatin1Char('G'), "GET into a file", "curl", [&] { return GetIntoFile(s); }, [&] { return curl(getUrl); }},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Row &row : table) {
            if (!rows.contains(row.key))
                continue;
            const bench::Measured ours = Settled(row.ours);
            const bench::Measured other = Settled(row.theirs);
            bench::PrintRow(row.what, ours, other, row.tool);
            row.oursTotal += ours.seconds;
            row.theirsTotal += other.seconds;
            row.oursPeak = std::max(row.oursPeak, ours.peakKb);
        }
    }
    for (const Row &row : table) {
        if (row.theirsTotal > 0)
            std::printf("%-28s over %d rounds: time ratio %.2f (throughput %.2f of %s), peak %ld KB, %ld KB above idle\n",
                        row.what, rounds, row.oursTotal / row.theirsTotal, row.theirsTotal / row.oursTotal, row.tool,
                        row.oursPeak, row.oursPeak - idle.peakKb);
    }
    QFile::remove(theirs);
    return 0;
}
