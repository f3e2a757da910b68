#include "connection/reply_cache.h"
#include "platform/dos_datetime.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"
#include "tests/products/update_check_fixture.h"
#include "tests/support/confined_changes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace prodtest {
namespace {

QByteArray Entry(int number, const QString &keys)
{
    return QStringLiteral("[File%1]\r\n%2").arg(number).arg(keys).toLatin1();
}

QStringList Names(const TRFilesVector &files)
{
    QStringList names;
    for (const TRemoteFile &file : files)
        names.append(file.Name);
    return names;
}

class FileUpdateCheckTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        ServeList(QStringLiteral("list.php"), "[info]\r\nFileCount=0\r\n");
        product_ = std::make_unique<TZorvFerrin>(ProductFolder());
    }

    // The product's section names its list at `address`, relative to the
    // server; the index is read again.
    void ServeList(const QString &address, const QByteArray &list)
    {
        dm_->IndexReply.reset();
        testsupport::Remove(dm_->GetIndexCachePath());
        ServeIndex(QStringLiteral("[zorvferrin]\r\nFileListURL=%1\r\nURL=%2\r\n")
                       .arg(Url(address.toLatin1().constData()), Url("files/")));
        ServeText("/list.php", list);
    }

    QString CachePath() const { return dm_->GetFileListCachePath(); }

    std::unique_ptr<TAplikacja> product_;
};

TEST_F(FileUpdateCheckTest, ListAddressCarriesTheProductLanguage)
{
    const struct {
        const char *address;
        const char *language;
        const char *query;
    } cases[] = {
        {"list.php", "lang3", "lang=3"},
        {"list.php?q=zorvferrin", "lang3", "q=zorvferrin&lang=3"},
        {"list.php", "lang12", "lang=12"},
        {"list.php", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address + std::string(" ") + c.language);
        ServeList(QString::fromLatin1(c.address), "[info]\r\nFileCount=0\r\n");
        testsupport::Remove(CachePath());
        server_.ClearRequests();
        TZorvFerrin product(ProductFolder());
        product.Language = QString::fromLatin1(c.language);
        EXPECT_FALSE(product.CheckForUpdates());
        const auto requests = server_.RequestsTo("/list.php");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query, c.query);
    }
}

// With the server out of reach the index names no list: nothing more is
// asked, and no dialog names an address made of the language alone.
TEST_F(FileUpdateCheckTest, AnIndexThatNeverCameAsksForNoList)
{
    dm_->IndexReply.reset();
    testsupport::Remove(dm_->GetIndexCachePath());
    server_.Stop();
    TZorvFerrin product(ProductFolder());
    product.Language = QStringLiteral("lang1");

    EXPECT_FALSE(product.CheckForUpdates());
    EXPECT_TRUE(dialogTexts_.isEmpty()) << dialogTexts_.join(u'\n').toStdString();
    EXPECT_EQ(ProgramLog().filter(QStringLiteral("the index names no list for 'zorvferrin'")).size(), 1);
    EXPECT_TRUE(ProgramLog().filter(QStringLiteral("lang=")).isEmpty());
}

