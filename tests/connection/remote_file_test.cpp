/*
 * Tests TRemoteFile, the record of one program file offered by the server. The tests cover a
 * direct download into the cache below Base() with verification by size and digest, and installing
 * into the program folder or a system folder. They also cover setting a locked file aside as
 * ".old", finding verified copies in several folders, and refusing records whose names, digest or
 * server folder could lead out of their folder. Each test takes a record from Offered, drives it
 * against the test server, and checks the cache, the installed file, request counts and dm_'s
 * program log. Helpers in the unnamed namespace count the bytes the process reads and set file
 * times, to show that a verified result is reused only while the file stays the same.
 */
#include "connection/remote_file.h"
#include "platform/dos_datetime.h"
#include "platform/exceptions.h"
#include "platform/file_version.h"
#include "tests/connection/remote_file_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using testserver::Reply;

namespace conntest {

using RemoteFileTest = RemoteFileFixture;

TEST_F(RemoteFileTest, DirectDownloadFetchesVerifiesAndKeepsAGoodCopy)
{
    // Offered serves "new content", 11 bytes, with its digest in upper case.
    TRemoteFile file = Offered("new content");
    EXPECT_TRUE(file.DownloadDirect(Base(), true));
    EXPECT_TRUE(file.IsDownloaded());
    EXPECT_EQ(testsupport::ReadFile(Cached()), QByteArray("new content"));
    // Once downloaded, GetLocalPath gives the cached copy whatever base it is handed.
    EXPECT_EQ(file.GetLocalPath(QStringLiteral("/elsewhere")), Cached());

    // A copy of the right size is verified, not fetched again.
    server_.ClearRequests();
    TRemoteFile again = Offered("new content");
    // A fresh record with the same size and digest finds the cached copy and verifies it in place.
    EXPECT_TRUE(again.DownloadDirect(Base(), true));
    EXPECT_EQ(server_.RequestCount(), 0u);

    // One of the right size that fails verification stays as it is.
    testsupport::WriteFile(Cached(), "XXX content");
    // The copy is neither replaced nor fetched again; the call just fails.
    EXPECT_FALSE(again.DownloadDirect(Base(), true));
    EXPECT_EQ(testsupport::ReadFile(Cached()), QByteArray("XXX content"));
    EXPECT_EQ(server_.RequestCount(), 0u);

    // One of another size is replaced.
    testsupport::WriteFile(Cached(), "short");
    EXPECT_TRUE(again.DownloadDirect(Base(), true));
    EXPECT_EQ(testsupport::ReadFile(Cached()), QByteArray("new content"));
}

TEST_F(RemoteFileTest, FailedDirectDownloadLeavesAnEmptyFile)
{
    TRemoteFile file = Offered("x");
    // The server has nothing at this path, so the fetch fails.
    file.URL = QString::fromStdString(server_.Url("/missing.dll"));
    EXPECT_FALSE(file.DownloadDirect(Base(), true));
    EXPECT_FALSE(file.IsDownloaded());
    // The cached path is expected to hold no bytes.
    EXPECT_EQ(QFileInfo(Cached()).size(), 0);
}

TEST_F(RemoteFileTest, OutdatedRecordsCheckTheirDigestThemselves)
{
    TRemoteFile picture = Offered("picture", QStringLiteral("p.jpg"));
    // A record in state "outdated" checks its content against MD5 itself; with no MD5 given, the
    // digest of what arrived is stored in upper case.
    picture.State = QStringLiteral("outdated");
    picture.MD5.clear();
    EXPECT_TRUE(picture.DownloadDirect(Base(), true));
    EXPECT_EQ(picture.MD5, Md5Of("picture").toUpper());

    TRemoteFile damaged = Offered("damaged", QStringLiteral("d.jpg"));
    damaged.State = QStringLiteral("outdated");
    damaged.MD5 = Md5Of("something else");
    // A mismatch in this state throws an Exception whose message starts with "CRC of file '" and
    // the cached path, instead of returning false.
    try {
        damaged.DownloadDirect(Base(), true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("CRC of file '") + Cached(QStringLiteral("d.jpg"))));
    }
    // The record is left invalid and the bad copy is deleted.
    EXPECT_FALSE(damaged.IsValid());
    EXPECT_FALSE(damaged.IsDownloaded());
    EXPECT_FALSE(QFileInfo::exists(Cached(QStringLiteral("d.jpg"))));
}

