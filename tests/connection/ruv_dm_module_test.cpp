/*
 * Tests the connection module's own duties through RuvDMFixture. These are the transfer progress
 * text driven by a replaceable tick source, the no-internet dialog, and MD5 checks that keep the
 * caller's event loop running. They also cover the program, product-check and uninstall logs,
 * cache folders, the engine version read through the registry, proxy settings saved when the
 * module ends, and the refusal to be built in one folder. Fake ticks, a named pipe and sparse
 * files let each case control time, blocking and file size.
 */
#include "platform/text_lines_file.h"
#include "environment/translation.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/support/environment/environment_fixture.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/pe_builder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace conntest {

using RuvDMTest = RuvDMFixture;

// Replaces the tick source while alive; the destructor passes an empty function to put the default
// back, so the fake time ends with its scope.
class FakeTicks {
public:
    FakeTicks() { platform::SetTickSourceForTests([this] { return now; }); }
    ~FakeTicks() { platform::SetTickSourceForTests({}); }
    uint32_t now = 1000;
};

// Speed is the bytes since the previous event over the ticks since it; remaining time is
// JobBytesTotal minus the bytes so far, over that speed. At tick 2000, 1024 B in 1000 ms gives
// 1024 B/s, and (1000000 - 1024) / 1024 is about 975 s, or 16 minutes. 1024 of 4096 is 25 percent.
TEST_F(RuvDMTest, WorkEventsWriteSpeedAndRemainingTime)
{
    // The C locale fixes the decimal point in '1.00'.
    QLocale::setDefault(QLocale::c());
    FakeTicks ticks;
    dm_->JobBytesTotal = 1000000;
    dm_->HTTPWorkBegin(4096);
    ticks.now = 2000;
    dm_->HTTPWork(1024);
    EXPECT_EQ(dm_->StatusText(), QStringLiteral("Current transfer 1024 B/s Estimated time: %1 minutes").arg(16));
    EXPECT_EQ(dm_->Percent, 25);
    ticks.now = 3000;
    // 1025 B in one second is above 1024, so the unit turns to KB/s with two decimals.
    dm_->HTTPWork(1024 + 1025);
    EXPECT_TRUE(dm_->StatusText().startsWith(QStringLiteral("Current transfer 1.00 KB/s")));
    // Same tick as the previous event: the text stays, the counters move on.
    const QString before = dm_->StatusText();
    dm_->HTTPWork(4000);
    EXPECT_EQ(dm_->StatusText(), before);
    ticks.now = 4000;
    dm_->JobBytesTotal = 4000 + 50000;
    // 4096 - 4000 = 96 B in a second, the same-tick event's 4000 serving as the base. (54000 -
    // 4096) / 96 is about 520 s, or 8 minutes.
    dm_->HTTPWork(4096);
    EXPECT_EQ(dm_->StatusText(), QStringLiteral("Current transfer 96 B/s Estimated time: %1 minutes").arg(8));
    dm_->JobBytesTotal = 0;
    ticks.now = 5000;
    // With no total left, the remaining time is below a minute whatever the speed.
    dm_->HTTPWork(5000);
    EXPECT_TRUE(dm_->StatusText().endsWith(QStringLiteral("less than a minute")));
    dm_->HTTPWorkEnd();
    EXPECT_EQ(dm_->Percent, 100);
}

// A zero size at the start leaves nothing to divide by, so the percent stays 0 whatever arrives.
TEST_F(RuvDMTest, UnknownSizeKeepsPercentAtZero)
{
    dm_->HTTPWorkBegin(0);
    dm_->HTTPWork(5000);
    EXPECT_EQ(dm_->Percent, 0);
}

// Going offline shows the dialog with its question; coming back closes it once and sets the
// resuming status.
TEST_F(RuvDMTest, OnlineChangesDriveTheMessageDialog)
{
    QStringList shown;
    int closed = 0;
    dm_->Hooks().showNoInternet = [&](const QString &text, const QString &) { shown.append(text); };
    dm_->Hooks().closeNoInternet = [&] { ++closed; };
    online_->online = false;
    dm_->CheckOnlineState();
    EXPECT_EQ(shown, QStringList{QStringLiteral("No internet connection. Do you want to exit?")});
    EXPECT_FALSE(dm_->IsOnline());
    online_->online = true;
    dm_->CheckOnlineState();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dm_->StatusText(), QStringLiteral("Resuming the download"));
}

// A named pipe in place of a file: its digest cannot be finished before the
// test writes the content, so the check is seen while it runs.
class HeldFile {
public:
    explicit HeldFile(const QString &path) : path_(QFile::encodeName(path))
    {
        EXPECT_EQ(::mkfifo(path_.constData(), 0600), 0);
    }
    // False while the digest has not opened the pipe yet.
    bool Release(const QByteArray &content) const
    {
        // A non-blocking open of a FIFO for writing fails while no reader has it open; that
        // failure is how a false return shows the digest has not started reading.
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
        return true;
    }

private:
    QByteArray path_;
};