// Which listed files are newer than the product's copies. The server's files
// are all of 2014-03-05 12:00.
TEST_F(FileUpdateCheckTest, SelectsTheFilesNewerThanTheLocalCopies)
{
    const struct {
        const char *name;
        const char *keys;          // besides Name and Time
        const char *local;         // the product's copy, "" for none
        const char *localTime;
        bool selected;
    } cases[] = {
        {"same_day.dll", "", "same_day.dll", "2014-03-05 10:00:00", false},
        {"day_before.dll", "", "day_before.dll", "2014-03-04 23:00:00", true},
        {"newer.dll", "", "newer.dll", "2014-03-06 08:00:00", false},
        {"missing.dll", "", "", "", true},
        {"must_exist.dll", "MustExist=1\r\n", "", "", false},
        {"present_must_exist.dll", "MustExist=1\r\n", "present_must_exist.dll", "2014-03-01 08:00:00", true},
        {"lower.dll", "Dir=system\r\n", "system/lower.dll", "2014-03-06 08:00:00", false},
        {"lower_missing.dll", "Dir=system\r\n", "", "", true},
        {"package.msi", "RunFile=1\r\n", "", "", true},
        {"installed.msi", "RunFile=1\r\n", "installed.msi", "2014-03-01 08:00:00", false},
        {"SUB.dll", "Dir=Sub\r\n", "sub/sub.dll", "2014-03-06 08:00:00", false},
    };
    QByteArray list = QStringLiteral("[info]\r\nFileCount=%1\r\n").arg(std::size(cases)).toLatin1();
    QStringList expected;
    int number = 0;
    for (const auto &c : cases) {
        const int n = number++;
        list += Entry(n, QStringLiteral("Name=%1\r\nTime=2014-03-05 12:00:00\r\nRemoteName=r%2\r\n%3")
                                    .arg(QLatin1String(c.name))
                                    .arg(n)
                                    .arg(QLatin1String(c.keys)));
        if (*c.local)
            WriteLocal(QString::fromLatin1(c.local), At(c.localTime));
        if (c.selected)
            expected.append(QString::fromLatin1(c.name));
    }
    ServeList(QStringLiteral("list.php"), list);

    EXPECT_TRUE(product_->CheckForUpdates());
    EXPECT_EQ(Names(product_->FilesToUpdate), expected);
    EXPECT_TRUE(product_->IsChecked());
    const TRemoteFile &first = product_->FilesToUpdate.front();
    EXPECT_EQ(first.URL, Url("files/r1"));
    EXPECT_EQ(first.Time, int32_t(platform::DateTimeToFileDate(At("2014-03-05 12:00:00"))));
}

// Every field of an entry reaches the record; values that are no number
// count as 0.
TEST_F(FileUpdateCheckTest, EntryFieldsReachTheRecord)
{
    ServeList(QStringLiteral("list.php"),
              "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral(
                  "Dir=bin\r\nName=a.dll\r\nRemoteName=x/a.gz\r\nTime=later\r\nSize=-2\r\nOriginalSize=7\r\nID=9\r\n"
                  "MD5=0123456789abcdef0123456789ABCDEF\r\nRemoteSize=5x\r\nRunFile=0\r\nPackage=p\r\n"
                  "Invisible=2\r\nMustExist=0\r\nIniName=a.ini\r\nUpdated=4\r\n")));
    EXPECT_TRUE(product_->CheckForUpdates());
    ASSERT_EQ(product_->FilesToUpdate.size(), 1u);
    const TRemoteFile &file = product_->FilesToUpdate[0];
    EXPECT_EQ(file.Dir, QStringLiteral("bin"));
    EXPECT_FALSE(file.SystemFolder);
    EXPECT_EQ(file.URL, Url("files/x/a.gz"));
    EXPECT_EQ(file.Time, 0);
    EXPECT_EQ(file.Size, -2);
    EXPECT_EQ(file.OriginalSize, 7);
    EXPECT_EQ(file.ID, 9);
    EXPECT_EQ(file.MD5, QStringLiteral("0123456789abcdef0123456789ABCDEF"));
    EXPECT_EQ(file.RemoteSize, 0);
    EXPECT_FALSE(file.RunFile);
    EXPECT_EQ(file.Package, QStringLiteral("p"));
    EXPECT_TRUE(file.Invisible);
    EXPECT_EQ(file.IniName, QStringLiteral("a.ini"));
    EXPECT_EQ(file.Updated, 4);
}

