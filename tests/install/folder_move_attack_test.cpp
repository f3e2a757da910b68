// The folder move under attack by a process that can write into the source
// folder (the database scratch folder) but not into the product: whatever it
// swaps in, links or plants there, nothing but a regular file of ours ends up
// in the product, nothing outside changes, and the move never reports a
// complete placement it did not make.
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace installtest {
namespace {

struct stat EntryStatus(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

class FolderMoveAttackTest : public FileOpFixture {
protected:
    // A file outside both folders, readable by its owner only.
    QString Outside()
    {
        const QString path = Write(QStringLiteral("outside/secret"), "secret");
        EXPECT_TRUE(testsupport::SetMode(path, 0600));
        return path;
    }
    // The product's file is a file of its own, made by this process, with
    // the mode of a copy; the outside file is as it was.
    void ExpectPlacedAlone(const QString &placed, const QByteArray &bytes, const QString &outside)
    {
        const struct stat status = EntryStatus(placed);
        const struct stat copy = EntryStatus(Path(QStringLiteral("dst/copied.txt")));
        // A FIFO would block the read below.
        if (!S_ISREG(status.st_mode)) {
            ADD_FAILURE() << placed.toStdString() << " is no file: " << std::oct << status.st_mode;
            return;
        }
        EXPECT_EQ(status.st_nlink, 1u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode, copy.st_mode);
        EXPECT_EQ(testsupport::ReadFile(placed), bytes);
        const struct stat secret = EntryStatus(outside);
        EXPECT_NE(secret.st_ino, status.st_ino);
        EXPECT_EQ(secret.st_mode & 07777, 0600u);
        EXPECT_EQ(testsupport::ReadFile(outside), "secret");
    }
    // A file the folder copy put in, for the mode a copy gets.
    void CopyOneFile()
    {
        Write(QStringLiteral("plain/copied.txt"), "c");
        ASSERT_TRUE(op_.CopyFolder(Path(QStringLiteral("plain")), Path(QStringLiteral("dst"))));
    }
};

// Between the check of the source file and its move, the entry is swapped
// for something else: what was checked goes in, the swapped-in entry never.
TEST_F(FolderMoveAttackTest, AnEntrySwappedAfterItsCheckNeverEntersTheProduct)
{
    const struct {
        const char *what;
        std::function<bool(const QByteArray &planted, const QString &outside)> plant;
    } cases[] = {
        {"a link to a file outside",
         [](const QByteArray &planted, const QString &outside) { return ::symlink(Native(outside).constData(), planted.constData()) == 0; }},
        {"a FIFO", [](const QByteArray &planted, const QString &) { return ::mkfifo(planted.constData(), 0666) == 0; }},
        {"a hard link to a file outside",
         [](const QByteArray &planted, const QString &outside) { return ::link(Native(outside).constData(), planted.constData()) == 0; }},
    };
    CopyOneFile();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString outside = Outside();
        Write(QStringLiteral("src/sub/m1500.dwx"), "package");
        const QByteArray planted = Native(Path(QStringLiteral("planted")));
        int swaps = 0;
        op_.SetMoveCheckedHookForTests([&](const QString &source) {
            if (QFileInfo(source).fileName() != QStringLiteral("m1500.dwx"))
                return;
            ASSERT_TRUE(c.plant(planted, outside));
            ASSERT_TRUE(testsupport::Move(QFile::decodeName(planted), source));
            ++swaps;
        });
        EXPECT_TRUE(MoveFrom(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
        op_.SetMoveCheckedHookForTests({});
        EXPECT_EQ(swaps, 1);
        ExpectPlacedAlone(Path(QStringLiteral("dst/sub/m1500.dwx")), "package", outside);
        testsupport::Remove(Path(QStringLiteral("src/sub/m1500.dwx")));
    }
}

// An entry that is one of several links to its file, or a file of another
// owner, is copied: the product gets a file of its own and the file behind
// the entry keeps its mode.
TEST_F(FolderMoveAttackTest, AFileWithOtherLinksOrAnotherOwnerIsCopied)
{
    CopyOneFile();
    const QString outside = Outside();
    Write(QStringLiteral("src/plain.dwx"), "plain");
    ASSERT_EQ(::link(Native(outside).constData(), Native(Path(QStringLiteral("src/linked.dwx"))).constData()), 0);
    const QString foreign = Write(QStringLiteral("src/foreign.dwx"), "foreign");
    // Only root can give a file away; elsewhere the file stays ours.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Native(foreign).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(MoveFrom(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    ExpectPlacedAlone(Path(QStringLiteral("dst/linked.dwx")), "secret", outside);
    ExpectPlacedAlone(Path(QStringLiteral("dst/foreign.dwx")), "foreign", outside);
    ExpectPlacedAlone(Path(QStringLiteral("dst/plain.dwx")), "plain", outside);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("src/plain.dwx"))));
}

// The scratch folder holds files and folders only; anything else in it was
// put there by somebody else, and a move that went on without it would
// report a complete placement that is not.
TEST_F(FolderMoveAttackTest, AMoveFailsOnAnEntryItCannotPlace)
{
    const auto socketAt = [](const QByteArray &path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    };
    const struct {
        const char *what;
        const char *name; // below the source folder
        std::function<bool(const QByteArray &path)> plant;
        bool picked;
    } cases[] = {
        {"a link to a file", "sub/a.dwx", [this](const QByteArray &path) { return ::symlink(Native(Outside()).constData(), path.constData()) == 0; }, false},
        {"a link to a folder", "linked", [this](const QByteArray &path) { return ::symlink(Native(Path(QStringLiteral("outside"))).constData(), path.constData()) == 0; }, false},
        {"a dangling link", "gone.dwx", [](const QByteArray &path) { return ::symlink("nowhere", path.constData()) == 0; }, false},
        {"a FIFO", "sub/f.dwx", [](const QByteArray &path) { return ::mkfifo(path.constData(), 0666) == 0; }, false},
        {"a socket", "s.dwx", socketAt, false},
        {"a linked ini", "baza.ini", [this](const QByteArray &path) { return ::symlink(Native(Outside()).constData(), path.constData()) == 0; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Remove(Path(QString()));
        QDir().mkpath(Path(QStringLiteral("src/sub")));
        Write(QStringLiteral("src/sub/b.dwx"), "b");
        Write(QStringLiteral("dst/keep.txt"), "keep");
        ASSERT_TRUE(c.plant(Native(Path(QStringLiteral("src/") + QLatin1String(c.name)))));
        const QString src = Path(QStringLiteral("src"));
        const QString dst = Path(QStringLiteral("dst"));
        EXPECT_FALSE(MoveFrom(src, dst, c.picked ? QStringLiteral("*.ini") : QString(), c.picked));
        EXPECT_FALSE(op_.LogLines().filter(QLatin1String(c.name).mid(QLatin1String(c.name).lastIndexOf('/') + 1)).isEmpty())
            << op_.LogLines().join(QLatin1Char('\n')).toStdString();
        for (const QString &name : Tree(QStringLiteral("dst")))
            EXPECT_FALSE(QFileInfo(Path(QStringLiteral("dst/") + name)).isSymLink()) << name.toStdString();
        EXPECT_FALSE(Exists(QStringLiteral("dst/") + QLatin1String(c.name)));
    }
}

constexpr int kFolders = 12;
constexpr int kFilesPerFolder = 25;

// While the move walks the tree, another process exchanges each of its
// folders, one after another, with a link to an empty folder outside and
// back, as fast as it can. Each run either fails or places every file. The
// walk waits at its first file for two of the attacker's rounds to begin,
// so at least one whole round of swaps falls inside it however busy the
// machine is.
TEST_F(FolderMoveAttackTest, FoldersSwappedDuringTheWalkNeverHideFiles)
{
    QDir().mkpath(Path(QStringLiteral("outside")));
    const QString decoy = Path(QStringLiteral("decoy"));
    ASSERT_EQ(::symlink(Native(Path(QStringLiteral("outside"))).constData(), Native(decoy).constData()), 0);
    int completed = 0;
    int failed = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        testsupport::Remove(Path(QStringLiteral("src")));
        testsupport::Remove(Path(QStringLiteral("dst")));
        std::vector<std::unique_ptr<testsupport::Exchange>> folderSwaps;
        for (int f = 0; f < kFolders; ++f) {
            for (int i = 0; i < kFilesPerFolder; ++i)
                Write(QStringLiteral("src/d%1/f%2.dwx").arg(f).arg(i), QByteArray::number(f * 1000 + i));
            folderSwaps.push_back(
                std::make_unique<testsupport::Exchange>(Path(QStringLiteral("src/d%1").arg(f)), decoy));
        }
        QDir().mkpath(Path(QStringLiteral("dst")));
        std::atomic<bool> stop {false};
        std::atomic<int> swaps {0};
        std::atomic<int> attackerRounds {0};
        std::thread attacker([&] {
            while (!stop) {
                for (const auto &exchange : folderSwaps) {
                    // Out and back in: the pair leaves the tree as it was.
                    if ((*exchange)()) {
                        (*exchange)();
                        ++swaps;
                    }
                }
                ++attackerRounds;
            }
        });
        bool waited = false;
        op_.SetMoveCheckedHookForTests([&](const QString &) {
            if (std::exchange(waited, true))
                return;
            // The round running now may have begun before the walk; the next
            // one begins and ends inside it, while the walk stands here.
            const int begun = attackerRounds;
            while (attackerRounds < begun + 2)
                std::this_thread::yield();
        });
        const bool moved = MoveFrom(Path(QStringLiteral("src")), Path(QStringLiteral("dst")));
        op_.SetMoveCheckedHookForTests({});
        stop = true;
        attacker.join();
        // A swap seen while the tree is listed fails the move before its
        // first file, so the walk never stands at the hook; a move that
        // placed its files always did.
        EXPECT_TRUE(waited || !moved);
        EXPECT_GT(swaps, 0);
        EXPECT_TRUE(QFileInfo(decoy).isSymLink());
        EXPECT_TRUE(QDir(Path(QStringLiteral("outside"))).isEmpty());
        for (const QString &name : Tree(QStringLiteral("dst")))
            ASSERT_FALSE(QFileInfo(Path(QStringLiteral("dst/") + name)).isSymLink()) << name.toStdString();
        if (!moved) {
            ++failed;
            continue;
        }
        ++completed;
        for (int f = 0; f < kFolders; ++f) {
            for (int i = 0; i < kFilesPerFolder; ++i)
                ASSERT_EQ(Read(QStringLiteral("dst/d%1/f%2.dwx").arg(f).arg(i)), QByteArray::number(f * 1000 + i))
                    << "a move reported complete left out d" << f << "/f" << i;
        }
    }
    std::printf("rounds completed %d, failed %d\n", completed, failed);
}

// The source folder, named with a trailing slash as a scratch folder is,
// is exchanged with a link to a folder outside and back, as fast as the
// attacker can, while moves from it run one after another: the kernel
// would follow a link named with a slash, so the name is opened without
// one. No round brings a file of the outside folder in, or takes it away.
// On a move that opened the link, the outside file shows within a few
// hundred rounds; the bound leaves that many times over.
TEST_F(FolderMoveAttackTest, ASourceFolderSwappedForALinkNeverBringsOutsideFilesIn)
{
    const QString outside = Outside();
    const QByteArray source = Native(Path(QStringLiteral("cache/unpack")));
    const QByteArray decoy = Native(Path(QStringLiteral("cache/decoy")));
    QDir().mkpath(Path(QStringLiteral("cache/unpack")));
    QDir().mkpath(Path(QStringLiteral("dst")));
    ASSERT_EQ(::symlink(Native(QFileInfo(outside).path()).constData(), decoy.constData()), 0);
    // The real folder, whatever name it has at the moment.
    const int real = ::open(source.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    std::atomic<bool> stop {false};
    std::atomic<int> swaps {0};
    std::thread attacker([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, decoy.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    constexpr int kRounds = 4000;
    int round = 0;
    int moved = 0;
    for (; round < kRounds && QFileInfo::exists(outside); ++round) {
        const int file = ::openat(real, "f.dwx", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        moved += op_.MoveFolder(Path(QStringLiteral("cache/unpack/")), Path(QStringLiteral("dst"))) ? 1 : 0;
    }
    stop = true;
    attacker.join();
    ::close(real);
    std::printf("[ attack ] %d rounds, %d moves complete, %d swaps\n", round, moved, swaps.load());
    EXPECT_GT(swaps.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("dst/secret"))));
    const struct stat secret = EntryStatus(outside);
    EXPECT_EQ(secret.st_mode & 07777, 0600u);
    EXPECT_EQ(testsupport::ReadFile(outside), "secret");
}

} // namespace
} // namespace installtest