TEST_F(RemoteFileTest, ADirectDownloadThatFailsItsCheckIsDeleted)
{
    TRemoteFile file = Offered("new content");
    // The record is not outdated, so a mismatch returns false without throwing, removes the copy,
    // and logs the message checked below as the first log line.
    file.MD5 = Md5Of("old content");
    EXPECT_FALSE(file.DownloadDirect(Base(), true));
    EXPECT_FALSE(file.IsDownloaded());
    EXPECT_FALSE(QFileInfo::exists(Cached()));
    EXPECT_EQ(dm_->ProgramLogLines().value(0), QStringLiteral("Błąd pobierania pliku: ") + Cached());
}

// A reply far larger than the file is cut off early instead of filling the
// disk; a tile database's record knows its size only as RemoteSize.
TEST_F(RemoteFileTest, ADirectDownloadStopsAtTheExpectedSize)
{
    // 4 << 20 is 4194304 bytes, against an expected 10.
    const QByteArray huge(4 << 20, 'h');
    for (const bool outdated : {false, true}) {
        SCOPED_TRACE(outdated ? "outdated" : "program file");
        TRemoteFile file = Offered(huge);
        file.Size = 10;
        // An outdated record has no Size; its limit of 10 comes from RemoteSize.
        if (outdated) {
            file.State = QStringLiteral("outdated");
            file.RemoteSize = 10;
            file.Size = 0;
        }
        EXPECT_FALSE(file.DownloadDirect(Base(), true));
        EXPECT_FALSE(file.IsDownloaded());
        // What arrived beyond the limit is not kept: the cached path holds no bytes.
        EXPECT_EQ(QFileInfo(Cached()).size(), 0);
    }
}