// "System" (exactly so) sends a file to the system folder; it is wanted only
// when it is missing there.
TEST_F(FileUpdateCheckTest, SystemFilesOnlyWhenMissingFromTheSystemFolder)
{
    std::set<QString> asked;
    dm_->Hooks().systemFileMissing = [&asked](const TRemoteFile &file) {
        asked.insert(file.Name);
        return file.Name == QLatin1String("gone.dll");
    };
    ServeList(QStringLiteral("list.php"),
              "[info]\r\nFileCount=3\r\n" + Entry(0, QStringLiteral("Dir=System\r\nName=gone.dll\r\n"))
                  + Entry(1, QStringLiteral("Dir=System\r\nName=there.dll\r\n"))
                  + Entry(2, QStringLiteral("Dir=SYSTEM\r\nName=plain.dll\r\n")));
    EXPECT_TRUE(product_->CheckForUpdates());
    EXPECT_EQ(Names(product_->FilesToUpdate), QStringList({QStringLiteral("gone.dll"), QStringLiteral("plain.dll")}));
    EXPECT_TRUE(product_->FilesToUpdate[0].SystemFolder);
    EXPECT_TRUE(product_->FilesToUpdate[0].Dir.isEmpty());
    EXPECT_EQ(product_->FilesToUpdate[1].Dir, QStringLiteral("SYSTEM"));
    EXPECT_EQ(asked, std::set<QString>({QStringLiteral("gone.dll"), QStringLiteral("there.dll")}));
}

// The count says how many numbers to try; a number without a section is
// passed over, and sections beyond the count or not named by a plain number
// are not read.
TEST_F(FileUpdateCheckTest, MissingSectionsArePassedOver)
{
    ServeList(QStringLiteral("list.php"),
              "[info]\r\nFileCount=3\r\n" + Entry(0, QStringLiteral("Name=a.dll\r\n"))
                  + Entry(2, QStringLiteral("Name=c.dll\r\n")) + Entry(3, QStringLiteral("Name=d.dll\r\n"))
                  + "[File01]\r\nName=e.dll\r\n[file1x]\r\nName=f.dll\r\n");
    EXPECT_TRUE(product_->CheckForUpdates());
    EXPECT_EQ(Names(product_->FilesToUpdate), QStringList({QStringLiteral("a.dll"), QStringLiteral("c.dll")}));
}

TEST_F(FileUpdateCheckTest, UnsafeEntriesAreRefusedWithALogLine)
{
    ServeList(QStringLiteral("list.php"),
              "[info]\r\nFileCount=4\r\n" + Entry(0, QStringLiteral("Name=../up.dll\r\n"))
                  + Entry(1, QStringLiteral("Dir=..\\..\\x\r\nName=a.dll\r\n"))
                  + Entry(2, QStringLiteral("Name=b.fdb\r\nIniName=../b.ini\r\n"))
                  + Entry(3, QStringLiteral("Name=ok.dll\r\n")));
    EXPECT_TRUE(product_->CheckForUpdates());
    EXPECT_EQ(Names(product_->FilesToUpdate), QStringList({QStringLiteral("ok.dll")}));
    const QString log = ProgramLog().join(u'\n');
    for (const char *name : {"../up.dll", "a.dll", "b.fdb"})
        EXPECT_TRUE(log.contains(QStringLiteral("refused entry '%1'").arg(QLatin1String(name)))) << name;
}

// With the server's SkipFiles setting the check asks nothing and keeps
// nothing, and a later check with the setting off runs in full.
TEST_F(FileUpdateCheckTest, SkipFilesAsksNothing)
{
    bool skip = true;
    dm_->Hooks().skipFiles = [&skip] { return skip; };
    ServeList(QStringLiteral("list.php"), "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=a.dll\r\n")));
    dm_->IndexReply = std::make_unique<TMyIniFile>();
    dm_->IndexReply->LoadFromBytes("[zorvferrin]\r\nFileListURL=x\r\n");

    EXPECT_FALSE(product_->CheckForUpdates());
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_FALSE(QFile::exists(CachePath()));
    ASSERT_TRUE(dm_->IndexReply);
    EXPECT_EQ(dm_->IndexReply->SectionCount(), 0);
    EXPECT_FALSE(product_->IsChecked());

    skip = false;
    dm_->IndexReply.reset();
    EXPECT_TRUE(product_->CheckForUpdates());
    EXPECT_EQ(RequestsTo("/list.php"), 1u);
}

