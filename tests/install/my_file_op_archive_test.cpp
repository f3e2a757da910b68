/*
 * Tests the archive side of MyFileOp: counting a package's items, extracting it either by path or
 * through already opened folder and file descriptors, building archives from files or a folder,
 * and cancelling a running archiver. Packages are built with the fixture's SevenZip helper or, for
 * tar, byte by byte by TarPackage, so that headers a normal archiver would never write can be fed
 * to the extractor. The password comes from the global ::Setup, so the fixture saves it in SetUp
 * and restores it in TearDown. The fixture's onPump_ hook runs at each turn of the operation's
 * pump, which lets tests cancel mid-way or look at child command lines while the archiver runs.
 */
#include "environment/my_setup.h"
#include "platform/file_descriptor.h"
#include "platform/registry.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/non_regular_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace installtest {
namespace {

// The fixed seed 42 gives the same bytes on every run, and random bytes do not compress, so an
// archive of them stays large. fillRange writes size / 4 whole 32-bit words; for the 8 << 20 bytes
// used here that is 2097152 words, which covers every byte.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// One entry of a tar package as its header has it.
struct TarEntry {
    // Written from offset 0 of the header, whose name field is 100 bytes long.
    QByteArray name;
    // The ustar type flag: '0' regular file, '1' hard link, '2' symbolic link, '3' character
    // device, '4' block device, '5' folder, '6' FIFO.
    char type = '0';
    // Entry contents; the header's size field is taken from its length whatever the type, so a
    // link entry can be given a size.
    QByteArray data;
    // Written at offset 157, the ustar link-name field.
    QByteArray linkName;
};

// Zero-padded octal with a closing NUL that fills the field: Octal(0644, 8) gives "0000644" plus
// NUL, eight bytes. rightJustified does not truncate, so a value with more digits than width - 1
// makes a longer field.
QByteArray Octal(qint64 value, int width)
{
    return QByteArray::number(value, 8).rightJustified(width - 1, '0') + '\0';
}

// A ustar package of the entries, header by header, as a hostile server
// could send it: the type flag and the size are written as given.
QByteArray TarPackage(const std::vector<TarEntry> &entries)
{
    // Each header is 512 bytes at fixed ustar offsets: mode at 100, owner ids at 108 and 116, size
    // at 124, modification time at 136, checksum at 148, type at 156, link name at 157, magic at
    // 257, device numbers at 329 and 337.
    QByteArray package;
    for (const TarEntry &entry : entries) {
        QByteArray header(512, '\0');
        header.replace(0, entry.name.size(), entry.name);
        header.replace(100, 8, Octal(0644, 8));
        header.replace(108, 8, Octal(0, 8));
        header.replace(116, 8, Octal(0, 8));
        header.replace(124, 12, Octal(entry.data.size(), 12));
        header.replace(136, 12, Octal(1700000000, 12));
        header[156] = entry.type;
        header.replace(157, entry.linkName.size(), entry.linkName);
        // The explicit length 8 keeps the NUL after "ustar" so the two-byte version "00" lands at
        // 263.
        header.replace(257, 8, QByteArray("ustar\0" "00", 8));
        header.replace(329, 8, Octal(1, 8));
        header.replace(337, 8, Octal(3, 8));
        // The checksum is summed with its own field read as eight spaces, as ustar defines it, so
        // the field is blanked before the sum.
        header.replace(148, 8, QByteArray(8, ' '));
        int sum = 0;
        for (const char c : header)
            sum += uint8_t(c);
        // Written as six octal digits, a NUL and a space: Octal(sum, 7) gives the digits and the
        // NUL, then the space makes eight bytes.
        header.replace(148, 8, Octal(sum, 7) + ' ');
        package += header + entry.data;
        package += QByteArray((512 - entry.data.size() % 512) % 512, '\0');
    }
    // Data is padded to a whole 512-byte block, e.g. "plain" (5 bytes) gets 507 zero bytes and
    // empty data none; two zero blocks, 1024 bytes, end the package.
    return package + QByteArray(1024, '\0');
}

// Adds package builders and checks on top of FileOpFixture, and keeps ::Setup as it was before
// each test so a password set by one test does not reach the next.
class MyFileOpArchiveTest : public FileOpFixture {
protected:
    void SetUp() override { oldSetup_ = ::Setup; }
    void TearDown() override { ::Setup = oldSetup_; }