TEST_F(RemoteFileTest, VerifyChecksSizesAndDigest)
{
    testsupport::WriteFile(env_.FilePath(QStringLiteral("f.bin")), "abc");
    QDir().mkpath(env_.FilePath(QStringLiteral("folder")));
    struct Case {
        int32_t originalSize;
        int64_t size;
        QString md5;
        const char *name;
        bool expected;
    };
    // The file f.bin holds "abc", 3 bytes; rows 1 and 2 show that the digest is compared without
    // regard to letter case.
    const Case cases[] = {
        {0, 3, Md5Of("abc").toUpper(), "f.bin", true},
        {0, 999, Md5Of("abc"), "f.bin", true},          // the file's own size is not read here
        {3, 3, QString(), "f.bin", true},                // no digest: the size test decides
        {4, 3, Md5Of("abc"), "f.bin", false},            // the record's two sizes differ
        {0, 3, Md5Of("abd"), "f.bin", false},
        {3, 3, QString(), "missing.bin", false},         // no digest is no file
        {0, 0, QString(), "missing.bin", false},
        {0, 0, QString(), "folder", false},
        {0, 3, Md5Of(""), "missing.bin", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TRemoteFile file;
        file.OriginalSize = c.originalSize;
        file.Size = c.size;
        file.MD5 = c.md5;
        const QString path = env_.FilePath(QString::fromLatin1(c.name));
        EXPECT_EQ(file.Verify(path), c.expected) << c.originalSize << " " << c.size << " " << c.md5.toStdString();
        // IsDownloaded follows the result of the last Verify.
        EXPECT_EQ(file.IsDownloaded(), c.expected);
    }
}

namespace {

// Bytes this process has read so far, from files and sockets alike.
qint64 BytesRead()
{
    // rchar in /proc/self/io counts the bytes passed through read calls; -1 means the count could
    // not be read.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        // mid(6) skips the six characters of "rchar:".
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The file's modification time to the nanosecond, and back.
timespec ModifiedAt(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // st_mtim keeps nanoseconds, which utimensat can later restore exactly.
    return status.st_mtim;
}

// Written anew until its change stamp is not a whole microsecond: such a
// stamp (one in a thousand) may come from a file system of coarser grain,
// so a copy stamped so is read again by design.
void WriteWithFineStamp(const QString &path, const QByteArray &content)
{
    struct stat status {};
    // The change time is checked rather than the modification time, because the tests put the
    // modification time back afterwards.
    do {
        testsupport::WriteFile(path, content);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    } while (status.st_ctim.tv_nsec % 1000 == 0);
}

void SetModified(const QString &path, const timespec &modified)
{
    // UTIME_OMIT leaves the access time alone, and the second entry sets the modification time.
    // Changing the times still moves the change time to now, as POSIX requires.
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// A verified copy is not read again while it is the same file; changed in
// any way, with its size and modification time put back, it is read again.
TEST_F(RemoteFileTest, AVerifiedCopyIsReadAgainOnceChangedWhateverItsTime)
{
    const QString path = env_.FilePath(QStringLiteral("f.bin"));
    const QByteArray good(1 << 20, 'a');
    QByteArray bad = good;
    // bad differs from good in one byte only, at offset 1000, so size alone cannot tell them
    // apart.
    bad[1000] = 'b';
    struct Change {
        const char *what;
        std::function<void()> apply;
    };
    // The file is changed in three ways: a write in place, a rename over it, and a delete followed
    // by a new file; the last two give a new file under the same name.
    const Change changes[] = {
        {"written in place",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(1000));
             ASSERT_EQ(file.write("b", 1), 1);
         }},
        {"replaced by another file",
         [&] {
             testsupport::WriteFile(path + QStringLiteral(".new"), bad);
             ASSERT_TRUE(testsupport::Move(path + QStringLiteral(".new"), path));
         }},
        {"removed and made again",
         [&] {
             ASSERT_TRUE(testsupport::Remove(path));
             testsupport::WriteFile(path, bad);
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        // Each round starts from a good file whose change stamp is not a whole microsecond.
        WriteWithFineStamp(path, good);
        TRemoteFile file;
        file.Size = good.size();
        file.MD5 = Md5Of(good);
        // The first Verify reads the whole 1048576 bytes and remembers the result.
        ASSERT_TRUE(file.Verify(path));
        const qint64 before = BytesRead();
        EXPECT_TRUE(file.Verify(path));
        // A second Verify of the unchanged file must read less than half of it, 524288 bytes, so
        // the remembered result is reused.
        EXPECT_LT(BytesRead() - before, good.size() / 2) << "read again, unchanged";

        const timespec modified = ModifiedAt(path);
        change.apply();
        // Size and modification time are put back, leaving only the change time and the file's
        // identity to reveal the change.
        SetModified(path, modified);
        ASSERT_EQ(QFileInfo(path).size(), good.size());
        // The byte at offset 1000 is now wrong, so reading the file again fails the digest.
        EXPECT_FALSE(file.Verify(path));
        EXPECT_FALSE(file.IsDownloaded());
    }
}

TEST_F(RemoteFileTest, InstallCopiesWithTheServersDate)
{
    {
        TRemoteFile file = Offered("v2");
        ASSERT_TRUE(file.DownloadDirect(Base(), true));
        testsupport::WriteFile(Installed(), "v1");
        // Mode 0400 makes the installed file read-only, yet Install replaces it all the same.
        testsupport::SetMode(Installed(), 0400);
        EXPECT_TRUE(file.Install(QString()));
        EXPECT_TRUE(file.IsInstalled());
        EXPECT_EQ(testsupport::ReadFile(Installed()), QByteArray("v2"));
        // The modification time is set from the record's Time through FileDateToDateTime.
        EXPECT_EQ(QFileInfo(Installed()).lastModified(), platform::FileDateToDateTime(uint32_t(file.Time)));
        // No backup is left when the target was not locked.
        EXPECT_FALSE(QFileInfo::exists(Installed() + QStringLiteral(".old")));
    }
    // The record takes its downloaded copy with it once installed.
    EXPECT_FALSE(QFileInfo::exists(Cached()));
    EXPECT_TRUE(QFileInfo::exists(Installed()));
}

// A list without a usable time still installs the verified copy; the file
// keeps the time of its copying.
TEST_F(RemoteFileTest, InstallWithoutAValidServerTimeStillCounts)
{
    // Zero, minus one and the largest int32 all count as unusable times here.
    for (const int32_t time : {0, -1, 0x7fffffff}) {
        SCOPED_TRACE(time);
        TRemoteFile file = Offered("v2");
        file.Time = time;
        ASSERT_TRUE(file.DownloadDirect(Base(), true));
        EXPECT_TRUE(file.Install(QString()));
        EXPECT_TRUE(file.IsInstalled());
        EXPECT_EQ(testsupport::ReadFile(Installed()), QByteArray("v2"));
        // Instead, the file keeps a time within ten minutes of now.
        EXPECT_LT(QFileInfo(Installed()).lastModified().secsTo(QDateTime::currentDateTime()), 600);
    }
}

TEST_F(RemoteFileTest, FileInUseIsSetAsideAsOld)
{
    testsupport::WriteFile(Installed(), "v1");
    TRemoteFile file = Offered("v2");
    ASSERT_TRUE(file.DownloadDirect(Base(), true));
    {
        // The lock is held during Install and forces the old file aside as Installed() + ".old".
        FileInUse running(Installed());
        EXPECT_TRUE(file.Install(QString()));
    }
    EXPECT_EQ(testsupport::ReadFile(Installed()), QByteArray("v2"));
    // The old content that was locked survives as the backup.
    EXPECT_EQ(testsupport::ReadFile(Installed() + QStringLiteral(".old")), QByteArray("v1"));

    // A second install replaces the earlier backup.
    TRemoteFile next = Offered("version 3");
    ASSERT_TRUE(next.DownloadDirect(Base(), true));
    {
        FileInUse running(Installed());
        EXPECT_TRUE(next.Install(QString()));
    }
    EXPECT_EQ(testsupport::ReadFile(Installed()), QByteArray("version 3"));
    EXPECT_EQ(testsupport::ReadFile(Installed() + QStringLiteral(".old")), QByteArray("v2"));
}

TEST_F(RemoteFileTest, FailedInstallLeavesTheOldFile)
{
    testsupport::WriteFile(Installed(), "v1");
    TRemoteFile file = Offered("v2");
    ASSERT_TRUE(file.DownloadDirect(Base(), true));
    // The cached copy is removed after download, so Install has nothing to copy.
    testsupport::Remove(Cached());
    {
        FileInUse running(Installed());
        EXPECT_FALSE(file.Install(QString()));
    }
    EXPECT_FALSE(file.IsInstalled());
    EXPECT_EQ(testsupport::ReadFile(Installed()), QByteArray("v1"));
    // The failed install puts no backup in place and leaves "v1" where it was.
    EXPECT_FALSE(QFileInfo::exists(Installed() + QStringLiteral(".old")));

    // Nothing downloaded: nothing installed.
    TRemoteFile fresh = Offered("v2");
    // The record was never downloaded, so Install refuses even though the server offers the file.
    EXPECT_FALSE(fresh.Install(QString()));
    EXPECT_EQ(testsupport::ReadFile(Installed()), QByteArray("v1"));
}

TEST_F(RemoteFileTest, InstallOfTheUpdaterItselfDoesNothing)
{
    TRemoteFile self;
    // The record is named like the running executable.
    self.Name = QFileInfo(GetOwnModuleFileName()).fileName();
    // Install reports success but copies nothing and leaves the record not installed.
    EXPECT_TRUE(self.Install(QString()));
    EXPECT_FALSE(self.IsInstalled());
    EXPECT_FALSE(QFileInfo::exists(dm_->ProgramFolder() + self.Name));
}

TEST_F(RemoteFileTest, SystemFilesGoToTheSystemFolder)
{
    TRemoteFile file = Offered("system dll", QStringLiteral("msvcr.dll"));
    file.Dir.clear();
    // SystemFolder with an empty Dir sends the file to the folder given to Install rather than to
    // the program folder.
    file.SystemFolder = true;
    ASSERT_TRUE(file.DownloadDirect(Base(), true));
    const QString system = env_.FilePath(QStringLiteral("drive_c/windows/system32"));
    EXPECT_TRUE(file.Install(system));
    EXPECT_EQ(testsupport::ReadFile(system + QStringLiteral("/msvcr.dll")), QByteArray("system dll"));
    EXPECT_FALSE(QFileInfo::exists(dm_->ProgramFolder() + QStringLiteral("msvcr.dll")));
    // Without a system folder there is nowhere to put it.
    EXPECT_FALSE(file.Install(QString()));
}

TEST_F(RemoteFileTest, CopiesAreFoundAndCheckedInFolders)
{
    const QString first = env_.FilePath(QStringLiteral("one"));
    const QString second = env_.FilePath(QStringLiteral("two"));
    const QString third = env_.FilePath(QStringLiteral("three"));
    testsupport::WriteFile(second + QStringLiteral("/Bin/a.dll"), "copy");
    testsupport::WriteFile(third + QStringLiteral("/Bin/a.dll"), "copy");
    TRemoteFile file = Offered("copy");
    // The folders are searched in the given order: the first has no copy, so the second wins over
    // the third.
    EXPECT_EQ(file.FindInFolders({first, second, third}), second + QStringLiteral("/Bin/a.dll"));
    EXPECT_TRUE(file.FindInFolders({first}).isEmpty());

    // The check also finds a copy whose folder differs in letter case.
    file.Dir = QStringLiteral("BIN");
    EXPECT_TRUE(file.IsDownloadedIn(second, true));
    EXPECT_TRUE(file.IsDownloaded());
    {
        FileInUse busy(second + QStringLiteral("/Bin/a.dll"));
        // A copy held under an exclusive lock does not count as downloaded.
        EXPECT_FALSE(file.IsDownloadedIn(second, true));
    }
    file.MD5 = Md5Of("other");
    // With another digest, no folder has a matching copy and IsDownloaded turns false.
    EXPECT_FALSE(file.IsDownloadedInAny({first, second, third}, true));
    EXPECT_FALSE(file.IsDownloaded());
}

TEST_F(RemoteFileTest, OpenTestAndRequiredFile)
{
    TRemoteFile file = Offered("x");
    QString path;
    // With nothing installed, the exclusive open succeeds and path is set to the installed place.
    EXPECT_TRUE(file.CanOpenExclusive(path));
    EXPECT_EQ(path, Installed());
    file.MustExist = true;
    // MustExist is set while no installed file exists.
    EXPECT_FALSE(file.IsRequiredPresent());

    testsupport::WriteFile(Installed(), "present");
    EXPECT_TRUE(file.IsRequiredPresent());
    EXPECT_TRUE(file.CanOpenExclusive(path));
    FileInUse running(Installed());
    // While another holder keeps the exclusive lock, the file cannot be opened exclusively.
    EXPECT_FALSE(file.CanOpenExclusive(path));
}

// Names from the server never leave the folder they are joined to.
TEST_F(RemoteFileTest, UnsafeRecordsAreRefused)
{
    struct Case {
        const char *what;
        QString dir, name, md5, remoteDir;
    };
    const QString good = Md5Of("x");
    // The digest cases carry characters that are not hex, or a line break after a good digest.
    const Case cases[] = {
        {"dir up", QStringLiteral("..\\..\\Windows"), QStringLiteral("a.dll"), good, {}},
        {"dir up inside", QStringLiteral("Bin/../../x"), QStringLiteral("a.dll"), good, {}},
        {"name up", QStringLiteral("Bin"), QStringLiteral("..\\a.dll"), good, {}},
        {"name absolute", QStringLiteral("Bin"), QStringLiteral("/etc/passwd"), good, {}},
        {"name empty", QStringLiteral("Bin"), QString(), good, {}},
        {"digest", QStringLiteral("Bin"), QStringLiteral("a.dll"), QStringLiteral("abc&file=x"), {}},
        {"digest and a line break", QStringLiteral("Bin"), QStringLiteral("a.dll"), good + QLatin1Char('\n'), {}},
        {"server folder", QStringLiteral("Bin"), QStringLiteral("a.dll"), good, QStringLiteral("../etc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Offered gives a valid record, and then one field is replaced by the bad value.
        TRemoteFile file = Offered("x");
        file.Dir = c.dir;
        file.Name = c.name;
        file.MD5 = c.md5;
        file.RemoteDir = c.remoteDir;
        const qsizetype logged = dm_->ProgramLogLines().size();
        EXPECT_FALSE(file.CheckServerFields());
        EXPECT_FALSE(file.DownloadDirect(Base(), true));
        EXPECT_FALSE(file.DownloadInChunks(Base()));
        EXPECT_FALSE(file.Install(QString()));
        // The four refused calls together add exactly three log lines.
        EXPECT_EQ(dm_->ProgramLogLines().size(), logged + 3);
    }
    // No refused record sends any request to the server.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(RemoteFileTest, FolderWithADriveIsTakenBelowTheBase)
{
    TRemoteFile file = Offered("x");
    file.Dir = QStringLiteral("C:\\Program Files\\Lumio\\");
    // The drive and the trailing backslash are dropped and backslashes become slashes, so the
    // folder lands below whatever base it is joined to.
    EXPECT_EQ(file.RelativeFolder(), QStringLiteral("Program Files/Lumio"));
    EXPECT_EQ(file.GetLocalPath(QStringLiteral("/base")), QStringLiteral("/base/Program Files/Lumio/a.dll"));
    file.Dir.clear();
    // With no Dir, a base with a trailing slash does not give a doubled slash.
    EXPECT_EQ(file.GetLocalPath(QStringLiteral("/base/")), QStringLiteral("/base/a.dll"));
}

} // namespace conntest
