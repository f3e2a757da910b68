#include "connection/remote_file.h"
#include "environment/my_setup.h"
#include "platform/dos_datetime.h"
#include "platform/environment_root.h"
#include "platform/drive_path.h"
#include "platform/folder_sync.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"
#include "tests/products/update_check_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/environment/environment_fixture.h"
#include "tests/support/non_regular_files.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace prodtest {
namespace {

// A stand-in for wine: records its arguments, one per line, in a file of
// its own that appears whole, by a rename.
QByteArray RecorderScript(const QString &folder)
{
    return QStringLiteral("#!/bin/sh\n"
                          "printf '%s\\n' \"$@\" > '%1'/.call.$$\n"
                          "mv '%1'/.call.$$ '%1'/call.$$\n")
        .arg(folder)
        .toUtf8();
}

class InstallTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        oldSetup_[0] = ::Setup.ProgramLauncher;
        oldSetup_[1] = ::Setup.PackageLauncher;
        calls_ = env_.FilePath(QStringLiteral("calls"));
        ASSERT_TRUE(QDir().mkpath(calls_));
        launcher_ = env_.FilePath(QStringLiteral("fake-wine"));
        WriteFile(launcher_, RecorderScript(calls_));
        ASSERT_TRUE(testsupport::SetMode(launcher_, 0700));
        ::Setup.ProgramLauncher = {launcher_};
        ::Setup.PackageLauncher = {launcher_, QStringLiteral("msiexec")};
        product_ = std::make_unique<TZorvLumio2>(ProductFolder());
        product_->Selected = true;
    }
    void TearDown() override
    {
        ::Setup.ProgramLauncher = oldSetup_[0];
        ::Setup.PackageLauncher = oldSetup_[1];
        UpdateCheckFixture::TearDown();
    }

    // A record whose file lies at `folder` + name with the size and MD5 the
    // server gave.
    TRemoteFile Downloaded(const QString &folder, const QString &name, const QByteArray &bytes, bool runFile)
    {
        WriteFile(folder + QLatin1Char('/') + name, bytes);
        TRemoteFile file;
        file.Name = name;
        file.Size = bytes.size();
        file.MD5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        file.RunFile = runFile;
        file.Time = int32_t(platform::DateTimeToFileDate(At("2024-01-02 10:00:00")));
        return file;
    }
    // Downloads checked as the pre-install test checks them.
    TRemoteFile Installer(const QString &name) { return Checked(name, "MZ installer", true); }
    TRemoteFile ProgramFile(const QString &name) { return Checked(name, "new " + name.toLatin1(), false); }
    TRemoteFile Checked(const QString &name, const QByteArray &bytes, bool runFile)
    {
        TRemoteFile file = Downloaded(dm_->CacheFolder, name, bytes, runFile);
        EXPECT_TRUE(file.Verify(Cached(name)));
        return file;
    }

    // The argument vectors of `count` starts, sorted: their order is the
    // processes', not ours. An installer's private copy (installer_copy.h)
    // reads "copy of <name>" once its place and bytes are checked.
    std::vector<QStringList> WaitForCalls(int count) const
    {
        QDir folder(calls_);
        for (const QDeadlineTimer deadline(30000);
             folder.entryList({QStringLiteral("call.*")}, QDir::Files).size() < count && !deadline.hasExpired();)
            QThread::msleep(10);
        std::vector<QStringList> calls;
        for (const QString &name : folder.entryList({QStringLiteral("call.*")}, QDir::Files)) {
            QStringList call = QString::fromUtf8(ReadFile(calls_ + QLatin1Char('/') + name)).split(u'\n', Qt::SkipEmptyParts);
            for (QString &argument : call)
                argument = CopyName(argument);
            calls.push_back(call);
        }
        std::sort(calls.begin(), calls.end());
        return calls;
    }
    // Where the launchers get their installers: a fresh folder of ours for
    // each, which no other user can write or enter.
    static QString CopiesFolder() { return platform::EnvironmentRootPath() + QStringLiteral("/installers"); }
    static QString CopyName(const QString &argument)
    {
        const QFileInfo copy(argument);
        if (copy.absolutePath().section(u'/', 0, -2) != CopiesFolder())
            return argument;
        struct stat folder {};
        const bool privateFolder = ::lstat(QFile::encodeName(copy.absolutePath()).constData(), &folder) == 0
                                && S_ISDIR(folder.st_mode) && (folder.st_mode & 0777) == 0700 && folder.st_uid == ::geteuid();
        const bool checkedBytes = ReadFile(argument) == "MZ installer";
        return privateFolder && checkedBytes ? QStringLiteral("copy of ") + copy.fileName() : argument;
    }
    QStringList Names() const
    {
        QStringList names;
        for (const TRemoteFile &file : product_->FilesToUpdate)
            names.append(file.Name);
        return names;
    }
    QString Cached(const QString &name) const { return dm_->CacheFolder + QLatin1Char('/') + name; }
    QString Installed(const QString &name) const { return ProductFolder() + name; }

    QStringList oldSetup_[2];
    QString calls_;
    QString launcher_;
    std::unique_ptr<TZorvLumio2> product_;
};

