#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"
#include "platform/folder_sync.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>

using platform::ConfinedFolder;
using platform::FolderSyncBatch;
using platform::WriteConfined;
using testsupport::TestEnvironment;

namespace {

class FolderSyncTest : public ::testing::Test {
protected:
    FolderSyncTest()
    {
        QDir().mkpath(Base(QStringLiteral("a/c")));
        QDir().mkpath(Base(QStringLiteral("share/dodatki")));
        QFile::link(QStringLiteral("share/dodatki"), Base(QStringLiteral("dodatki")));
    }
    QString Base(const QString &name = {}) const
    {
        return env_.FilePath(QStringLiteral("base")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    bool Write(const ConfinedFolder &folder, const char *name) const
    {
        return WriteConfined(folder, Base(QLatin1String(name)), name);
    }

    TestEnvironment env_;
};

TEST_F(FolderSyncTest, WithoutABatchEachSaveSyncsItsFolder)
{
    const ConfinedFolder folder(Base());
    const int before = FolderSyncBatch::SyncsDone();
    for (const char *name : {"a/1", "a/2", "a/3"})
        ASSERT_TRUE(Write(folder, name));
    EXPECT_EQ(FolderSyncBatch::SyncsDone() - before, 3);
}

// An installation of many files into few folders pays one sync per folder,
// at its end; a folder reached under two names is one folder.
TEST_F(FolderSyncTest, ABatchSyncsEachFolderOnceAtItsEnd)
{
    const int before = FolderSyncBatch::SyncsDone();
    {
        FolderSyncBatch batch;
        for (const char *name : {"a/1", "a/2", "a/c/3", "a/4", "top", "share/dodatki/5", "dodatki/6"})
            ASSERT_TRUE(Write(ConfinedFolder(Base()), name));
        {
            FolderSyncBatch inner; // the outer batch stays the one
            ASSERT_TRUE(Write(ConfinedFolder(Base()), "a/c/7"));
        }
        EXPECT_EQ(FolderSyncBatch::SyncsDone(), before);
        EXPECT_TRUE(batch.Sync()) << batch.Error().toStdString();
        EXPECT_EQ(FolderSyncBatch::SyncsDone() - before, 4); // a, a/c, the base, share/dodatki
        ASSERT_TRUE(Write(ConfinedFolder(Base()), "a/8"));
    }
    EXPECT_EQ(FolderSyncBatch::SyncsDone() - before, 5);
    EXPECT_EQ(testsupport::ReadFile(Base(QStringLiteral("share/dodatki/6"))), "dodatki/6");
}

// A failed sync names the folders whose new names may be lost, under any
// of their names, and no other; without a batch the save itself fails.
TEST_F(FolderSyncTest, AFailedSyncNamesItsFoldersAndFailsASaveWithoutABatch)
{
    ASSERT_TRUE(Write(ConfinedFolder(Base()), "top"));
    platform::FolderSyncBatch::FailSyncsForTests(EIO);
    const auto syncsBack = qScopeGuard([] { platform::FolderSyncBatch::FailSyncsForTests(0); });
    QString error;
    EXPECT_FALSE(WriteConfined(ConfinedFolder(Base()), Base(QStringLiteral("a/alone")), "alone", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Input/output error"))) << error.toStdString();

    FolderSyncBatch batch;
    for (const char *name : {"a/1", "a/c/2", "dodatki/3"})
        ASSERT_TRUE(Write(ConfinedFolder(Base()), name));
    EXPECT_FALSE(batch.FailedFolderOf(Base(QStringLiteral("a/1"))));
    EXPECT_FALSE(batch.Sync());
    EXPECT_EQ(batch.Error(), QStringLiteral("cannot sync a folder: Input/output error"));
    for (const char *name : {"a/1", "a/c/2", "dodatki/3", "share/dodatki/3"})
        EXPECT_TRUE(batch.FailedFolderOf(Base(QLatin1String(name)))) << name;
    EXPECT_FALSE(batch.FailedFolderOf(Base(QStringLiteral("top"))));
}

} // namespace