// Md5OfFile must keep calling the idle callback while its read blocks and show the checking
// status, with or without a count. Afterwards it must put the previous status back. The timer
// ticking before the content is released shows the event loop ran during the wait.
TEST_F(RuvDMTest, Md5KeepsTheCallerAliveAndRestoresTheStatus)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    // The timer below needs an application object to deliver its events.
    QCoreApplication app(argc, argv);
    struct Case {
        const char *name;
        int index;
        QString status;
    };
    const Case cases[] = {
        {"counted", 3, QStringLiteral("Checking files [3/10]")},
        {"not counted", -1, QStringLiteral("Checking files")},
    };
    const QByteArray content = "held content";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env_.FilePath(QString::fromLatin1(c.name));
        const HeldFile file(path);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(0);
        QStringList statuses;
        bool released = false;
        // The content comes only once the window has been kept alive.
        dm_->SetIdleCallback([&] {
            statuses.append(dm_->StatusText());
            if (ticks > 0 && !released)
                released = file.Release(content);
        });
        dm_->SetStatusText(QStringLiteral("before"));
        dm_->Md5Index = c.index;
        dm_->Md5Total = 10;
        EXPECT_EQ(dm_->Md5OfFile(path), QString::fromLatin1(
            QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper()));
        EXPECT_EQ(dm_->StatusText(), QStringLiteral("before"));
        EXPECT_TRUE(released);
        // Only distinct texts are compared: every idle call saw the checking status and none saw
        // 'before'.
        statuses.removeDuplicates();
        EXPECT_EQ(statuses, QStringList {c.status});
    }
    // A missing file has no digest; the status is put back all the same.
    dm_->SetIdleCallback({});
    // Without an idle callback, a missing path gives an empty digest.
    EXPECT_EQ(dm_->Md5OfFile(env_.FilePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(dm_->StatusText(), QStringLiteral("before"));
}

TEST_F(RuvDMTest, LogsAreSavedWhereAndAsTheyShouldBe)
{
    const QString programLog = dm_->CacheFolder + QStringLiteral("/RuvLog.txt");
    testsupport::WriteFile(programLog, "old run\r\n");
    dm_->SaveLog();
    // Nothing is logged yet, so the old file stays as it was.
    EXPECT_EQ(testsupport::ReadFile(programLog), QByteArray("old run\r\n"));
    dm_->Log(QStringLiteral(u"Pobrano plik: łazienka.dwx"));
    dm_->SaveLog();
    // The file is written anew, not appended to, with CRLF line ends and the non-ASCII letter as
    // one byte rather than UTF-8.
    EXPECT_EQ(testsupport::ReadFile(programLog), QByteArray("Pobrano plik: \xb3\x61zienka.dwx\r\n"));

    // Logged before OpenProductCheckLog, so it is not in the file checked below.
    dm_->LogProductCheck(QStringLiteral("dropped before the log is open"));
    const QString checkLog = dm_->CacheFolder + QStringLiteral("/RuvCheckLog.txt");
    testsupport::WriteFile(checkLog, "earlier run\r\n");
    dm_->OpenProductCheckLog();
    // Opening a second time adds nothing: the file holds the old line, a blank line, one line not
    // checked here and the message, four in all.
    dm_->OpenProductCheckLog();
    dm_->LogProductCheck(QStringLiteral("missing module"));
    const QStringList check = LoadTextLines(checkLog);
    ASSERT_EQ(check.size(), 4);
    EXPECT_EQ(check[0], QStringLiteral("earlier run"));
    EXPECT_EQ(check[1], QString());
    EXPECT_EQ(check[3], QStringLiteral("missing module"));

    dm_->OpenUninstallLog();
    EXPECT_TRUE(QFile::exists(dm_->ProgramFolder() + QStringLiteral("uinst.log")));
    dm_->AddUninstallEntry(QStringLiteral("Bin/A.dll"));
    // The same path apart from letter case; only the first spelling is kept, prefixed with the
    // program folder.
    dm_->AddUninstallEntry(QStringLiteral("bin/a.DLL"));
    dm_->SaveUninstallLog();
    EXPECT_EQ(LoadTextLines(dm_->ProgramFolder() + QStringLiteral("uinst.log")),
              QStringList{dm_->ProgramFolder() + QStringLiteral("Bin/A.dll")});
}

// A kept log too large to read whole is neither read whole nor written
// over: it stays as it is, and the program log says so.
TEST_F(RuvDMTest, AHugeKeptLogIsLeftAsItIs)
{
    // 64 MiB, made sparse so it needs no real disk space; both files keep that size, and the
    // program log gets one 'left as it is' line for each.
    const qint64 huge = qint64(64) << 20;
    const QString checkLog = dm_->CacheFolder + QStringLiteral("/RuvCheckLog.txt");
    const QString uninstallLog = dm_->ProgramFolder() + QStringLiteral("uinst.log");
    testsupport::MakeSparseFile(checkLog, huge);
    testsupport::MakeSparseFile(uninstallLog, huge);

    dm_->OpenProductCheckLog();
    dm_->LogProductCheck(QStringLiteral("missing module"));
    dm_->OpenUninstallLog();
    dm_->AddUninstallEntry(QStringLiteral("Bin/A.dll"));
    dm_->SaveUninstallLog();

    EXPECT_EQ(QFileInfo(checkLog).size(), huge);
    EXPECT_EQ(QFileInfo(uninstallLog).size(), huge);
    const QStringList left = dm_->ProgramLogLines().filter(QStringLiteral("is left as it is"));
    ASSERT_EQ(left.size(), 2) << dm_->ProgramLogLines().join(u'\n').toStdString();
    EXPECT_TRUE(left[0].contains(checkLog) && left[0].contains(QStringLiteral("larger than"))) << left[0].toStdString();
    EXPECT_TRUE(left[1].contains(uninstallLog)) << left[1].toStdString();
}

TEST_F(RuvDMTest, CachePathsAndFolders)
{
    // ProgramFolder ends with a separator, since the names are joined without one.
    EXPECT_EQ(dm_->CacheFolder, dm_->ProgramFolder() + QStringLiteral("TEMP/TFILES"));
    EXPECT_TRUE(QDir(dm_->CacheFolder).exists());
    EXPECT_EQ(dm_->GetIndexCachePath(), dm_->CacheFolder + QStringLiteral("/log3"));
    // With no current product folder nothing is added; with one, its TEMP/TFILES is.
    dm_->AddCacheFolder();
    EXPECT_TRUE(dm_->GetCacheFolders().empty());
    dm_->Hooks().currentProductFolder = [] { return QStringLiteral("/products/lumio"); };
    dm_->AddCacheFolder();
    EXPECT_EQ(dm_->GetCacheFolders(), std::vector<QString>{QStringLiteral("/products/lumio/TEMP/TFILES")});
}

TEST_F(RuvDMTest, EngineVersionFromItsUninstallEntry)
{
    // Without the uninstall entry the version is the default one.
    EXPECT_EQ(dm_->ReadEngineVersion(), TFileVersion());
    envtest::SetString(HKEY_LOCAL_MACHINE,
                       QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brevix 6.6_is1"),
                       QStringLiteral("Inno Setup: App Path"), QStringLiteral("C:\\Program Files\\Brevix"));
    testsupport::PeVersionOptions options;
    options.strings = {{QStringLiteral("FileVersion"), QStringLiteral("6.6.1.100")}};
    // The registry holds a Windows path; the test environment maps the C: drive to root/drive_c
    // under its folder, where the file with the version string is written.
    testsupport::WritePeWithVersion(env_.FilePath(QStringLiteral("root/drive_c/Program Files/Brevix/ICAD.EXE")), options);
    EXPECT_EQ(dm_->ReadEngineVersion(), TFileVersion(6, 6, 1, 100));
}

TEST_F(RuvDMTest, ProxySettingsAreSavedAtTheEnd)
{
    dm_->Proxy() = {QStringLiteral("proxy.lan"), 3128, true, QStringLiteral("anna"), QStringLiteral("pw")};
    // DataModuleDestroy saves the proxy; the registry then holds the server but an empty password,
    // and the password sits in the secrets store under the user name.
    dm_->DataModuleDestroy();
    dm_.reset();
    EXPECT_EQ(envtest::ReadString(HKEY_CURRENT_USER, kProxyInfoKey, QStringLiteral("ProxyServer")), QStringLiteral("proxy.lan"));
    EXPECT_EQ(envtest::ReadString(HKEY_CURRENT_USER, kProxyInfoKey, QStringLiteral("ProxyPassword")), QString());
    EXPECT_EQ(secrets_->stored[QStringLiteral("anna")], QStringLiteral("pw"));
}

// Construction throws when the current folder lies inside a folder of that name; only the opening
// of the message is checked.
TEST(RuvDMConstruction, RefusesToRunInTheServersTestFolder)
{
    testsupport::TestEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("x/programy_do_testow/y"));
    QDir().mkpath(folder);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    TRuvDMSetup setup;
    setup.secrets = std::make_shared<MemorySecrets>();
    try {
        TRuvDM dm(setup);
        ADD_FAILURE() << "constructed";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("CO TY ROBISZ ?!?\n")));
    }
    // Put back so later tests run from the folder they started in.
    QDir::setCurrent(previous);
}

} // namespace conntest