TEST_F(InstallTest, TwoProgramInstallersAreBothStartedAndLeaveTheList)
{
    product_->FilesToUpdate = {Installer(QStringLiteral("first.exe")), Installer(QStringLiteral("second.EXE"))};
    QStringList shown;
    EXPECT_TRUE(product_->InstallUpdates([&shown](const QString &text) { shown.append(text); }));
    EXPECT_TRUE(product_->FilesToUpdate.empty());
    // The first stage copied them into the product like every listed file,
    // and their downloads went once they were in place; the launcher got
    // a private copy of what was checked there.
    EXPECT_EQ(WaitForCalls(2), (std::vector<QStringList> {{"copy of first.exe", "/quiet"}, {"copy of second.EXE", "/quiet"}}));
    const QStringList log = ProgramLog();
    const qsizetype first = log.indexOf(QStringLiteral("instalacja: "));
    ASSERT_GE(first, 0);
    EXPECT_EQ(log.mid(first + 1, 1), QStringList {"first.exe"});
    EXPECT_EQ(log.mid(log.lastIndexOf(QStringLiteral("instalacja: ")) + 1, 1), QStringList {"second.EXE"});
    EXPECT_EQ(log.filter(QStringLiteral("verb runas")).size(), 2);
    EXPECT_EQ(dm_->TotalPercent, 100);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], ProductText(149));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(" first.exe")));
}

// Packages in capitals are packages; they stay listed for a later run.
TEST_F(InstallTest, APackageGoesThroughThePackageLauncherAndStays)
{
    product_->FilesToUpdate = {Installer(QStringLiteral("SETUP.MSI")), ProgramFile(QStringLiteral("readme.txt"))};
    EXPECT_TRUE(product_->InstallUpdates({}));
    EXPECT_EQ(WaitForCalls(1), (std::vector<QStringList> {{"msiexec", "/i", "copy of SETUP.MSI", "/quiet"}}));
    EXPECT_EQ(Names(), QStringList {"SETUP.MSI"});
    EXPECT_EQ(ReadFile(ProductFolder() + QStringLiteral("readme.txt")), "new readme.txt");
}

