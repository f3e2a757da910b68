// The archiver's private folders under attack: while 7zz extracts into one
// (a package's scratch folder) or builds a backup in one, another process
// swaps that folder (or the folder above it) with a link to a folder
// outside, again and again. Nothing
// may land outside, and the operation's result must say what happened.
#include "install/package_staging.h"
#include "platform/file_descriptor.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <dirent.h>
#include <fcntl.h>

namespace installtest {
namespace {

constexpr int kFolders = 30;
constexpr int kFilesPerFolder = 50;
constexpr int kFiles = kFolders * kFilesPerFolder;

// Everything below the folder, links themselves included, none followed.
int CountEntriesBelow(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

QByteArray FirstEntryStartingWith(const QString &folder, const QByteArray &prefix)
{
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return {};
    QByteArray found;
    while (const dirent *entry = ::readdir(listing)) {
        if (QByteArray(entry->d_name).startsWith(prefix)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// The attacker. Once a private folder (`prefix`) shows in `watched`, it
// swaps the name of `swapped` (the private folder itself when empty) with
// the link `link` in a loop, as fast as it can, until stopped. The operation
// under attack waits, once its private folder is made, for the first swap:
// on a busy machine the archiver could otherwise be done before this thread
// ever ran, and nothing would have been attacked.
class Swapper {
public:
    Swapper(const QString &watched, const QByteArray &prefix, const QString &swapped, const QString &link)
        : thread_([=, this] { Run(QFile::encodeName(watched), prefix, QFile::encodeName(swapped), QFile::encodeName(link)); })
    {
    }
    ~Swapper() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int Swaps() const { return swaps_; }
    // Bounded, so that an attacker that never sees the folder fails the
    // test on its swap count instead of hanging it.
    void AwaitFirstSwap() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (swaps_ == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    void Run(const QByteArray &watched, const QByteArray &prefix, const QByteArray &swapped, const QByteArray &link)
    {
        while (!stop_) {
            const QByteArray name = FirstEntryStartingWith(QFile::decodeName(watched), prefix);
            if (name.isEmpty())
                continue;
            const QByteArray target = swapped.isEmpty() ? watched + '/' + name : swapped;
            const testsupport::Exchange exchange(QFile::decodeName(target), QFile::decodeName(link));
            while (!stop_) {
                if (exchange())
                    ++swaps_;
                else if (errno == ENOENT)
                    break; // the private folder went; wait for the next
            }
        }
    }

    std::atomic<bool> stop_ {false};
    std::atomic<int> swaps_ {0};
    std::thread thread_;
};

enum class Swapped { PrivateFolder, Parent };

class ArchiveStagingAttackTest : public FileOpFixture {
protected:
    void SetUp() override
    {
        op_.SetRoots({Path(QStringLiteral("root"))});
        QDir().mkpath(Path(QStringLiteral("outside")));
        QDir().mkpath(Path(QStringLiteral("root")));
    }

    // A real folder of many small files, and its package.
    QString MakeSource()
    {
        for (int folder = 0; folder < kFolders; ++folder) {
            for (int file = 0; file < kFilesPerFolder; ++file)
                Write(QStringLiteral("src/d%1/f%2.txt").arg(folder).arg(file), QByteArray::number(folder * 1000 + file));
        }
        return Path(QStringLiteral("src"));
    }
    QString MakePackage()
    {
        const QString package = Path(QStringLiteral("package.7z"));
        if (!QFileInfo::exists(package)) {
            MakeSource();
            SevenZip({QStringLiteral("a"), QStringLiteral("-mx=0"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"),
                      package, QStringLiteral(".")},
                     QStringLiteral("src"));
        }
        return package;
    }

    // The link the attacker swaps in, beside what it swaps.
    QString PlantLink(const QString &folder)
    {
        const QString link = folder + QStringLiteral("/evil");
        EXPECT_TRUE(QFile::link(Path(QStringLiteral("outside")), link));
        return link;
    }

    // After the attack: the folder the operation worked in under its own
    // name again.
    void PutBack(const QString &folder, const QString &link)
    {
        if (QFileInfo(folder).isSymLink()) {
            ASSERT_TRUE(testsupport::Exchange(folder, link)());
        }
    }

    // Files of the folder the package's entries went to, the attacker's
    // leftovers aside.
    static int PlacedFiles(const QString &folder)
    {
        int count = 0;
        QDirIterator it(folder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            count += path.contains(QStringLiteral("/evil")) || path.contains(QStringLiteral("/.")) ? 0 : 1;
        }
        return count;
    }
};

// As the program extracts a package: into a scratch folder made afresh in
// the download folder, both held open, from the open package.
TEST_F(ArchiveStagingAttackTest, ExtractionWritesNothingOutside)
{
    const QString package = MakePackage();
    for (const Swapped swapped : {Swapped::PrivateFolder, Swapped::Parent}) {
        const bool parent = swapped == Swapped::Parent;
        SCOPED_TRACE(parent ? "the download folder swapped" : "the scratch folder swapped");
        const QString downloads = Path(QStringLiteral("root/dl"));
        const QString unpack = downloads + QStringLiteral("/unpack");
        testsupport::Remove(downloads);
        QDir().mkpath(downloads);
        const platform::FileDescriptor downloadsFd(::open(QFile::encodeName(downloads).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const platform::FileDescriptor scratch = packagestaging::MakeScratch(op_, downloadsFd.get(), unpack);
        ASSERT_TRUE(scratch.IsOpen());
        const platform::FileDescriptor packageFd(::open(QFile::encodeName(package).constData(), O_RDONLY | O_CLOEXEC));
        const QString link = PlantLink(parent ? Path(QStringLiteral("root")) : downloads);
        Swapper attacker(downloads, "unpack", parent ? downloads : QString(), link);
        op_.SetArchiverStartingHookForTests([&attacker] { attacker.AwaitFirstSwap(); });

        const bool ok = op_.ExtractArchiveInto(package, packageFd.get(), scratch.get(), nullptr, nullptr);
        op_.SetArchiverStartingHookForTests({});
        attacker.Stop();
        PutBack(parent ? downloads : unpack, link);
        testsupport::Remove(link);

        std::printf("[ attack ] extraction, %s swapped: %d swaps, %d entries outside\n",
                    parent ? "download folder" : "scratch folder", attacker.Swaps(),
                    CountEntriesBelow(Path(QStringLiteral("outside"))));
        EXPECT_GT(attacker.Swaps(), 0);
        EXPECT_EQ(CountEntriesBelow(Path(QStringLiteral("outside"))), 0);
        EXPECT_TRUE(ok) << op_.LogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(PlacedFiles(unpack), kFiles);
        testsupport::Remove(Path(QStringLiteral("outside")));
        QDir().mkpath(Path(QStringLiteral("outside")));
    }
}

// A backup built in a private folder beside the archive: the archive file
// is written once, so each attack runs a few builds.
TEST_F(ArchiveStagingAttackTest, BackupBuildWritesNothingOutside)
{
    const QString source = MakeSource();
    for (const Swapped swapped : {Swapped::PrivateFolder, Swapped::Parent}) {
        const bool parent = swapped == Swapped::Parent;
        SCOPED_TRACE(parent ? "the archive's folder swapped" : "the private folder swapped");
        const QString backup = Path(QStringLiteral("root/backup"));
        int swaps = 0;
        int outside = 0;
        for (int round = 0; round < 5; ++round) {
            testsupport::Remove(backup);
            QDir().mkpath(backup);
            const QString link = PlantLink(parent ? Path(QStringLiteral("root")) : backup);
            Swapper attacker(backup, ".pack-", parent ? backup : QString(), link);
            op_.SetArchiverStartingHookForTests([&attacker] { attacker.AwaitFirstSwap(); });

            const QString archive = backup + QStringLiteral("/base_old.7z");
            const bool ok = op_.CompressFolder(archive, source, nullptr);
            op_.SetArchiverStartingHookForTests({});
            attacker.Stop();
            PutBack(backup, link);
            testsupport::Remove(link);
            swaps += attacker.Swaps();
            outside += CountEntriesBelow(Path(QStringLiteral("outside")));

            EXPECT_EQ(CountEntriesBelow(Path(QStringLiteral("outside"))), 0)
                << "round " << round << ": " << Tree(QStringLiteral("outside")).join(u' ').toStdString();
            EXPECT_TRUE(ok) << op_.LogLines().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(ArchivePaths(archive).filter(QStringLiteral(".txt")).size(), kFiles);
            testsupport::Remove(Path(QStringLiteral("outside")));
            QDir().mkpath(Path(QStringLiteral("outside")));
        }
        std::printf("[ attack ] backup build, %s swapped: %d swaps over 5 builds, %d entries outside\n",
                    parent ? "archive's folder" : "private folder", swaps, outside);
        EXPECT_GT(swaps, 0);
    }
}

} // namespace
} // namespace installtest
