// The whole job: a database package from the test server installed over an
// older installed copy of the same database, by the download manager (ranged
// download with its MD5 check, then InstallDownloadedBases in archive mode:
// the package unpacked, the installed copy backed up, the package moved into
// the product) against the pipeline a user would run for the same result,
// each tool doing what ours does: curl | tee | md5sum (the package hashed as
// it comes), 7zz x, 7zz a (the backup), mv (each file renamed into place),
// in the same order.
// Usage: bench_whole_job [megabytes] [rounds]  (see README.md)
#include "bench/bench_support.h"
#include "bench/module_stubs.h"
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/my_setup.h"
#include "environment/url_table.h"
#include "install/download_manager.h"
#include "platform/registry.h"
#include "products/interiors_product.h"
#include "tests/server/range_scripts.h"
#include "tests/server/test_server.h"
#include "tests/support/environment/environment_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFolderDatabase = 1; // a folder of the product, backed up whole
const QString kPackage = QStringLiteral("kuchnie.7z");
const QString kIni = QStringLiteral("kuchnie.ini");
const QString kDir = QStringLiteral("Meble/Kuchnie");
const QByteArray kOldIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2020-01-01\r\n";
const QByteArray kNewIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2025-01-01\r\n";

enum PhaseIndex { kDownload, kExtract, kBackup, kCopy, kPhases };
const char *const kPhaseNames[kPhases] = {"download + MD5", "extract", "backup", "copy into product"};
const char *const kPhaseTools[kPhases] = {"curl|tee|md5sum", "7zz x", "7zz a", "mv, rm -r"};

struct Setup {
    QString root;
    QString md5;   // the package's, read by md5sum
    qint64 size = 0;
    QString hostUrl;
    std::map<QString, bench::FileCheck> expected; // the installed database's files: the package's
    std::map<QString, qint64> backedUp;           // the older copy's files and sizes
    QString Source() const { return root + QStringLiteral("/source"); }
    QString OldCopy() const { return root + QStringLiteral("/old"); }
    QString Side(const char *side) const { return root + QLatin1Char('/') + QLatin1String(side); }
    QString Product(const char *side) const { return Side(side) + QStringLiteral("/program/"); }
};