// A program installer that cannot be started ends the walk: those after it
// are neither started nor taken out of the list.
TEST_F(InstallTest, AnInstallerThatCannotBeStartedEndsWithFalse)
{
    const struct {
        const char *name;
        std::function<void(TRemoteFile &)> spoil;
        bool programLauncher;
        const char *logLine;
    } cases[] = {
        {"missing", [this](TRemoteFile &f) { testsupport::Remove(Cached(f.Name)); }, true, "the installer was not downloaded"},
        {"bad MD5", [](TRemoteFile &f) { f.MD5 = QString(32, u'0'); }, true, "not started: size or MD5 differ"},
        {"other size", [](TRemoteFile &f) { ++f.Size; }, true, "not started: size or MD5 differ"},
        {"no MD5", [](TRemoteFile &f) { f.MD5.clear(); }, true, "no size and MD5"},
        {"no launcher", [](TRemoteFile &) {}, false, "no launcher for Windows installers is set (ProgramLauncher)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::Setup.ProgramLauncher = c.programLauncher ? QStringList {launcher_} : QStringList();
        TRemoteFile bad = Installer(QStringLiteral("bad.exe"));
        c.spoil(bad);
        product_->FilesToUpdate = {bad, Installer(QStringLiteral("good.exe"))};
        const qsizetype logged = ProgramLog().size();
        EXPECT_FALSE(product_->InstallUpdates({}));
        EXPECT_EQ(Names(), (QStringList {"bad.exe", "good.exe"}));
        EXPECT_EQ(ProgramLog().mid(logged).filter(QString::fromLatin1(c.logLine)).size(), 1);
    }
}

// A package that is not started is no success, even when a program
// installer started after it.
TEST_F(InstallTest, APackageNotStartedMakesTheResultFalse)
{
    const struct {
        const char *name;
        bool launcher;
        const char *md5;
        const char *logLine;
    } cases[] = {
        {"no launcher", false, nullptr, "(PackageLauncher)"},
        {"bad MD5", true, "00000000000000000000000000000000", "not started: size or MD5 differ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ::Setup.PackageLauncher = c.launcher ? QStringList {launcher_, QStringLiteral("msiexec")} : QStringList();
        TRemoteFile package = Installer(QStringLiteral("a.msi"));
        if (c.md5)
            package.MD5 = QString::fromLatin1(c.md5);
        const std::string program = "b" + std::string(c.name, 2) + ".exe";
        product_->FilesToUpdate = {package, Installer(QString::fromStdString(program))};
        const qsizetype logged = ProgramLog().size();
        EXPECT_FALSE(product_->InstallUpdates({}));
        EXPECT_EQ(Names(), QStringList {"a.msi"});
        EXPECT_EQ(ProgramLog().mid(logged).filter(QString::fromLatin1(c.logLine)).size(), 1);
    }
    // Only the two program installers ran.
    EXPECT_EQ(WaitForCalls(2), (std::vector<QStringList> {{"copy of bba.exe", "/quiet"}, {"copy of bno.exe", "/quiet"}}));
}

// The copy in the download folder wins over one in the record's folder
// (here the first stage found no download below "inst" to put in place).
TEST_F(InstallTest, TheDownloadFolderIsLookedInFirst)
{
    TRemoteFile file = Installer(QStringLiteral("setup.exe"));
    file.Dir = QStringLiteral("inst");
    WriteFile(ProductFolder() + QStringLiteral("inst/setup.exe"), "MZ installer");
    product_->FilesToUpdate = {file};
    EXPECT_TRUE(product_->InstallUpdates({}));
    EXPECT_EQ(WaitForCalls(1), (std::vector<QStringList> {{"copy of setup.exe", "/quiet"}}));
    EXPECT_EQ(ProgramLog().filter(QStringLiteral("  started from a private copy of ") + Cached("setup.exe")).size(), 1);
}

// A failed program file does not make the installer's start a failure; the
// file is left for the next run and the product keeps its old copy.
TEST_F(InstallTest, AStartedInstallerMakesTheResultTrueAfterAFailedFile)
{
    WriteFile(ProductFolder() + QStringLiteral("b.dll"), "old b.dll");
    TRemoteFile notDownloaded = ProgramFile(QStringLiteral("b.dll"));
    notDownloaded.SetDownloaded(false);
    product_->FilesToUpdate = {notDownloaded, Installer(QStringLiteral("x.exe"))};
    EXPECT_TRUE(product_->InstallUpdates({}));
    EXPECT_EQ(Names(), QStringList {"b.dll"});
    EXPECT_EQ(ReadFile(ProductFolder() + QStringLiteral("b.dll")), "old b.dll");
    EXPECT_EQ(WaitForCalls(1).size(), 1u);
}

// The engine's installer runs silently and its path goes to the product.
TEST_F(InstallTest, TheEngineInstallerRecordsTheEnginePath)
{
    envtest::SetString(HKEY_LOCAL_MACHINE,
                       QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brevix 6.6_is1"),
                       QStringLiteral("Inno Setup: App Path"), QStringLiteral("C:\\Brevix"));
    WriteFile(platform::MapWindowsPath(QStringLiteral("C:\\Brevix\\icad.exe")), "engine");
    const QString key = QStringLiteral("SOFTWARE\\VELDMARK\\ZORVLUMIOPRO");
    envtest::SetString(HKEY_CURRENT_USER, key, QStringLiteral("defaultIDav"), QStringLiteral("old"));
    TZorvLumioPro product(ProductFolder());
    product.FilesToUpdate = {Installer(QStringLiteral("Brevix_setup_6.6.exe"))};
    QStringList shown;
    EXPECT_TRUE(product.InstallUpdates([&shown](const QString &text) { shown.append(text); }));
    EXPECT_EQ(WaitForCalls(1), (std::vector<QStringList> {{"copy of Brevix_setup_6.6.exe", "/silent"}}));
    EXPECT_EQ(ProgramLog().filter(QStringLiteral("  started from a private copy of ") + Cached("Brevix_setup_6.6.exe")).size(), 1);
    EXPECT_EQ(envtest::ReadString(HKEY_CURRENT_USER, key, QStringLiteral("defaultIDav")),
              QStringLiteral("C:\\Brevix\\icad.exe"));
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(InstallTest, AProductNotSelectedInstallsNothing)
{
    TZorvFerrin product(ProductFolder());
    product.FilesToUpdate = {ProgramFile(QStringLiteral("a.dll"))};
    EXPECT_TRUE(product.InstallUpdates({}));
    EXPECT_EQ(product.FilesToUpdate.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(ProductFolder() + QStringLiteral("a.dll")));
    EXPECT_TRUE(ProgramLog().filter(QStringLiteral("do zainstalowana")).isEmpty());
}

// The first failure ends the installation; what failed or was not reached
// stays listed for the next run, and only installed files go to the
// uninstall log.
TEST_F(InstallTest, TheSecondOfThreeFilesFails)
{
    TZorvFerrin product(ProductFolder());
    product.Selected = true;
    TRemoteFile second = ProgramFile(QStringLiteral("b.dll"));
    second.SetDownloaded(false);
    product.FilesToUpdate = {ProgramFile(QStringLiteral("a.dll")), second, ProgramFile(QStringLiteral("c.dll"))};
    WriteFile(ProductFolder() + QStringLiteral("c.dll"), "old c.dll");
    EXPECT_FALSE(product.InstallUpdates({}));

    EXPECT_EQ(ReadFile(ProductFolder() + QStringLiteral("a.dll")), "new a.dll");
    EXPECT_EQ(ReadFile(ProductFolder() + QStringLiteral("c.dll")), "old c.dll");
    ASSERT_EQ(product.FilesToUpdate.size(), 2u);
    EXPECT_EQ(product.FilesToUpdate[0].Name, QStringLiteral("b.dll"));
    EXPECT_EQ(product.FilesToUpdate[1].Name, QStringLiteral("c.dll"));
    const QStringList log = ProgramLog();
    for (const char *line : {"Instalowanie pliku 'a.dll' zakonczone powodzeniem",
                             "Instalowanie pliku 'b.dll' zakonczone niepowodzeniem", "  OK: a.dll", "  failed: b.dll",
                             "  failed: c.dll"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
    EXPECT_TRUE(log.filter(QStringLiteral("'c.dll' zakonczone")).isEmpty());
    EXPECT_EQ(dm_->UninstallLogLines(), QStringList {ProductFolder() + QStringLiteral("a.dll")});
}

// An update keeps what each file's mode allowed, and the product folder's
// new names reach the disk with one sync after the last file, not one per
// file.
TEST_F(InstallTest, UpdatedFilesKeepTheirModesAndTheirFolderIsSyncedOnce)
{
    TZorvFerrin product(ProductFolder());
    product.Selected = true;
    product.FilesToUpdate = {ProgramFile(QStringLiteral("a.exe")), ProgramFile(QStringLiteral("b.ini")),
                             ProgramFile(QStringLiteral("c.dll"))};
    const struct {
        const char *name;
        mode_t mode;
    } modes[] = {{"a.exe", 0740}, {"b.ini", 0600}};
    for (const auto &m : modes) {
        WriteFile(Installed(QLatin1String(m.name)), "old");
        ASSERT_TRUE(testsupport::SetMode(Installed(QLatin1String(m.name)), m.mode));
    }
    const int syncs = platform::FolderSyncBatch::SyncsDone();
    EXPECT_TRUE(product.InstallUpdates({}));
    EXPECT_EQ(platform::FolderSyncBatch::SyncsDone() - syncs, 1);
    for (const auto &m : modes) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(ReadFile(Installed(QLatin1String(m.name))), "new " + QByteArray(m.name));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(Installed(QLatin1String(m.name))).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, m.mode);
    }
}

// Files whose folder cannot be synced at the end may lose their new names
// at a stop of the machine, as a write that fails alone would: they count as
// failed, with a line saying why, and stay listed for the next run.
TEST_F(InstallTest, FilesWhoseFolderCannotBeSyncedCountAsFailed)
{
    TZorvFerrin product(ProductFolder());
    product.Selected = true;
    product.FilesToUpdate = {ProgramFile(QStringLiteral("a.dll")), ProgramFile(QStringLiteral("b.dll"))};
    platform::FolderSyncBatch::FailSyncsForTests(EIO);
    const bool installed = product.InstallUpdates({});
    platform::FolderSyncBatch::FailSyncsForTests(0);

    EXPECT_FALSE(installed);
    ASSERT_EQ(product.FilesToUpdate.size(), 2u);
    const QStringList log = ProgramLog();
    EXPECT_TRUE(log.contains(QStringLiteral("cannot sync a folder: Input/output error")));
    for (const char *name : {"a.dll", "b.dll"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(ProductFolder() + QLatin1String(name)), "new " + QByteArray(name));
        EXPECT_TRUE(log.contains(QStringLiteral("  failed: ") + QLatin1String(name)));
        EXPECT_EQ(log.filter(QStringLiteral("Install: the folder of '%1%2' could not be synced").arg(ProductFolder(), QLatin1String(name)))
                      .size(),
                  1)
            << log.join(u'\n').toStdString();
    }
    EXPECT_TRUE(dm_->UninstallLogLines().isEmpty());
}

// The engine's setup is run by the installer job, not copied, and counts
// as done in the report.
TEST_F(InstallTest, TheEngineSetupIsLeftToTheInstallerJob)
{
    TZorvFerrin product(ProductFolder());
    product.Selected = true;
    product.FilesToUpdate = {Installer(QStringLiteral("Brevix_setup_6.6.exe")), ProgramFile(QStringLiteral("a.dll"))};
    EXPECT_TRUE(product.InstallUpdates({}));
    ASSERT_EQ(product.FilesToUpdate.size(), 1u);
    EXPECT_EQ(product.FilesToUpdate[0].Name, QStringLiteral("Brevix_setup_6.6.exe"));
    EXPECT_FALSE(QFileInfo::exists(ProductFolder() + QStringLiteral("Brevix_setup_6.6.exe")));
    EXPECT_TRUE(ProgramLog().contains(QStringLiteral("  OK: Brevix_setup_6.6.exe")));
    EXPECT_EQ(dm_->UninstallLogLines(), (QStringList {ProductFolder() + QStringLiteral("Brevix_setup_6.6.exe"),
                                                      ProductFolder() + QStringLiteral("a.dll")}));
}

// Whoever can write the download folder may swap the download for its own
// file, a link to a root-only secret or a FIFO, before the installation or
// at the moment between the check and the copy, or write into a download
// it can write: the product gets the checked bytes from the descriptor the
// check read, or keeps its old file; never the attacker's bytes nor the
// secret, and a FIFO is not waited on.
TEST_F(InstallTest, ADownloadChangedAfterItsCheckNeverReachesTheProduct)
{
    const QString secret = env_.FilePath(QStringLiteral("secret"));
    WriteFile(secret, "root's secret");
    ASSERT_TRUE(testsupport::SetMode(secret, 0600));
    const auto swapIn = [](const QString &download) {
        WriteFile(download + QStringLiteral(".planted"), "attacker's a.dll");
        ASSERT_TRUE(testsupport::Move(download + QStringLiteral(".planted"), download));
    };
    const auto linkIn = [&secret](const QString &download) {
        ASSERT_TRUE(testsupport::Remove(download));
        ASSERT_TRUE(QFile::link(secret, download));
    };
    const auto fifoIn = [](const QString &download) {
        ASSERT_TRUE(testsupport::Remove(download));
        testsupport::MakeStandIn(download, testsupport::StandIn::Fifo);
    };
    const auto writeInto = [](const QString &download) {
        QFile file(download);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write("attacker's a.dll"), 16);
    };
    const struct {
        const char *name;
        bool othersWrite;  // the download open to others' writes
        bool betweenCheckAndCopy; // else after the pre-install test, before the installation
        std::function<void(const QString &download)> attack;
        const char *installed; // what the product holds at the end
    } cases[] = {
        {"swapped before the installation", false, false, swapIn, "old a.dll"},
        {"a link to a secret before the installation", false, false, linkIn, "old a.dll"},
        {"a FIFO before the installation", false, false, fifoIn, "old a.dll"},
        {"swapped between check and copy", false, true, swapIn, "new a.dll"},
        {"a link to a secret between check and copy", false, true, linkIn, "new a.dll"},
        {"written into between check and copy", true, true, writeInto, "old a.dll"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TZorvFerrin product(ProductFolder());
        product.Selected = true;
        WriteFile(Installed(QStringLiteral("a.dll")), "old a.dll");
        ASSERT_TRUE(testsupport::SetMode(Installed(QStringLiteral("a.dll")), 0640));
        product.FilesToUpdate = {ProgramFile(QStringLiteral("a.dll"))};
        const QString download = Cached(QStringLiteral("a.dll"));
        if (c.othersWrite) {
            ASSERT_TRUE(testsupport::SetMode(download, 0666));
        }
        int attacks = 0;
        dm_->Hooks().downloadChecked = [&](const QString &path) {
            if (c.betweenCheckAndCopy && path == download && attacks++ == 0)
                c.attack(path);
        };
        if (!c.betweenCheckAndCopy)
            c.attack(download);
        const bool installed = product.InstallUpdates({});
        dm_->Hooks().downloadChecked = nullptr;

        EXPECT_EQ(installed, QByteArray(c.installed) == "new a.dll");
        EXPECT_EQ(attacks, c.betweenCheckAndCopy ? 1 : 0);
        EXPECT_EQ(ReadFile(Installed(QStringLiteral("a.dll"))), QByteArray(c.installed));
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(Installed(QStringLiteral("a.dll"))).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadFile(secret), "root's secret");
        testsupport::Remove(download);
    }
}

// The launcher opens the installer by name, later: it gets a copy made
// from the descriptor the check read, in a folder of ours, so neither a
// swap between the check and the copy nor one after the start reaches it.
TEST_F(InstallTest, TheLauncherGetsThePrivateCopyOfTheCheckedInstaller)
{
    TRemoteFile file = Installer(QStringLiteral("setup.exe"));
    file.Dir = QStringLiteral("inst"); // found in the download folder, not put into the product
    product_->FilesToUpdate = {file};
    const QString download = Cached(QStringLiteral("setup.exe"));
    const auto swapIn = [&download] {
        WriteFile(download + QStringLiteral(".planted"), "MZ attacker");
        ASSERT_TRUE(testsupport::Move(download + QStringLiteral(".planted"), download));
    };
    int attacks = 0;
    dm_->Hooks().downloadChecked = [&](const QString &path) {
        if (path == download && attacks++ == 0)
            swapIn();
    };
    EXPECT_TRUE(product_->InstallUpdates({}));
    dm_->Hooks().downloadChecked = nullptr;
    const auto calls = WaitForCalls(1);
    swapIn(); // and again once the launcher runs
    EXPECT_EQ(attacks, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (QStringList {"copy of setup.exe", "/quiet"}));
    EXPECT_EQ(CopyName(QString::fromUtf8(ReadFile(calls_ + QLatin1Char('/') + QDir(calls_).entryList({QStringLiteral("call.*")}, QDir::Files).value(0))).section(u'\n', 0, 0)),
              QStringLiteral("copy of setup.exe"));
}

} // namespace
} // namespace prodtest