    // A database package: a folder with a database, a picture and its ini.
    QString Package(const QString &name, const QStringList &extraSwitches = {})
    {
        // Run from "pkg", so the archive stores the relative names Db and baza.ini. The -bso0 and
        // -bsp0 switches silence 7-Zip's output and progress streams. The extra switches stand
        // before the archive name, where 7-Zip takes its options, such as -p with a password or
        // -mhe=on to encrypt the names too.
        Write(QStringLiteral("pkg/Db/base.fdb"), "database");
        Write(QStringLiteral("pkg/Db/pics/a.jpg"), "picture");
        Write(QStringLiteral("pkg/baza.ini"), "[info]\r\nBAZA=Db\r\n");
        QStringList arguments {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0")};
        arguments << extraSwitches << Path(name) << QStringLiteral("Db") << QStringLiteral("baza.ini");
        SevenZip(arguments, QStringLiteral("pkg"));
        return Path(name);
    }

    // As the program extracts a package: from the open file, into a
    // private folder made afresh at `folder` (what stood there goes first).
    bool ExtractInto(const QString &archive, const QString &folder, ProgressBarView *overall = nullptr,
                     ProgressBarView *item = nullptr)
    {
        // The folder is removed and made again with mode 0700, owner only, so nothing of an
        // earlier extraction is left in it.
        EXPECT_TRUE(testsupport::Remove(Path(folder)));
        EXPECT_EQ(::mkdir(QFile::encodeName(Path(folder)).constData(), 0700), 0);
        // The operation gets open descriptors for the target folder and the package, opened with
        // O_DIRECTORY and O_CLOEXEC, and works on those objects. These are EXPECT checks, not
        // ASSERT, so the call below still runs if an open fails.
        const platform::FileDescriptor into(::open(QFile::encodeName(Path(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const platform::FileDescriptor package(::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(into.IsOpen() && package.IsOpen());
        return op_.ExtractArchiveInto(archive, package.get(), into.get(), overall, item);
    }

    // Three files of incompressible data: an extraction or a build that
    // runs long enough to be stopped half-way.
    QString LargeFolder()
    {
        // Three files of 8 MiB each, 24 MiB in all.
        for (const char *name : {"big/one.bin", "big/two.bin", "big/three.bin"})
            Write(QLatin1String(name), RandomBytes(8 << 20));
        return Path(QStringLiteral("big"));
    }

    // After an operation: no child of ours is left running.
    static bool ArchiverGone()
    {
        // Any running child whose command line begins with 7zz counts as a leftover archiver.
        for (const QByteArray &line : ChildCommandLines()) {
            if (line.startsWith("7zz"))
                return false;
        }
        return true;
    }

    // Five entries, folders with a trailing slash as Tree lists them; GetArchiveItemCount of a
    // Package counts the same five.
    const QStringList kPackageTree {QStringLiteral("Db/"), QStringLiteral("Db/base.fdb"), QStringLiteral("Db/pics/"),
                                    QStringLiteral("Db/pics/a.jpg"), QStringLiteral("baza.ini")};

private:
    // Copy of ::Setup taken in SetUp and written back in TearDown.
    TMySetup oldSetup_;
};

TEST_F(MyFileOpArchiveTest, ThePasswordIsASettingWithTheProgramsDefault)
{
    // A fresh TMySetup carries the program's built-in password; a value written to the program's
    // registry key replaces it once ApplyStartUpRules has run. GetArchivePassword reads the global
    // ::Setup, which is why the loaded setup is assigned to it before that last check.
    EXPECT_EQ(TMySetup().ArchivePassword, QStringLiteral("kret_widokowy_mruczek"));
    TRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(kProgramKey, true));
    registry.WriteString(QStringLiteral("ArchivePassword"), QStringLiteral("inne_haslo"));
    TMySetup setup;
    ASSERT_TRUE(setup.ApplyStartUpRules());
    EXPECT_EQ(setup.ArchivePassword, QStringLiteral("inne_haslo"));
    ::Setup = setup;
    EXPECT_EQ(MyFileOp::GetArchivePassword(), QStringLiteral("inne_haslo"));
}

// The password never stands in the archiver's argument list.
TEST_F(MyFileOpArchiveTest, PasswordPackageExtractsWithTheSettingsPassword)
{
    // The same secret builds the package and is the setting used to extract it; -mhe=on also
    // encrypts the names, so even the listing needs it.
    const QByteArray secret("tajne_haslo_pakietu");
    ::Setup.ArchivePassword = QString::fromLatin1(secret);
    const QString package = Package(QStringLiteral("package.7z"), {QStringLiteral("-p") + ::Setup.ArchivePassword,
                                                                   QStringLiteral("-mhe=on")});
    std::vector<QByteArray> seen;
    // At each pump turn, every child command line then running is recorded, and afterwards none of
    // them may hold the secret; an empty record would make that check pass for nothing, hence the
    // ASSERT below.
    onPump_ = [&](int) {
        for (const QByteArray &line : ChildCommandLines())
            seen.push_back(line);
    };
    EXPECT_EQ(op_.GetArchiveItemCount(package), 5);
    ASSERT_TRUE(ExtractInto(package, QStringLiteral("out")));
    EXPECT_EQ(Tree(QStringLiteral("out")), kPackageTree);
    EXPECT_EQ(Read(QStringLiteral("out/Db/base.fdb")), "database");
    ASSERT_FALSE(seen.empty());
    for (const QByteArray &line : seen)
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(MyFileOpArchiveTest, AWrongPasswordWritesNothing)
{
    struct Case {
        const char *what;
        bool encryptedNames;
    };
    // With readable names the listing works without the password and counts 5; with encrypted
    // names the listing fails and the count is 0. Both a wrong password and an empty one must fail
    // the extraction.
    for (const Case &c : {Case {"names readable", false}, Case {"names encrypted", true}}) {
        SCOPED_TRACE(c.what);
        QStringList switches {QStringLiteral("-pright")};
        if (c.encryptedNames)
            switches << QStringLiteral("-mhe=on");
        // 7-Zip's "a" adds to an archive that is already there, so the previous round's package is
        // removed before it is built again.
        testsupport::Remove(Path(QStringLiteral("p.7z")));
        const QString package = Package(QStringLiteral("p.7z"), switches);
        ::Setup.ArchivePassword = QStringLiteral("wrong");
        // Into a scratch folder, which its caller drops on a failure, and
        // through a private folder into one that others see.
        EXPECT_FALSE(ExtractInto(package, QStringLiteral("scratch")));
        // The extraction by path leaves "out" empty as well.
        EXPECT_FALSE(op_.ExtractArchive(package, Path(QStringLiteral("out")), nullptr, nullptr));
        EXPECT_TRUE(Tree(QStringLiteral("out")).isEmpty());
        EXPECT_EQ(op_.GetArchiveItemCount(package), c.encryptedNames ? 0 : 5);
        ::Setup.ArchivePassword.clear();
        EXPECT_FALSE(ExtractInto(package, QStringLiteral("scratch")));
        EXPECT_FALSE(op_.ExtractArchive(package, Path(QStringLiteral("out")), nullptr, nullptr));
        EXPECT_TRUE(Tree(QStringLiteral("out")).isEmpty());
    }
}

// An archive that names a place outside its target is refused whole.
TEST_F(MyFileOpArchiveTest, HostileArchivesWriteNothing)
{
    // outside/x is what an escaping entry would hit; in/link points at the outside folder, so an
    // archive of ../link built from in/sub stores a link that leads out of the target.
    Write(QStringLiteral("outside/x"), "evil");
    Write(QStringLiteral("in/sub/plain.txt"), "plain");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("in/link"))));
    struct Case {
        const char *what;
        QStringList arguments; // run in "in/sub"
    };
    // -spf keeps the given path as it stands, here a parent-relative one and an absolute one; -snl
    // stores the link itself instead of what it points at.
    const Case cases[] = {
        {"parent", {QStringLiteral("-spf"), QStringLiteral("../../outside/x"), QStringLiteral("plain.txt")}},
        {"absolute", {QStringLiteral("-spf"), Path(QStringLiteral("outside/x")), QStringLiteral("plain.txt")}},
        {"link", {QStringLiteral("-snl"), QStringLiteral("../link"), QStringLiteral("plain.txt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = Path(QStringLiteral("hostile.7z"));
        testsupport::Remove(archive);
        SevenZip(QStringList {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive} + c.arguments,
                 QStringLiteral("in/sub"));
        // The archive holds "evil" for outside/x; writing "good" after building it means any write
        // through the archive would show.
        testsupport::WriteFile(Path(QStringLiteral("outside/x")), "good");
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("target"))));
        // target exists and target/deep is made by ExtractInto, so an entry that climbs two levels
        // up from deep would land in the fixture's folder.
        EXPECT_FALSE(ExtractInto(archive, QStringLiteral("target/deep")));
        EXPECT_TRUE(Tree(QStringLiteral("target/deep")).isEmpty());
        EXPECT_EQ(Tree(QStringLiteral("outside")), QStringList {QStringLiteral("x")});
        EXPECT_EQ(Read(QStringLiteral("outside/x")), "good");
        ASSERT_FALSE(op_.LogLines().isEmpty());
        // The last log line must carry the program's refusal marker, the word checked here.
        EXPECT_TRUE(op_.LogLines().last().contains(QStringLiteral("odrzucone"))) << op_.LogLines().last().toStdString();
    }
}

// A link in the target is never written through: a folder that is a link
// keeps what the package holds for it out, a link where a file goes is
// replaced itself; what they point at keeps its bytes, and the rest
// arrives.
TEST_F(MyFileOpArchiveTest, ALinkInTheTargetIsNeverWrittenThrough)
{
    ::Setup.ArchivePassword.clear();
    // out/Db is a link to the elsewhere folder and out/baza.ini is a link to elsewhere/own.ini;
    // the extraction still reports success.
    const QString package = Package(QStringLiteral("package.7z"));
    Write(QStringLiteral("elsewhere/base.fdb"), "outside");
    Write(QStringLiteral("elsewhere/own.ini"), "not the package's");
    QDir().mkpath(Path(QStringLiteral("out")));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), Path(QStringLiteral("out/Db"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere/own.ini")), Path(QStringLiteral("out/baza.ini"))));
    EXPECT_TRUE(op_.ExtractArchive(package, Path(QStringLiteral("out")), nullptr, nullptr));
    // Nothing of the package's Db folder went through the Db link: elsewhere keeps its two files
    // and their bytes.
    EXPECT_EQ(Tree(QStringLiteral("elsewhere")), (QStringList {QStringLiteral("base.fdb"), QStringLiteral("own.ini")}));
    EXPECT_EQ(Read(QStringLiteral("elsewhere/base.fdb")), "outside");
    EXPECT_EQ(Read(QStringLiteral("elsewhere/own.ini")), "not the package's");
    // The baza.ini link itself was replaced by a regular file with the package's contents, while
    // the file it pointed at is unchanged.
    EXPECT_FALSE(QFileInfo(Path(QStringLiteral("out/baza.ini"))).isSymLink());
    EXPECT_EQ(Read(QStringLiteral("out/baza.ini")), "[info]\r\nBAZA=Db\r\n");
    EXPECT_FALSE(op_.LogLines().filter(QStringLiteral("symbolic link")).isEmpty());
}

// A tar package tells an entry's type under Mode and in its header's type
// flag: one entry that is not a plain file or folder refuses it whole.
TEST_F(MyFileOpArchiveTest, HostileTarPackagesWriteNothing)
{
    ::Setup.ArchivePassword.clear();
    // Every package holds this plain file first, then the case's entry.
    const TarEntry plain {"plain.txt", '0', "plain", {}};
    // Only the folder entry (type '5') is accepted; "a link with a size" carries its target as
    // data and no link name, the plain link carries it as link name, and both point two levels up.
    const struct {
        const char *what;
        TarEntry entry;
        bool refused;
    } cases[] = {
        {"a plain file and a folder", {"sub/", '5', {}, {}}, false},
        {"a FIFO", {"fifo", '6', {}, {}}, true},
        {"a character device", {"null", '3', {}, {}}, true},
        {"a block device", {"disk", '4', {}, {}}, true},
        {"a link with a size", {"sized-link", '2', "../../outside/x", {}}, true},
        {"a link", {"link", '2', {}, "../../outside/x"}, true},
        {"a hard link", {"hard", '1', {}, "plain.txt"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString package = Path(QStringLiteral("package.tar"));
        testsupport::WriteFile(package, TarPackage({plain, c.entry}));
        // ExtractInto remakes "target" each round, so each case starts from an empty folder.
        EXPECT_EQ(ExtractInto(package, QStringLiteral("target")), !c.refused);
        if (c.refused) {
            EXPECT_TRUE(Tree(QStringLiteral("target")).isEmpty());
            ASSERT_FALSE(op_.LogLines().isEmpty());
            EXPECT_TRUE(op_.LogLines().last().contains(QStringLiteral("odrzucone"))) << op_.LogLines().last().toStdString();
        } else {
            EXPECT_EQ(Tree(QStringLiteral("target")), (QStringList {QStringLiteral("plain.txt"), QStringLiteral("sub/")}));
        }
    }
    // Across all cases no entry made the outside folder two levels up.
    EXPECT_FALSE(Exists(QStringLiteral("outside")));
}

// A target file that cannot be deleted keeps its place; the rest arrives.
TEST_F(MyFileOpArchiveTest, AReadOnlyTargetFileOrAFifoIsSkipped)
{
    ::Setup.ArchivePassword.clear();
    // Before extraction the target holds a read-only base.fdb (mode 0400), a FIFO where a.jpg
    // goes, an old baza.ini and a file foreign to the package.
    const QString package = Package(QStringLiteral("package.7z"));
    Write(QStringLiteral("out/Db/base.fdb"), "installed");
    testsupport::SetMode(Path(QStringLiteral("out/Db/base.fdb")), 0400);
    testsupport::MakeStandIn(Path(QStringLiteral("out/Db/pics/a.jpg")), testsupport::StandIn::Fifo);
    Write(QStringLiteral("out/baza.ini"), "old ini");
    Write(QStringLiteral("out/mine.txt"), "mine");
    RecordingBar bar;
    // Succeeds although two entries were skipped; the read-only file and the FIFO stay as they
    // were, baza.ini is replaced, mine.txt is kept.
    EXPECT_TRUE(op_.ExtractArchive(package, Path(QStringLiteral("out")), &bar, &bar));
    EXPECT_EQ(Read(QStringLiteral("out/Db/base.fdb")), "installed");
    EXPECT_TRUE(testsupport::HoldsStandIn(Path(QStringLiteral("out/Db/pics/a.jpg")), testsupport::StandIn::Fifo));
    EXPECT_EQ(Read(QStringLiteral("out/baza.ini")), "[info]\r\nBAZA=Db\r\n");
    EXPECT_EQ(Read(QStringLiteral("out/mine.txt")), "mine");
    EXPECT_EQ(Tree(QStringLiteral("out")), kPackageTree + QStringList {QStringLiteral("mine.txt")});
    // Progress is reported on a scale with maximum 100.
    EXPECT_EQ(bar.maximum, 100);
}

// The count of an archive just listed (by its extraction) is taken again
// without a second listing while the file stays as it was; once it changes
// it is listed again. With no archiver on the way, only a kept count can
// answer.
TEST_F(MyFileOpArchiveTest, ArchiveCountListedAgainOnlyOnceChanged)
{
    // This extraction lists the package and keeps its count.
    const QString package = Package(QStringLiteral("package.7z"));
    ASSERT_TRUE(ExtractInto(package, QStringLiteral("out")));
    const QByteArray path = qgetenv("PATH");
    // The guard restores PATH even when an ASSERT below leaves the test early.
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    // PATH now names a folder that does not exist, so no archiver can be started and any count
    // must come from what was kept.
    qputenv("PATH", QFile::encodeName(Path(QStringLiteral("no-archiver"))));
    EXPECT_EQ(op_.GetArchiveItemCount(package), 5);
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the modification time an hour back makes the file count as changed; the new listing
    // cannot run, so the count is 0.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(op_.GetArchiveItemCount(package), 0);
    qputenv("PATH", path);
    // With the archiver reachable again, the changed file is listed anew and counts 5.
    EXPECT_EQ(op_.GetArchiveItemCount(package), 5);
}

TEST_F(MyFileOpArchiveTest, MissingOrBrokenArchivesGiveNothing)
{
    Write(QStringLiteral("not.7z"), "this is no archive");
    // A missing file and a file that is no archive both count 0.
    EXPECT_EQ(op_.GetArchiveItemCount(Path(QStringLiteral("missing.7z"))), 0);
    EXPECT_EQ(op_.GetArchiveItemCount(Path(QStringLiteral("not.7z"))), 0);
    EXPECT_FALSE(op_.ExtractArchive(Path(QStringLiteral("missing.7z")), Path(QStringLiteral("out")), nullptr, nullptr));
    // Extraction by path of a missing archive does not even make the target folder.
    EXPECT_FALSE(Exists(QStringLiteral("out")));
    // ExtractInto makes "out" itself, so what is checked is that it stays empty, not that it is
    // absent.
    EXPECT_FALSE(ExtractInto(Path(QStringLiteral("not.7z")), QStringLiteral("out")));
    EXPECT_TRUE(Tree(QStringLiteral("out")).isEmpty());
}

// The close routine's request stops the archiver at the next turn of the
// pump; nothing of the extraction arrives and no child stays behind.
TEST_F(MyFileOpArchiveTest, CancelDuringExtraction)
{
    const QString folder = LargeFolder();
    const QString archive = Path(QStringLiteral("big.7z"));
    SevenZip({QStringLiteral("a"), QStringLiteral("-mx=0"), QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive,
              folder + QStringLiteral("/*")});
    // The first turn comes after the listing, the second while the archiver runs.
    onPump_ = [this](int count) {
        // Cancelling at the second turn hits the extraction while 7-Zip is running, not the
        // listing before it.
        if (count == 2)
            op_.CancelArchive();
    };
    EXPECT_FALSE(op_.ExtractArchive(archive, Path(QStringLiteral("out")), nullptr, nullptr));
    EXPECT_TRUE(op_.IsArchiveCancelled());
    EXPECT_TRUE(Tree(QStringLiteral("out")).isEmpty());
    EXPECT_TRUE(ArchiverGone());

    // Without the hook the same archive extracts in full, which shows the cancelled run left
    // nothing that blocks a later one.
    onPump_ = nullptr;
    RecordingBar overall, item;
    EXPECT_TRUE(ExtractInto(archive, QStringLiteral("out"), &overall, &item));
    EXPECT_EQ(Tree(QStringLiteral("out")), (QStringList {QStringLiteral("one.bin"), QStringLiteral("three.bin"),
                                                        QStringLiteral("two.bin")}));
    // Both bars run to a maximum of 100, their recorded values never go down, and the last one
    // stays at or below 100.
    for (const RecordingBar *bar : {&overall, &item}) {
        EXPECT_EQ(bar->maximum, 100);
        EXPECT_TRUE(std::is_sorted(bar->values.begin(), bar->values.end()));
        EXPECT_LE(bar->Value(), 100);
    }
}

TEST_F(MyFileOpArchiveTest, CancelDuringABuildLeavesTheOldArchive)
{
    const QString folder = LargeFolder();
    // An existing backup with known bytes, so the test can see that a cancelled build does not
    // replace it.
    const QString archive = Write(QStringLiteral("backup.7z"), "older backup");
    onPump_ = [this](int count) {
        if (count == 2)
            op_.CancelArchive();
    };
    RecordingBar bar;
    EXPECT_FALSE(op_.CompressFiles(archive, &bar, {folder + QStringLiteral("/one.bin"), folder + QStringLiteral("/two.bin")}));
    EXPECT_TRUE(op_.IsArchiveCancelled());
    EXPECT_EQ(Read(QStringLiteral("backup.7z")), "older backup");
    // No leftover whose name contains ".pack" remains in the fixture's folder after the cancelled
    // build.
    EXPECT_EQ(Tree(QString()).filter(QStringLiteral(".pack")), QStringList());
    EXPECT_TRUE(ArchiverGone());
    // Even a cancelled build ends with the bar at 100.
    EXPECT_EQ(bar.Value(), 100);
}

// A folder's contents stand at the archive's root, without its own name.
TEST_F(MyFileOpArchiveTest, AFolderArchiveHoldsTheFolderContentsAtItsRoot)
{
    Write(QStringLiteral("db/a.fdb"), "a");
    Write(QStringLiteral("db/Skip.INI"), "s");
    Write(QStringLiteral("db/sub/c.jpg"), "c");
    Write(QStringLiteral("loose/l.txt"), "l");
    const QString archive = Path(QStringLiteral("db.7z"));
    RecordingBar bar;
    // The archive lists the folder's contents at its root and counts four items, the sub folder
    // included.
    ASSERT_TRUE(op_.CompressFolder(archive, Path(QStringLiteral("db")), &bar));
    EXPECT_EQ(ArchivePaths(archive), (QStringList {QStringLiteral("Skip.INI"), QStringLiteral("a.fdb"), QStringLiteral("sub"),
                                                   QStringLiteral("sub/c.jpg")}));
    EXPECT_EQ(bar.maximum, 100);
    EXPECT_EQ(bar.Value(), 100);
    EXPECT_EQ(op_.GetArchiveItemCount(archive), 4);

    // Rebuilding the same archive replaces it: the loose file and db's contents go in, and the
    // leave-out entry x/skip.ini drops Skip.INI, so here it matched despite the different case and
    // the leading folder.
    ASSERT_TRUE(op_.CompressArchive(archive, {Path(QStringLiteral("loose/l.txt"))}, {Path(QStringLiteral("db/"))},
                                    {QStringLiteral("x/skip.ini")}, QString(), nullptr));
    EXPECT_EQ(ArchivePaths(archive), (QStringList {QStringLiteral("a.fdb"), QStringLiteral("l.txt"), QStringLiteral("sub"),
                                                   QStringLiteral("sub/c.jpg")}));
    ASSERT_TRUE(ExtractInto(archive, QStringLiteral("back")));
    EXPECT_EQ(Read(QStringLiteral("back/sub/c.jpg")), "c");
    // No ".pack" leftover stays behind after a successful build either.
    EXPECT_EQ(Tree(QString()).filter(QStringLiteral(".pack")), QStringList());
}

TEST_F(MyFileOpArchiveTest, AFailedBuildLeavesNothing)
{
    Write(QStringLiteral("a.txt"), "a");
    const QString archive = Path(QStringLiteral("out.7z"));
    // A missing member, a missing folder and an empty list each fail, and none leaves an archive
    // behind.
    EXPECT_FALSE(op_.CompressFiles(archive, nullptr, {Path(QStringLiteral("a.txt")), Path(QStringLiteral("missing.txt"))}));
    EXPECT_FALSE(op_.CompressFolder(archive, Path(QStringLiteral("no-folder")), nullptr));
    EXPECT_FALSE(op_.CompressFiles(archive, nullptr, {}));
    EXPECT_EQ(Tree(QString()), QStringList {QStringLiteral("a.txt")});
}

TEST_F(MyFileOpArchiveTest, ABuildWithAPasswordOpensOnlyWithIt)
{
    Write(QStringLiteral("a.txt"), "a");
    const QString archive = Path(QStringLiteral("locked.7z"));
    // The build takes its password as an argument, while extraction takes it from ::Setup, so only
    // the matching setting opens it.
    ASSERT_TRUE(op_.CompressArchive(archive, {Path(QStringLiteral("a.txt"))}, {}, {}, QStringLiteral("zamek"), nullptr));
    ::Setup.ArchivePassword = QStringLiteral("inny");
    EXPECT_FALSE(ExtractInto(archive, QStringLiteral("out")));
    ::Setup.ArchivePassword = QStringLiteral("zamek");
    ASSERT_TRUE(ExtractInto(archive, QStringLiteral("out")));
    EXPECT_EQ(Read(QStringLiteral("out/a.txt")), "a");
}

} // namespace
} // namespace installtest