bool Report(bool ok, const char *what)
{
    if (!ok)
        std::fprintf(stderr, "%s failed\n", what);
    return ok;
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The package's files and the older installed copy, which differs in its
// ini's date; the package packed with the program's password.
bool Prepare(Setup &s, const bench::Settings &settings)
{
    const QString served = s.root + QStringLiteral("/server/bazy/") + kPackage;
    if (!Report(bench::WritePackageSource(s.Source(), settings.Bytes()), "package files"))
        return false;
    QFile ini(s.Source() + QLatin1Char('/') + kIni);
    if (!Report(ini.open(QIODevice::WriteOnly) && ini.write(kNewIni) == kNewIni.size(), "ini"))
        return false;
    ini.close();
    const auto expected = bench::FolderChecks(s.Source());
    if (!Report(expected.has_value(), "md5sum of the package's files"))
        return false;
    s.expected = *expected;
    if (!Report(QDir().mkpath(QFileInfo(served).path()), "server folder")
        || !Report(bench::MeasureCommand(QStringLiteral("7zz"),
                                         {QStringLiteral("a"), QStringLiteral("-mx=3"), QStringLiteral("-bso0"),
                                          QStringLiteral("-bsp0"), QStringLiteral("-p") + TMySetup().ArchivePassword,
                                          served, s.Source() + QStringLiteral("/.")})
                       .ok,
                   "packing"))
        return false;
    if (!Report(bench::MeasureCommand(QStringLiteral("cp"), {QStringLiteral("-a"), s.Source(), s.OldCopy()}).ok, "old copy"))
        return false;
    QFile oldIni(s.OldCopy() + QLatin1Char('/') + kIni);
    if (!Report(oldIni.open(QIODevice::WriteOnly | QIODevice::Truncate) && oldIni.write(kOldIni) == kOldIni.size(),
                "old ini"))
        return false;
    oldIni.close();
    const auto old = bench::FolderChecks(s.OldCopy());
    if (!Report(old.has_value(), "listing the older copy"))
        return false;
    for (const auto &[path, check] : *old)
        s.backedUp[path] = check.size;
    s.size = QFileInfo(served).size();
    s.md5 = bench::CheckFile(served).md5;
    return Report(!s.md5.isEmpty(), "md5sum of the package");
}

// A side starts from its product holding the old copy and nothing else, and
// from settled disks.
bool ResetSide(const Setup &s, const char *side)
{
    const QString product = s.Product(side);
    const QString folder = product + kDir;
    return bench::FreshFolder(s.Side(side)) && QDir().mkpath(QFileInfo(folder).path())
        && bench::MeasureCommand(QStringLiteral("cp"), {QStringLiteral("-a"), s.OldCopy(), folder}).ok
        && bench::MeasureCommand(QStringLiteral("sync"), {}).ok;
}

// The files a 7-Zip archive lists (folders left out) with their sizes, by
// `7zz l -slt`; nothing when it cannot be listed.
std::optional<std::map<QString, qint64>> ArchiveListing(const QString &archive)
{
    const auto output = bench::CommandOutput(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    if (!output)
        return std::nullopt;
    const qsizetype entries = output->indexOf("\n----------\n");
    if (entries < 0)
        return std::nullopt;
    std::map<QString, qint64> files;
    QString path;
    qint64 size = -1;
    for (const QByteArray &line : output->mid(entries + 12).split('\n')) {
        if (line.startsWith("Path = ")) {
            path = QString::fromUtf8(line.mid(7));
            size = -1;
        } else if (line.startsWith("Size = ")) {
            size = line.mid(7).toLongLong();
        } else if (line.startsWith("Attributes = ") && !line.mid(13).startsWith('D')) {
            files[path] = size;
        }
    }
    return files;
}

// The installed database is the package's, every file by size and MD5, and
// the backup holds the older copy, every file by name and size. Ours names
// the database in its archived ini as the old one, `iniGrowth` bytes more.
bool CheckInstalled(const Setup &s, const char *side, const QString &backup, qint64 iniGrowth)
{
    const auto installed = bench::FolderChecks(s.Product(side) + kDir);
    if (!installed || *installed != s.expected) {
        std::fprintf(stderr, "%s: the installed files are not the package's (names, sizes or MD5)\n", side);
        return false;
    }
    std::map<QString, qint64> wanted = s.backedUp;
    wanted[kIni] += iniGrowth;
    const auto listed = ArchiveListing(backup);
    if (!listed || *listed != wanted) {
        std::fprintf(stderr, "%s: the backup %s does not list the older copy's files and sizes\n", side,
                     qPrintable(backup));
        return false;
    }
    return true;
}

// A job that hangs fails the benchmark rather than stall it.
bool PumpUntil(const std::function<bool()> &done)
{
    const auto end = Clock::now() + std::chrono::minutes(20);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    return true;
}

// The database as the server lists it, chosen for installation with a backup
// of the installed copy.
std::shared_ptr<TRemoteBase> ListedBase(const Setup &s, testserver::TestServer &server)
{
    auto base = std::make_shared<TRemoteBase>();
    base->Name = kPackage;
    base->DisplayName = QStringLiteral("Kuchnie");
    base->Dir = kDir;
    base->RemoteDir = QStringLiteral("bazy");
    base->OriginalSize = int32_t(s.size);
    base->Size = s.size;
    base->MD5 = s.md5;
    base->URL = QString::fromStdString(server.Url("web/" + kPackage.toStdString()));
    base->IniURL = QString::fromStdString(server.Url("web/" + kPackage.toStdString() + ".ini"));
    base->BaseIniName = kIni;
    base->InstallChoice = 1; // archive the installed copy first
    base->SetTimeText(QStringLiteral("2025-01-01"));
    base->SetCategory(kFolderDatabase);
    return base;
}

// The installation unpacks, then packs the backup (phase 2 of the manager),
// then copies: a watcher notes when the packing starts and ends. It looks
// every 10 ms: each boundary comes up to 10 ms late, which moves time
// between neighbouring phases but not into or out of the total. Every wake
// costs this thread 0.1 - 0.2 ms of processor time here, charged to ours and
// taken from the 7zz beside it on the pinned cores: looking every
// millisecond it ran 6 - 9 % of a core, every 10 ms 1 - 2 %.
bool TimedInstall(TDownloadManager &manager, double phase[kPhases])
{
    manager.SetPhase(0);
    std::atomic<bool> installing {true};
    Clock::time_point packing {}, packed {};
    std::thread watcher([&] {
        while (installing) {
            const int value = manager.Phase;
            if (value == 2 && packing == Clock::time_point {})
                packing = Clock::now();
            if (value == 1 && packing != Clock::time_point {} && packed == Clock::time_point {})
                packed = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = Clock::now();
    const TInstallResult result = manager.InstallDownloadedBases();
    const auto end = Clock::now();
    installing = false;
    watcher.join();
    if (!Report(result.failed.isEmpty() && result.installed.size() == 1, "our installation")
        || !Report(packing != Clock::time_point {} && packed != Clock::time_point {}, "our backup"))
        return false;
    phase[kExtract] = std::chrono::duration<double>(packing - start).count();
    phase[kBackup] = std::chrono::duration<double>(packed - packing).count();
    phase[kCopy] = std::chrono::duration<double>(end - packed).count();
    return true;
}

// Ours, in a forked child: the connection module and the download manager of
// the program in the product's folder, as the program runs them. The phase
// times go to `times` (seconds, one a line).
bool RunOurs(const Setup &s, testserver::TestServer &server, const QString &times)
{
    testsupport::TestEnvironment env; // registry and runtime folders of this run
    auto general = envtest::MakeGeneralMod(env);
    GeneralMod = general.get();
    const QString program = s.Product("ours");
    envtest::WriteJezykIni(envtest::ProgramFolder(env), QStringLiteral("lang1"));
    envtest::WriteJezykIni(program, QStringLiteral("lang1"));
    TRuvDMSetup setup;
    setup.programFolder = program;
    setup.onlineWatch = std::make_shared<bench::AlwaysOnline>();
    setup.secrets = std::make_shared<bench::NoSecrets>();
    setup.hooks.showDownloadError = [](const QString &text, const QString &) {
        std::fprintf(stderr, "download error: %s\n", qPrintable(text));
        return 2;
    };
    auto dm = std::make_unique<TRuvDM>(setup);
    dm->DataModuleCreate();
    RuvDM = dm.get();
    TRegistry reg(HKEY_CURRENT_USER);
    if (!Report(reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, true), "bookkeeping key"))
        return false;
    TDownloadManager *manager = TDownloadManager::GetInstance();
    auto product = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
    product->WersjaKafli = {3, 0, 0, 0};
    dm->Products.push_back(product);
    dm->Hooks().currentProductFolder = [] { return TDownloadManager::GetExeDir(); };
    dm->AddCacheFolder();
    manager->SetResumeTimer([] {});
    auto base = ListedBase(s, server);
    base->IniMD5 = bench::CheckFile(s.root + QStringLiteral("/served-ini")).md5;
    dm->RemoteBases.push_back(base);

    double phase[kPhases] = {};
    const auto start = Clock::now();
    manager->StartBasesJob();
    if (!Report(PumpUntil([manager] { return manager->IsInstallThreadFinished(); }), "our download in time"))
        return false;
    manager->FinishInstallThread();
    phase[kDownload] = Since(start);
    if (!Report(base->IsDownloaded(), "our download"))
        return false;
    base->SetInstallPending(true);
    base->SetDownloadPending(false);
    manager->SaveBasesToInstall();

    if (!TimedInstall(*manager, phase))
        return false;
    TDownloadManager::FreeInstance();
    dm->DataModuleDestroy();
    RuvDM = nullptr;
    GeneralMod = nullptr;

    QFile out(times);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    for (double seconds : phase)
        out.write(QByteArray::number(seconds, 'f', 6) + '\n');
    return true;
}

using Phases = std::array<bench::Measured, kPhases>;

// Ours' phases from the times its child wrote; the processor time is the
// child's, on the total only, and every phase shows the child's peak.
bool MeasureOurs(const Setup &s, testserver::TestServer &server, Phases &phases, bench::Measured &total)
{
    const QString times = s.Side("ours") + QStringLiteral("/times");
    total = bench::MeasureInChild([&] { return RunOurs(s, server, times); });
    QFile in(times);
    if (!total.ok || !in.open(QIODevice::ReadOnly))
        return total.ok = false;
    total.seconds = 0;
    for (bench::Measured &phase : phases) {
        phase.seconds = in.readLine().trimmed().toDouble();
        phase.peakKb = total.peakKb;
        phase.ok = true;
        total.seconds += phase.seconds;
    }
    // The backup is named after the time it was made, and its ini names the
    // database "<name> [old<time>]".
    const QString name = QFileInfo(kDir).fileName();
    const QStringList backups = QDir(s.Product("ours") + QFileInfo(kDir).path())
                                    .entryList({name + QStringLiteral("_*.7z")}, QDir::Files);
    if (!Report(backups.size() == 1, "our one backup"))
        return total.ok = false;
    const QString backup = s.Product("ours") + QFileInfo(kDir).path() + QLatin1Char('/') + backups[0];
    const QString stamp = backups[0].mid(name.size(), backups[0].size() - name.size() - 3);
    const qint64 tag = QStringLiteral(" [old%1]").arg(stamp).toUtf8().size();
    return CheckInstalled(s, "ours", backup, tag) || (total.ok = false);
}

using bench::Sum;

// The files below `from` moved over those below `to` as ours moves them,
// each renamed into place: one mv per folder, its files as arguments (a
// folder missing in `to` made by mkdir -p first), then the emptied `from`
// removed. The listing of `from` is timed with them.
bench::Measured MoveEachFile(const QString &from, const QString &to)
{
    const auto start = Clock::now();
    std::map<QString, QStringList> filesByFolder; // relative folder -> files
    QDirIterator walk(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        filesByFolder[QDir(from).relativeFilePath(QFileInfo(file).path())].append(file);
    }
    bench::Measured moved;
    moved.ok = true;
    moved.seconds = Since(start);
    const auto add = [&moved](const bench::Measured &step) { moved = Sum({moved, step}); };
    constexpr qsizetype kFilesPerCall = 256;
    for (const auto &[folder, files] : filesByFolder) {
        const QString into = folder == QStringLiteral(".") ? to : to + QLatin1Char('/') + folder;
        if (!QFileInfo(into).isDir())
            add(bench::MeasureCommand(QStringLiteral("mkdir"), {QStringLiteral("-p"), into}));
        for (qsizetype first = 0; first < files.size(); first += kFilesPerCall)
            add(bench::MeasureCommand(QStringLiteral("mv"), QStringList {QStringLiteral("-f"), QStringLiteral("-t"), into}
                                                                + files.mid(first, kFilesPerCall)));
    }
    add(bench::MeasureCommand(QStringLiteral("rm"), {QStringLiteral("-r"), from}));
    return moved;
}

// The user's pipeline, each tool from an argument vector; the peak of the
// total is 7zz's alone.
bool MeasureTheirs(const Setup &s, Phases &phases, bench::Measured &total)
{
    const QString side = s.Side("theirs");
    const QString download = side + QLatin1Char('/') + kPackage;
    const QString digest = side + QStringLiteral("/md5");
    const QString unpack = side + QStringLiteral("/unpack");
    const QString folder = s.Product("theirs") + kDir;
    const QString backup = folder + QStringLiteral("_old.7z");
    const auto tool = [](const char *program, const QStringList &arguments, const QString &output = {}) {
        return bench::MeasureCommand(QLatin1String(program), arguments, output);
    };
    // The package is written and hashed as it comes, as ours hashes its
    // ranges as they are written.
    phases[kDownload] = bench::MeasurePipeline(
        {{QStringLiteral("curl"), QStringLiteral("-sf"), s.hostUrl}, {QStringLiteral("tee"), download}, {QStringLiteral("md5sum")}},
        digest);
    QFile printed(digest);
    const bool digestOk = printed.open(QIODevice::ReadOnly) && QString::fromLatin1(printed.read(32)) == s.md5;
    phases[kDownload].ok = phases[kDownload].ok && digestOk;
    // In ours' order: unpacked, then the installed copy packed (its files at
    // the archive's root, as ours packs them), then the package moved in.
    phases[kExtract] = tool("7zz", {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"),
                                    QStringLiteral("-p") + TMySetup().ArchivePassword, QStringLiteral("-o") + unpack, download});
    phases[kBackup] = tool("7zz", {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), backup,
                                   folder + QStringLiteral("/.")});
    phases[kCopy] = MoveEachFile(unpack, folder);
    const long sevenZipPeak = std::max(phases[kBackup].peakKb, phases[kExtract].peakKb);
    total = Sum({phases[kDownload], phases[kExtract], phases[kBackup], phases[kCopy]});
    total.peakKb = sevenZipPeak;
    if (!total.ok)
        return false;
    return CheckInstalled(s, "theirs", backup, 0) || (total.ok = false);
}

bool Run(const bench::Settings &settings, const QString &root)
{
    Setup s;
    s.root = root;
    std::printf("%lld MB database in %s, %d rounds; packing it...\n", static_cast<long long>(settings.megabytes),
                qPrintable(root), settings.rounds);
    std::fflush(stdout);
    if (!Prepare(s, settings))
        return false;

    testserver::TestServer server;
    server.Store().SetDiskRoot((s.root + QStringLiteral("/server")).toStdString());
    if (!Report(server.Start(), "test server"))
        return false;
    server.SetRecording(false);
    UrlHostDownload = QString::fromStdString(server.Url(testserver::kHostScriptPath));
    UrlServerDownload = QString::fromStdString(server.Url(testserver::kServerScriptPath));
    UrlIndex = QString::fromStdString(server.Url("index-test.php"));
    UrlBases = QString::fromStdString(server.Url("update6-bazy.php"));
    UrlGeneral = QString::fromStdString(server.Url("update7-general.php"));
    UrlSaveBases = QString::fromStdString(server.Url("saveBases.php"));
    UrlSaveLog = QString::fromStdString(server.Url("saveLog.php"));
    const std::string iniPath = "/web/" + kPackage.toStdString() + ".ini";
    server.Serve(iniPath, testserver::Reply::Binary(kNewIni.toStdString()));
    QFile servedIni(s.root + QStringLiteral("/served-ini"));
    if (!Report(servedIni.open(QIODevice::WriteOnly) && servedIni.write(kNewIni) == kNewIni.size(), "served ini"))
        return false;
    servedIni.close();
    server.Store().Find("./bazy/" + kPackage.toStdString(), true); // the host's digest, computed once
    s.hostUrl = UrlHostDownload + QStringLiteral("?md5=%1&file=./bazy/%2&range=0-0").arg(s.md5, kPackage);
    std::printf("package %.1f MB packed, %zu files installed\n", double(s.size) / 1e6, s.expected.size());

    std::vector<bench::Comparison> comparisons;
    for (int i = 0; i < kPhases; ++i)
        comparisons.push_back({kPhaseNames[i], kPhaseTools[i], {}, {}});
    bench::Comparison whole {"whole job", "pipeline", {}, {}};
    for (int round = 0; round < settings.rounds; ++round) {
        Phases ours {}, theirs {};
        bench::Measured oursTotal, theirsTotal;
        bench::InTurn(
            round,
            [&] {
                if (ResetSide(s, "ours"))
                    MeasureOurs(s, server, ours, oursTotal);
            },
            [&] {
                if (ResetSide(s, "theirs"))
                    MeasureTheirs(s, theirs, theirsTotal);
            });
        if (!whole.Add(oursTotal, theirsTotal))
            return false;
        for (int i = 0; i < kPhases; ++i)
            comparisons[i].Add(ours[i], theirs[i]);
    }
    for (const bench::Comparison &phase : comparisons)
        phase.PrintSummary(s.size);
    whole.PrintSummary(s.size);
    std::printf("    peak: ours %ld KB (with the 7zz it runs), 7zz alone %ld KB, difference %ld KB\n", whole.oursPeakKb,
                whole.theirsPeakKb, whole.oursPeakKb - whole.theirsPeakKb);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The database list counts sizes in 32 bits.
    return bench::RunBenchmark(argc, argv, 2047, Run);
}
