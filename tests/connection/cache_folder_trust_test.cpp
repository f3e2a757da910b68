// The updater's own folders under attack by a user who can write the cache
// (TEMP or TEMP/TFILES, left loose or handed to that user) but not the
// product folder, while the updater runs as root: a loose folder is set
// aside at the start and made afresh, and the logs and cached replies are
// never read or written through a link planted in the cache.
#include "connection/reply_cache.h"
#include "connection/server_reply.h"
#include "platform/cache_folders.h"
#include "platform/confined_folder.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace conntest {
namespace {

// The user "nobody", the attacker of these tests.
constexpr uid_t kOtherUser = 65534;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

class CacheFolderTrustTest : public RuvDMFixture {
protected:
    void SetUp() override
    {
        RuvDMFixture::SetUp();
        program_ = dm_->ProgramFolder();
        cache_ = dm_->CacheFolder;
    }
    // The run ends, so that it holds nothing while the folders are changed.
    void EndRun()
    {
        dm_->DataModuleDestroy();
        dm_.reset();
    }
    void StartRun()
    {
        dm_ = std::make_unique<TRuvDM>(FixtureSetup());
        dm_->DataModuleCreate();
    }
    QString Program() const { return program_; }
    QString Temp() const { return Program() + QStringLiteral("TEMP"); }
    QString Cache() const { return cache_; }
    QString Outside() const { return env_.FilePath(QStringLiteral("outside")); }
    QString Secret() const { return Outside() + QStringLiteral("/secret"); }
    // A folder outside the product with a file only its owner may read.
    void PlantOutside()
    {
        testsupport::Remove(Outside());
        WriteFile(Secret(), "root's secret");
        ASSERT_TRUE(testsupport::SetMode(Secret(), 0600));
    }
    // What the attacker leaves in the cache: the run's logs and cached
    // replies as links to the secret, and a file list of its own.
    void PlantInCache(const QString &cache)
    {
        for (const char *name : {"RuvLog.txt", "RuvCheckLog.txt", "log2", "log3"}) {
            const QString link = cache + QLatin1Char('/') + QLatin1String(name);
            testsupport::Remove(link);
            ASSERT_EQ(::symlink(Native(Secret()).constData(), Native(link).constData()), 0) << name;
        }
        WriteFile(cache + QStringLiteral("/log1"), "[info]\r\nFileCount=1\r\n[File0]\r\nName=ferrinadd.dll\r\n");
    }
    // What a run does in its cache: read the replies, keep the logs, save a reply.
    void UseTheCache()
    {
        EXPECT_TRUE(LoadCachedReply(dm_->GetBaseListCachePath()).isEmpty());
        EXPECT_TRUE(LoadCachedReply(dm_->GetIndexCachePath()).isEmpty());
        dm_->Log(QStringLiteral("a line of the run"));
        dm_->SaveLog();
        dm_->OpenProductCheckLog();
        dm_->LogProductCheck(QStringLiteral("a line of the product check"));
        SaveCachedReply(*dm_, dm_->GetFileListCachePath(), "[info]\r\nFileCount=0\r\n");
    }
    QStringList SaidAside() const { return dm_->ProgramLogLines().filter(QStringLiteral("set aside")); }

    QString program_;
    QString cache_;
};

// A cache folder that someone who cannot write the product could write, or
// that another user owns, or that stands as a link, is set aside at the start
// (what it held stays there, unused) and made afresh, as private as the
// product; nothing the attacker planted in it is read or written through.
TEST_F(CacheFolderTrustTest, ALooseCacheFolderIsSetAsideAndMadeAfresh)
{
    enum class Plant { Mode, Owner, Group, Link };
    const struct {
        const char *what;
        const char *folder; // below the program folder
        Plant plant;
        mode_t mode;
    } cases[] = {
        {"TEMP/TFILES writable by everyone", "TEMP/TFILES", Plant::Mode, 0777},
        {"TEMP writable by everyone", "TEMP", Plant::Mode, 0777},
        {"TEMP/TFILES owned by another user", "TEMP/TFILES", Plant::Owner, 0755},
        {"TEMP/TFILES writable by a group that cannot write the product", "TEMP/TFILES", Plant::Group, 0770},
        {"a folder below TEMP/TFILES writable by everyone", "TEMP/TFILES/Bazy", Plant::Mode, 0777},
        {"TEMP/TFILES a link to a folder outside", "TEMP/TFILES", Plant::Link, 0777},
        {"TEMP a link to a folder outside", "TEMP", Plant::Link, 0777},
    };
    EndRun();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (::geteuid() != 0 && c.plant != Plant::Mode && c.plant != Plant::Link)
            continue; // only root gives a folder away
        PlantOutside();
        const QString folder = Program() + QString::fromLatin1(c.folder);
        const QString attackers = Outside() + QStringLiteral("/attackers");
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.plant == Plant::Link) {
            ASSERT_TRUE(testsupport::Move(folder, attackers));
            ASSERT_TRUE(testsupport::SetMode(attackers, c.mode));
            ASSERT_EQ(::symlink(Native(attackers).constData(), Native(folder).constData()), 0);
        } else {
            ASSERT_TRUE(testsupport::SetMode(folder, c.mode));
        }
        if (c.plant == Plant::Owner) {
            ASSERT_EQ(::lchown(Native(folder).constData(), kOtherUser, kOtherUser), 0);
        }
        if (c.plant == Plant::Group) {
            ASSERT_EQ(::lchown(Native(folder).constData(), uid_t(-1), kOtherUser), 0);
        }
        ASSERT_TRUE(QDir().mkpath(Cache()));
        PlantInCache(Cache());
        WriteFile(folder + QStringLiteral("/planted.txt"), "planted");
        const QString outsideBefore = testsupport::FolderSnapshot(Outside());

