#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"
#include "tests/support/confined_changes.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_environment.h"
#include "tests/support/warning_catcher.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::ConfinedFolder;
using platform::ConfinedSaveFile;
using testsupport::TestEnvironment;

namespace {

class ConfinedSaveFileTest : public ::testing::Test {
protected:
    ConfinedSaveFileTest() : oldMask_(::umask(022)) { QDir().mkpath(Base()); }
    ~ConfinedSaveFileTest() override { ::umask(oldMask_); }

    QString Base(const QString &name = {}) const
    {
        return env_.FilePath(QStringLiteral("base")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    static struct stat Status(const QString &path)
    {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status;
    }
    QStringList Entries() const
    {
        return QDir(Base()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    TestEnvironment env_;
    const mode_t oldMask_;
};

// An update of a program file keeps what its mode lets others do, and any
// file's new bytes are its writer's alone while they are written; the
// server's bytes never take the privilege of a set-user or set-group program,
// and a line in the log says so.
TEST_F(ConfinedSaveFileTest, AReplacedFileKeepsItsModeButNoPrivilegeAndANewOneTakesTheUmasks)
{
    const ConfinedFolder folder(Base());
    const struct {
        const char *name;
        mode_t before; // 0: no file there
        mode_t after;
    } cases[] = {
        {"program", 0740, 0740},
        {"private.ini", 0600, 0600},
        {"setuid", 04750, 0750},
        {"setgid", 02770, 0770},
        {"both", 06755, 0755},
        {"new.dll", 0, 0644},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Base(QLatin1String(c.name));
        if (c.before != 0) {
            testsupport::WriteFile(path, "old");
            ASSERT_TRUE(testsupport::SetMode(path, c.before));
        }
        const testsupport::WarningCatcher log;
        ConfinedSaveFile file(folder, path);
        ASSERT_TRUE(file.Open()) << file.Error().toStdString();
        // Nobody else may open the new bytes before they are complete.
        EXPECT_EQ(Status(file.TemporaryPath()).st_mode & 07777, 0600u);
        ASSERT_TRUE(file.Write("new"));
        ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
        EXPECT_EQ(testsupport::ReadFile(path), "new");
        EXPECT_EQ(Status(path).st_mode & 07777, c.after);
        const QStringList dropped = log.Lines().filter(QStringLiteral("set-user or set-group"));
        if ((c.before & 06000) != 0) {
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_TRUE(dropped.front().contains(path));
            EXPECT_TRUE(dropped.front().endsWith(QStringLiteral("mode %1 becomes %2")
                                                     .arg(c.before, 4, 8, QLatin1Char('0'))
                                                     .arg(c.after, 4, 8, QLatin1Char('0'))))
                << dropped.front().toStdString();
        } else {
            EXPECT_TRUE(dropped.isEmpty());
        }
        ASSERT_TRUE(platform::WriteConfined(folder, path, "newer"));
        EXPECT_EQ(Status(path).st_mode & 07777, c.after);
    }
}

// A downloaded program is given its run bit before the commit; the commit
// keeps it, whatever mode the file it replaces had.
TEST_F(ConfinedSaveFileTest, AModeTheWriterGivesBeforeTheCommitStays)
{
    const QString path = Base(QStringLiteral("setup.exe"));
    testsupport::WriteFile(path, "old");
    ASSERT_TRUE(testsupport::SetMode(path, 0640));
    const ConfinedFolder folder(Base());
    ConfinedSaveFile file(folder, path);
    ASSERT_TRUE(file.Open()) << file.Error().toStdString();
    ASSERT_TRUE(file.Write("new"));
    ASSERT_EQ(::fchmod(file.Device().handle(), 0740), 0);
    ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
    EXPECT_EQ(Status(path).st_mode & 07777, 0740u);
}

TEST_F(ConfinedSaveFileTest, AReplacedFileKeepsItsOwnerWhereTheProcessMayGiveItAway)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another user";
    const QString path = Base(QStringLiteral("owned"));
    testsupport::WriteFile(path, "old");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4242, 4343), 0);
    ASSERT_TRUE(platform::WriteConfined(ConfinedFolder(Base()), path, "new"));
    EXPECT_EQ(Status(path).st_uid, 4242u);
    EXPECT_EQ(Status(path).st_gid, 4343u);
}

// The hidden file's name would pass NAME_MAX for names of 241 bytes and more.
TEST_F(ConfinedSaveFileTest, NamesUpToTheLongestTheFileSystemTakesAreSaved)
{
    const ConfinedFolder folder(Base());
    const QString twoByte(127, QChar(0x017C)); // "ż", two bytes each
    const QString names[] = {
        QString(240, QLatin1Char('a')),
        QString(241, QLatin1Char('b')),
        QString(255, QLatin1Char('c')),
        twoByte + QLatin1Char('d'),
        twoByte + QLatin1Char('e'),
        // The cut falls inside a character of two UTF-16 units, which stays whole.
        QString(230, QLatin1Char('g')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(21, QLatin1Char('h')),
    };
    QStringList stems;
    for (const QString &name : names) {
        SCOPED_TRACE(name.size());
        EXPECT_LE(QFile::encodeName(ConfinedSaveFile::TemporaryName(name)).size(), NAME_MAX);
        const QString stem = ConfinedSaveFile::TemporaryStem(name);
        EXPECT_EQ(stem == name, QFile::encodeName(name).size() <= 240);
        EXPECT_EQ(stem, ConfinedSaveFile::TemporaryStem(name));
        EXPECT_EQ(QFile::decodeName(QFile::encodeName(stem)), stem);
        stems.append(stem);
        QString error;
        EXPECT_TRUE(platform::WriteConfined(folder, Base(name), name.toUtf8(), &error)) << error.toStdString();
        EXPECT_EQ(testsupport::ReadFile(Base(name)), name.toUtf8());
    }
    stems.removeDuplicates();
    EXPECT_EQ(stems.size(), std::size(names));
    EXPECT_EQ(Entries().size(), std::size(names));
}

// A short write sets no error of QFile's own; the system's words say why.
TEST_F(ConfinedSaveFileTest, AFullDiskIsNamedAndLeavesTheTargetAsItWas)
{
    testsupport::ExpectOnSmallDisk(
        Base(), 65536,
        [this] {
            testsupport::WriteFile(Base(QStringLiteral("kept.dat")), "old");
            QString error;
            const bool saved = platform::WriteConfined(ConfinedFolder(Base()), Base(QStringLiteral("kept.dat")),
                                                       QByteArray(1 << 20, 'x'), &error);
            const bool kept = testsupport::ReadFile(Base(QStringLiteral("kept.dat"))) == "old"
                           && Entries() == QStringList {QStringLiteral("kept.dat")};
            testsupport::EndChild(!saved && kept, error);
        },
        "cannot write '.*kept.dat': No space left on device");
}

} // namespace