// A second check answers from the first; the same product built again in
// the next run reads the list from the cache and finds the same files.
TEST_F(FileUpdateCheckTest, SecondCheckAsksNothingAndFindsTheSame)
{
    ServeList(QStringLiteral("list.php"), "[info]\r\nFileCount=2\r\n" + Entry(0, QStringLiteral("Name=a.dll\r\n"))
                                              + Entry(1, QStringLiteral("Name=b.dll\r\n")));
    EXPECT_TRUE(product_->CheckForUpdates());
    const QStringList first = Names(product_->FilesToUpdate);
    EXPECT_TRUE(product_->CheckForUpdates());
    EXPECT_EQ(Names(product_->FilesToUpdate), first);
    EXPECT_EQ(RequestsTo("/list.php"), 1u);

    Restart();
    RuvDM = dm_.get();
    TZorvFerrin next(ProductFolder());
    EXPECT_TRUE(next.CheckForUpdates());
    EXPECT_EQ(Names(next.FilesToUpdate), first);
    EXPECT_EQ(RequestsTo("/list.php"), 1u);
}

// The cache holds the list scrambled; a plain copy reads as well, and a copy
// that is no list any more is replaced by the server's.
TEST_F(FileUpdateCheckTest, CachedListPlainScrambledOrDamaged)
{
    const QByteArray served = "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=served.dll\r\n"));
    const QByteArray cached = "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=cached.dll\r\n"));
    QByteArray scrambled = cached;
    ReplyCache::Scramble(scrambled);
    const struct {
        const char *name;
        QByteArray stored;
        const char *found;
        size_t requests;
    } cases[] = {
        {"plain", cached, "cached.dll", 0},
        {"scrambled", scrambled, "cached.dll", 0},
        {"damaged", QByteArray("\x7f\x02garbage", 9), "served.dll", 1},
        {"cut short", scrambled.left(3), "served.dll", 1},
        {"empty", QByteArray(), "served.dll", 1},
    };
    ServeList(QStringLiteral("list.php"), served);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(CachePath(), c.stored);
        server_.ClearRequests();
        TZorvFerrin product(ProductFolder());
        EXPECT_TRUE(product.CheckForUpdates());
        EXPECT_EQ(Names(product.FilesToUpdate), QStringList(QString::fromLatin1(c.found)));
        EXPECT_EQ(RequestsTo("/list.php"), c.requests);
        QByteArray stored = ReadFile(CachePath());
        ReplyCache::Scramble(stored);
        EXPECT_EQ(stored, c.requests ? served : cached);
    }
}

// A list without its info section counts no files, and it is a list: the
// cached copy is kept and the server is not asked in the next run either.
TEST_F(FileUpdateCheckTest, CachedListWithoutInfoIsKept)
{
    ServeList(QStringLiteral("list.php"), "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=served.dll\r\n")));
    const QByteArray cached = Entry(0, QStringLiteral("Name=cached.dll\r\n"));
    WriteFile(CachePath(), cached);
    for (int run = 0; run < 2; ++run) {
        TZorvFerrin product(ProductFolder());
        EXPECT_FALSE(product.CheckForUpdates());
        EXPECT_TRUE(product.FilesToUpdate.empty());
        EXPECT_EQ(RequestsTo("/list.php"), 0u);
        QByteArray stored = ReadFile(CachePath());
        ReplyCache::Scramble(stored);
        EXPECT_EQ(stored, cached);
    }
}