        StartRun();
        // Set aside with the cache, the attacker's file list is gone.
        const bool cacheAside = folder == Temp() || folder == Cache();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/planted.txt")));
        EXPECT_NE(QFileInfo::exists(Cache() + QStringLiteral("/log1")), cacheAside);
        UseTheCache();

        for (const QString &checked : {Temp(), Cache(), folder}) {
            const struct stat status = testsupport::StatusOf(checked);
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << checked.toStdString();
            EXPECT_EQ(status.st_uid, ::geteuid()) << checked.toStdString();
            EXPECT_EQ(status.st_mode & 022, 0u) << checked.toStdString();
        }
        EXPECT_EQ(ReadFile(Secret()), "root's secret");
        EXPECT_EQ(testsupport::FolderSnapshot(Outside()), outsideBefore);
        ASSERT_EQ(SaidAside().size(), 1) << dm_->ProgramLogLines().join(u'\n').toStdString();
        EXPECT_TRUE(SaidAside().front().contains(folder)) << SaidAside().front().toStdString();
        // What the folder held is kept under the new name, untouched.
        const QStringList aside = QDir(QFileInfo(folder).path())
                                      .entryList({QFileInfo(folder).fileName() + QStringLiteral(".set-aside-*")},
                                                 QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(SaidAside().front().contains(aside.front()));
        EXPECT_EQ(ReadFile(QFileInfo(folder).path() + QLatin1Char('/') + aside.front() + QStringLiteral("/planted.txt")),
                  "planted");
        // The logs went into the fresh folder, for nobody the product
        // folder's group does not hold.
        const struct stat log = testsupport::StatusOf(Cache() + QStringLiteral("/RuvLog.txt"));
        EXPECT_TRUE(S_ISREG(log.st_mode));
        if (cacheAside) {
            EXPECT_EQ(log.st_mode & 027, 0u);
        }

        // The next run finds its folders as it left them and sets nothing aside.
        Recreate(FixtureSetup());
        EXPECT_TRUE(SaidAside().isEmpty()) << SaidAside().join(u'\n').toStdString();
        EXPECT_EQ(LoadCachedReply(dm_->GetFileListCachePath()), QByteArray("[info]\r\nFileCount=0\r\n"));

        EndRun();
        testsupport::Remove(Temp());
        for (const QString &entry : QDir(Program()).entryList({QStringLiteral("TEMP.set-aside-*")}, QDir::AllEntries | QDir::System))
            testsupport::Remove(Program() + entry);
    }
    StartRun();
}

// A cache as private as the product is used as it is: what it holds stays.
// A folder of the product's own group that the group may write is no
// stranger's either, where the group may write the product too.
TEST_F(CacheFolderTrustTest, APrivateCacheIsKept)
{
    WriteFile(Cache() + QStringLiteral("/Bazy/kept.fdb"), "kept");
    ASSERT_TRUE(testsupport::SetMode(Program(), 0775));
    ASSERT_TRUE(testsupport::SetMode(Cache(), 0770));
    Recreate(FixtureSetup());
    EXPECT_TRUE(SaidAside().isEmpty()) << SaidAside().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(Cache() + QStringLiteral("/Bazy/kept.fdb")), "kept");
    EXPECT_EQ(testsupport::StatusOf(Cache()).st_mode & 07777, 0770u);
}

// The second line of defence, where the cache's own folder is sound (or
// writable by a group that may write the product as well): the logs and
// cached replies are never read or written through a link planted in it,
// and a cached reply is no more open than its folder.
TEST_F(CacheFolderTrustTest, LinksPlantedInTheCacheAreNeitherReadNorWrittenThrough)
{
    PlantOutside();
    PlantInCache(Cache());
    const QString outsideBefore = testsupport::FolderSnapshot(Outside());
    UseTheCache();
    EXPECT_EQ(ReadFile(Secret()), "root's secret");
    EXPECT_EQ(testsupport::FolderSnapshot(Outside()), outsideBefore);
    EXPECT_TRUE(S_ISREG(testsupport::StatusOf(Cache() + QStringLiteral("/RuvLog.txt")).st_mode));
    EXPECT_NE(ReadFile(Cache() + QStringLiteral("/RuvLog.txt")), "root's secret");
    const struct stat reply = testsupport::StatusOf(dm_->GetFileListCachePath());
    EXPECT_TRUE(S_ISREG(reply.st_mode));
    EXPECT_EQ(reply.st_mode & 027, 0u);
}

// Someone who may write TEMP (a group that may write the product too) puts
// a link in place of TEMP/TFILES once the run has begun: the cache is never
// entered through it, and nothing lands outside.
TEST_F(CacheFolderTrustTest, ACacheFolderSwappedForALinkIsNotEntered)
{
    PlantOutside();
    const QString attackers = Outside() + QStringLiteral("/attackers");
    ASSERT_TRUE(QDir().mkpath(attackers));
    ASSERT_TRUE(testsupport::Move(Cache(), Program() + QStringLiteral("moved")));
    ASSERT_EQ(::symlink(Native(attackers).constData(), Native(Cache()).constData()), 0);
    const QString outsideBefore = testsupport::FolderSnapshot(Outside());
    dm_->Log(QStringLiteral("a line of the run"));
    dm_->SaveLog();
    SaveCachedReply(*dm_, dm_->GetIndexCachePath(), "[index]\r\nx=1\r\n");
    const platform::ConfinedFolder cache(Cache());
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_EQ(testsupport::FolderSnapshot(Outside()), outsideBefore);
}

} // namespace
} // namespace conntest
