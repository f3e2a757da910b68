// A file of a package placed over an installed one: it keeps what the
// installed file's mode lets its owner, group and others do, and its owner;
// a move that fails loses nothing; and what a killed run left beside the
// files it placed is cleared, strictly its own leftovers and nothing else.
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/warning_catcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace installtest {
namespace {

constexpr uid_t kOtherUser = 65534;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

using ReplacedFileTest = FileOpFixture;

// Every way a database file goes in: renamed into place, copied where it has
// another link (as from another file system), and the folder copy.
TEST_F(ReplacedFileTest, APlacedFileKeepsTheReplacedFilesModeAndOwnerButNoPrivilege)
{
    const struct {
        const char *name;
        mode_t before;
        bool otherOwner; // the installed file belongs to another user (root only)
        mode_t after;
    } cases[] = {
        {"private.fdb", 0600, false, 0600},
        {"group.dwx", 0740, false, 0740},
        {"setuid.dwx", 04750, false, 0750},
        {"setgid.dwx", 02770, false, 0770},
        // A copy ends writable by its owner.
        {"readonly.dwx", 0440, false, 0640},
        {"foreign.fdb", 0600, true, 0600},
    };
    const struct {
        const char *how;
        bool linked; // the source has a second link: copied, not renamed
        bool copyFolder;
    } ways[] = {{"moved", false, false}, {"copied by the move", true, false}, {"copied by the folder copy", false, true}};
    for (const auto &way : ways) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(way.how) + " " + c.name);
            if (c.otherOwner && ::geteuid() != 0)
                continue;
            testsupport::Remove(Path(QString()));
            const QString name = QLatin1String(c.name);
            const QString source = Write(QStringLiteral("src/") + name, "new");
            if (way.linked) {
                ASSERT_EQ(::link(Native(source).constData(), Native(Path(QStringLiteral("second"))).constData()), 0);
            }
            const QString target = Write(QStringLiteral("dst/") + name, "old");
            const uid_t owner = c.otherOwner ? kOtherUser : ::geteuid();
            const gid_t group = c.otherOwner ? kOtherUser : ::getegid();
            ASSERT_EQ(::chown(Native(target).constData(), owner, group), 0);
            ASSERT_TRUE(testsupport::SetMode(target, c.before));
            const testsupport::WarningCatcher log;

            ASSERT_TRUE(way.copyFolder ? op_.CopyFolder(Path(QStringLiteral("src")), Path(QStringLiteral("dst")))
                                       : MoveFrom(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))))
                << op_.LogLines().join(u'\n').toStdString();
            EXPECT_EQ(Read(QStringLiteral("dst/") + name), "new");
            const struct stat placed = testsupport::StatusOf(target);
            EXPECT_EQ(placed.st_mode & 07777, c.after) << std::oct << (placed.st_mode & 07777);
            EXPECT_EQ(placed.st_uid, owner);
            EXPECT_EQ(placed.st_gid, group);
            const QStringList dropped = log.Lines().filter(QStringLiteral("set-user or set-group"));
            EXPECT_EQ(dropped.size(), (c.before & 06000) != 0 ? 1 : 0) << log.Lines().join(u'\n').toStdString();
            for (const QString &line : dropped)
                EXPECT_TRUE(line.contains(target)) << line.toStdString();
            if (way.linked) {
                EXPECT_EQ(Read(QStringLiteral("second")), "new");
            }
        }
    }
}

// A folder made at the target's name after the file was checked: the move
// fails, the file is back under its name in the source, and the next move,
// once the way is free, puts it in.
TEST_F(ReplacedFileTest, AFailedMoveLeavesTheFileWhereTheNextAttemptFindsIt)
{
    Write(QStringLiteral("src/base.fdb"), "package");
    Write(QStringLiteral("dst/keep.txt"), "keep");
    op_.SetMoveCheckedHookForTests([&](const QString &) { Write(QStringLiteral("dst/base.fdb/inside"), "blocks"); });
    EXPECT_FALSE(MoveFrom(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    op_.SetMoveCheckedHookForTests({});
    EXPECT_EQ(op_.LogLines().filter(QStringLiteral("Is a directory")).size(), 1) << op_.LogLines().join(u'\n').toStdString();
    EXPECT_EQ(Read(QStringLiteral("src/base.fdb")), "package");
    EXPECT_EQ(Tree(QStringLiteral("dst")),
              (QStringList {QStringLiteral("base.fdb/"), QStringLiteral("base.fdb/inside"), QStringLiteral("keep.txt")}));

    ASSERT_TRUE(testsupport::Remove(Path(QStringLiteral("dst/base.fdb"))));
    EXPECT_TRUE(MoveFrom(Path(QStringLiteral("src")), Path(QStringLiteral("dst"))));
    EXPECT_EQ(Read(QStringLiteral("dst/base.fdb")), "package");
    EXPECT_EQ(Tree(QStringLiteral("src")), QStringList {});
}

// Only files with the names our copies have while they are written go, in
// every folder of the tree; a folder or link so named, a name that is
// nearly one, and whatever lies behind a link stay. The backup of a folder
// never takes such a file.
TEST_F(ReplacedFileTest, ClearingLeftoversTakesOnlyOurOwnCopies)
{
    const QStringList leftovers {QStringLiteral(".a.dwx.0123abcd.part"), QStringLiteral("sub/.b.fdb.89abcdef.part"),
                                 QStringLiteral("sub/deeper/.c.0000ffff.part")};
    const QStringList others {QStringLiteral("a.dwx"), QStringLiteral(".a.dwx.part"), QStringLiteral(".a.dwx.0123ABCD.part"),
                              QStringLiteral(".a.dwx.0123abc.part"), QStringLiteral(".a.dwx.0123abcde.part"),
                              QStringLiteral("a.dwx.0123abcd.part"), QStringLiteral(".a.dwx.0123abcd.part.old"),
                              QStringLiteral("..0123abcd.part"), QStringLiteral("sub/deeper/c"),
                              QStringLiteral(".d.0123abcd.part/x")};
    for (const QString &name : leftovers + others)
        Write(QStringLiteral("dst/") + name, name.toUtf8());
    const QString outside = Write(QStringLiteral("outside/.f.0123abcd.part"), "outside");
    ASSERT_TRUE(QFile::link(outside, Path(QStringLiteral("dst/.e.0123abcd.part"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("dst/sub/linked"))));
    const QStringList before = Tree(QStringLiteral("dst"));

    op_.ClearCutCopies(Path(QStringLiteral("dst")));
    QStringList expected = before;
    for (const QString &name : leftovers)
        EXPECT_EQ(expected.removeAll(name), 1) << name.toStdString();
    EXPECT_EQ(Tree(QStringLiteral("dst")), expected);
    EXPECT_EQ(Read(QStringLiteral("outside/.f.0123abcd.part")), "outside");

    Write(QStringLiteral("dst/.g.dwx.01234567.part"), "killed while written");
    ASSERT_TRUE(op_.CompressFolder(Path(QStringLiteral("backup.7z")), Path(QStringLiteral("dst")), nullptr));
    const QStringList archived = ArchivePaths(Path(QStringLiteral("backup.7z")));
    EXPECT_FALSE(archived.contains(QStringLiteral(".g.dwx.01234567.part"))) << archived.join(u' ').toStdString();
    EXPECT_TRUE(archived.contains(QStringLiteral(".a.dwx.0123ABCD.part"))) << archived.join(u' ').toStdString();
}

} // namespace
} // namespace installtest