// A list the server does not give leaves nothing to update and an empty
// cache copy, so the next run asks again.
TEST_F(FileUpdateCheckTest, FailedFetchFindsNothingAndIsAskedAgain)
{
    server_.Serve("/list.php", testserver::Reply::Error(404));
    EXPECT_FALSE(product_->CheckForUpdates());
    EXPECT_TRUE(product_->IsChecked());
    EXPECT_TRUE(QFile::exists(CachePath()));
    EXPECT_TRUE(ReadFile(CachePath()).isEmpty());

    ServeList(QStringLiteral("list.php"), "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=a.dll\r\n")));
    TZorvFerrin next(ProductFolder());
    EXPECT_TRUE(next.CheckForUpdates());
}

// The third generation's checks are the file list alone.
TEST_F(FileUpdateCheckTest, ThirdGenerationChecksTheFileList)
{
    ServeIndex(QStringLiteral("[zorvlumiopro3]\r\nFileListURL=%1\r\n[zorvlumio3]\r\nFileListURL=%1\r\n")
                   .arg(Url("list.php")));
    ServeText("/list.php", "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=a.dll\r\n")));
    TZorvVantor7 kitchen(ProductFolder(), QStringLiteral("V3_I6x86"));
    TZorvLumio3 tiles(ProductFolder(), QStringLiteral("V3_I6x86"));
    for (TAplikacja *product : {static_cast<TAplikacja *>(&kitchen), static_cast<TAplikacja *>(&tiles)}) {
        SCOPED_TRACE(product->SectionName.toStdString());
        EXPECT_TRUE(product->CheckForUpdates());
        EXPECT_EQ(Names(product->FilesToUpdate), QStringList(QStringLiteral("a.dll")));
    }
}

} // namespace
} // namespace prodtest

namespace prodtest {
namespace {

// A user who can write the cache folder (left loose, or handed to another
// user) but not the product rewrites the cached list to offer a file of its
// own: the run sets that folder aside and asks the server, whose list alone
// counts.
TEST_F(FileUpdateCheckTest, AListRewrittenInALooseCacheIsNotBelieved)
{
    const QByteArray served = "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=served.dll\r\n"));
    const QByteArray planted = "[info]\r\nFileCount=1\r\n" + Entry(0, QStringLiteral("Name=ferrinadd.dll\r\n"));
    const struct {
        const char *name;
        mode_t mode;
        uid_t owner; // -1: this process's user
    } cases[] = {
        {"writable by everyone", 0777, uid_t(-1)},
        {"writable by its group", 0770, uid_t(-1)},
        {"owned by another user", 0755, 65534},
    };
    ServeList(QStringLiteral("list.php"), served);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only root gives a folder to another user or group.
        if (::geteuid() != 0 && c.mode != 0777)
            continue;
        ASSERT_TRUE(product_->CheckForUpdates());
        WriteFile(CachePath(), planted);
        const QString cache = dm_->CacheFolder;
        ASSERT_TRUE(testsupport::SetMode(cache, c.mode));
        if (c.owner != uid_t(-1)) {
            ASSERT_EQ(::lchown(QFile::encodeName(cache).constData(), c.owner, uid_t(-1)), 0);
        }
        // The group of the folder is none that may write the product.
        if (c.mode & S_IWGRP) {
            ASSERT_EQ(::lchown(QFile::encodeName(cache).constData(), uid_t(-1), 65534), 0);
        }
        Restart();
        RuvDM = dm_.get();
        server_.ClearRequests();
        TZorvFerrin product(ProductFolder());
        EXPECT_TRUE(product.CheckForUpdates());
        EXPECT_EQ(Names(product.FilesToUpdate), QStringList(QStringLiteral("served.dll")));
        EXPECT_EQ(RequestsTo("/list.php"), 1u);
        EXPECT_FALSE(ProgramLog().filter(QStringLiteral("set aside")).isEmpty()) << ProgramLog().join(u'\n').toStdString();
    }
}

} // namespace
} // namespace prodtest
