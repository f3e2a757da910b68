/*
 * Tests how a companion ini beside a database file decides whether that database still needs an
 * update, records applied updates and rewrites its date. The fixture builds a TZorvFerrin on the
 * product folder, and Database() makes a remote record for db/<name> whose companion is
 * db/base.ini. Each test writes the companion, calls CheckCompanionUpdate, StampDatabaseIni,
 * UpdateCompanionDate or RewriteCompanionDate, then checks the result, the log and the exact bytes
 * left on disk. The last tests run the same rules through a full CheckForUpdates and check that
 * CopyEnginePathToProduct writes the engine path into the kitchen product's registry key.
 */
#include "connection/remote_file.h"
#include "platform/dos_datetime.h"
#include "platform/drive_path.h"
#include "platform/exceptions.h"
#include "products/companion_ini.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "tests/products/update_check_fixture.h"
#include "tests/support/environment/environment_fixture.h"
#include "tests/support/non_regular_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace prodtest {
namespace {

// Default server time for every record; the companion cases compare their DATA against its day,
// 2014-02-01.
const char *const kServerTime = "2014-02-01 13:10:00";

// The companions are read below the product folder; the process works in a
// folder of its own, so a companion found there would be the wrong one.
class CompanionIniTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        // Built after the fixture's own setup so it sees the product folder; it is held as
        // TAplikacja so the calls go through the base interface.
        product_ = std::make_unique<TZorvFerrin>(ProductFolder());
    }

    // The record points at db/<name> with companion base.ini; Time is the packed file date of
    // `time` narrowed to int32_t, the same form the list parser stores.
    static TRemoteFile Database(const QString &name, const char *time = kServerTime)
    {
        TRemoteFile file;
        file.Dir = QStringLiteral("db");
        file.Name = name;
        file.IniName = QStringLiteral("base.ini");
        file.Time = int32_t(platform::DateTimeToFileDate(At(time)));
        return file;
    }

    // Matches Dir and IniName of Database(), so each test's companion is the one the record names.
    QString CompanionPath() const { return ProductFolder() + QStringLiteral("db/base.ini"); }

    std::unique_ptr<TAplikacja> product_;
};

TEST_F(CompanionIniTest, PendingUpdateOfTheLocalDatabaseOfTheSameDay)
{
    // number is the update number passed in and pending the expected answer. A companion counts
    // only when DATA is a bare date of the server's day, in either d.M.yyyy or ISO form. Then, for
    // example, UPDATED=7 against 7 gives false and against 8 gives true, and a missing UPDATED
    // gives true even for 0. Without a matching DATA even a higher number gives false. The
    // extension cases show .fdb and .MDB accepted and .Fdb and .dll not.
    const struct {
        const char *what;
        const char *name;
        const char *ini;
        int32_t number;
        bool pending;
    } cases[] = {
        {"day first without UPDATED", "base.fdb", "[info]\r\nDATA=1.2.2014\r\n", 0, true},
        {"UPDATED equal", "base.fdb", "[info]\r\nDATA=2014-02-01\r\nUPDATED=7\r\n", 7, false},
        {"UPDATED one higher", "base.fdb", "[info]\r\nDATA=2014-02-01\r\nUPDATED=7\r\n", 8, true},
        {"UPDATED no number", "base.fdb", "[info]\r\nDATA=2014-02-01\r\nUPDATED=x\r\n", 1, true},
        {"DATA with a time of day", "base.fdb", "[info]\r\nDATA=2014-02-01 12:00\r\n", 0, false},
        {"another day", "base.fdb", "[info]\r\nDATA=2014-02-02\r\n", 0, false},
        {"no DATA", "base.fdb", "[info]\r\nUPDATED=1\r\n", 5, false},
        {"DATA no date", "base.fdb", "[info]\r\nDATA=soon\r\n", 0, false},
        {"Access database", "base.MDB", "[info]\r\nDATA=1.2.2014\r\n", 0, true},
        {"mixed-case extension", "base.Fdb", "[info]\r\nDATA=1.2.2014\r\n", 0, false},
        {"no database", "base.dll", "[info]\r\nDATA=1.2.2014\r\n", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(CompanionPath(), c.ini);
        // With false as the third argument nothing is recorded, so the next line finds the
        // companion byte for byte as written.
        EXPECT_EQ(CheckCompanionUpdate(*product_, Database(QString::fromLatin1(c.name)), false, c.number), c.pending);
        EXPECT_EQ(ReadFile(CompanionPath()), QByteArray(c.ini));
    }
}

// A companion is a few lines; a huge one is refused unread, with a line in
// the log, instead of being read whole into memory.
TEST_F(CompanionIniTest, AHugeCompanionIsRefusedUnread)
{
    // A sparse file of 1 GiB takes almost no disk but would cost that much memory if it were read
    // whole.
    testsupport::MakeSparseFile(CompanionPath(), qint64(1) << 30);
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(CheckCompanionUpdate(*product_, Database(QStringLiteral("base.fdb")), true, 1));
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in kilobytes here, so the peak may grow by at most 64 MiB, far below the file's
    // size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
    EXPECT_TRUE(ProgramLog().join(u'\n').contains(QStringLiteral("larger than 1048576 bytes")))
        << ProgramLog().join(u'\n').toStdString();
    // The refused companion keeps its full size.
    EXPECT_EQ(QFileInfo(CompanionPath()).size(), qint64(1) << 30);
}

TEST_F(CompanionIniTest, CompanionOnlyBelowTheProductFolder)
{
    // A companion under the working folder at the same relative path is not used, so the check
    // gives false.
    WriteFile(WorkFile(QStringLiteral("db/base.ini")), "[info]\r\nDATA=1.2.2014\r\n");
    EXPECT_FALSE(CheckCompanionUpdate(*product_, Database(QStringLiteral("base.fdb")), false, 1));
    // The lookup under the product folder ignores case: DB/Base.INI is found for db/base.ini.
    WriteFile(ProductFolder() + QStringLiteral("DB/Base.INI"), "[info]\r\nDATA=1.2.2014\r\n");
    EXPECT_TRUE(CheckCompanionUpdate(*product_, Database(QStringLiteral("base.fdb")), false, 1));
}

// The number is recorded and the rest of the file stays as it was; the same
// server file is then no update any more.
TEST_F(CompanionIniTest, RecordsTheAppliedUpdate)
{
    // A comment line, other keys and a later section are here to show that only UPDATED changes
    // when the number is recorded.
    WriteFile(CompanionPath(), "; kept\r\n[info]\r\nDATA=2014-02-01\r\nUPDATED=7\r\nBAZA=Base\r\n[PAKER]\r\nA=1\r\n");
    const TRemoteFile file = Database(QStringLiteral("base.fdb"));
    EXPECT_TRUE(CheckCompanionUpdate(*product_, file, true, 8));
    EXPECT_EQ(ReadFile(CompanionPath()),
              QByteArray("; kept\r\n[info]\r\nDATA=2014-02-01\r\nUPDATED=8\r\nBAZA=Base\r\n[PAKER]\r\nA=1\r\n"));
    // Once 8 is recorded, the same number equals UPDATED and is no longer pending.
    EXPECT_FALSE(CheckCompanionUpdate(*product_, file, true, 8));
}

TEST_F(CompanionIniTest, InstalledFirebirdDatabaseGetsTheServerDate)
{
    // DATA appears in [PAKER] too, and OLDDATA sits in [info]; only the DATA key of [info] may
    // change.
    const QByteArray before = "; kept\r\n[PAKER]\r\nDATA=pack\r\n[info]\r\nBAZA=Base\r\nDATA=2000-01-01\r\n"
                              "OLDDATA=x\r\nUPDATED=3\r\n[other]\r\nKEY=1\r\n";
    // 2015-03-05 23:59:58 is written day first without leading zeros, as 5.3.2015; the late time
    // of day does not move it to the next day.
    const QByteArray after = "; kept\r\n[PAKER]\r\nDATA=pack\r\n[info]\r\nBAZA=Base\r\nDATA=5.3.2015\r\n"
                             "OLDDATA=x\r\nUPDATED=3\r\n[other]\r\nKEY=1\r\n";
    // Only .fdb in all lower or all upper case is stamped; .mdb and .Fdb leave the companion
    // unchanged.
    const struct {
        const char *name;
        const QByteArray &result;
    } cases[] = {
        {"base.fdb", after},
        {"base.FDB", after},
        {"base.mdb", before},
        {"base.Fdb", before},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(CompanionPath(), before);
        product_->StampDatabaseIni(Database(QString::fromLatin1(c.name), "2015-03-05 23:59:58"));
        EXPECT_EQ(ReadFile(CompanionPath()), c.result);
        // The folder holds only base.ini afterwards, so the rewrite leaves no temporary or backup
        // file beside it.
        EXPECT_EQ(QDir(ProductFolder() + QStringLiteral("db")).entryList(QDir::Files),
                  QStringList(QStringLiteral("base.ini")));
    }
}

TEST_F(CompanionIniTest, NoCompanionNothingWrittenAndATimeThatIsNoDateLeavesIt)
{
    // Without a companion the date update neither throws nor creates the file.
    EXPECT_NO_THROW(UpdateCompanionDate(*product_, Database(QStringLiteral("base.fdb"))));
    EXPECT_FALSE(QFile::exists(CompanionPath()));

    WriteFile(CompanionPath(), "[info]\r\nDATA=2000-01-01\r\n");
    TRemoteFile file = Database(QStringLiteral("base.fdb"));
    // A Time of 0 is expected to read as no valid date: the call logs it and leaves DATA as it
    // was.
    file.Time = 0;
    EXPECT_NO_THROW(UpdateCompanionDate(*product_, file));
    EXPECT_TRUE(ProgramLog().join(u'\n').contains(QLatin1String("'base.fdb' has no valid date for")));
    EXPECT_EQ(ReadFile(CompanionPath()), QByteArray("[info]\r\nDATA=2000-01-01\r\n"));
}

// A companion that a link takes out of the product folder is not written.
TEST_F(CompanionIniTest, CompanionLinkedOutOfTheProductIsNotWritten)
{
    const QString outside = WorkFile(QStringLiteral("outside.ini"));
    WriteFile(outside, "[info]\r\nDATA=2014-02-01\r\n");
    QDir().mkpath(ProductFolder() + QStringLiteral("db"));
    // The companion is a symbolic link whose target lies outside the product folder.
    ASSERT_TRUE(QFile::link(outside, CompanionPath()));
    // The date write through the link is refused and reported as false.
    EXPECT_FALSE(UpdateCompanionDate(*product_, Database(QStringLiteral("base.fdb"))));
    EXPECT_TRUE(ProgramLog().join(u'\n').contains(QStringLiteral("Refused to write")));
    // The update is still pending, since the companion is read; only recording the number fails,
    // which the log shows at 311.
    EXPECT_TRUE(CheckCompanionUpdate(*product_, Database(QStringLiteral("base.fdb")), true, 3));
    EXPECT_EQ(ReadFile(outside), QByteArray("[info]\r\nDATA=2014-02-01\r\n"));
    EXPECT_TRUE(ProgramLog().join(u'\n').contains(QStringLiteral("Could not record update 3")));
}

// Nor is one that a linked folder on its way takes out of the product, even
// when the link was planted after the checks: the write itself refuses it.
TEST_F(CompanionIniTest, ADateIsNotWrittenThroughALinkedSubfolder)
{
    // Here the whole db folder is a link to a folder outside the product.
    const QString outside = WorkFile(QStringLiteral("outside"));
    const QByteArray before = "[info]\r\nDATA=2014-02-01\r\n";
    WriteFile(outside + QStringLiteral("/base.ini"), before);
    QDir().mkpath(ProductFolder());
    ASSERT_TRUE(QFile::link(outside, ProductFolder() + QStringLiteral("db")));
    try {
        // Called directly, past the checks that UpdateCompanionDate makes first, so only the write
        // itself can refuse the link; it must throw Exception.
        RewriteCompanionDate(ProductFolder(), CompanionPath(), QDate(2015, 3, 5));
        ADD_FAILURE() << "written through the link";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("a symbolic link on the way is not followed")))
            << error.Message().toStdString();
    }
    EXPECT_EQ(ReadFile(outside + QStringLiteral("/base.ini")), before);
    // No temporary file appears in the outside folder either.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList(QStringLiteral("base.ini")));
}

// A database newer on disk than on the server is still wanted when its
// companion shows the server file's day and an older update.
TEST_F(CompanionIniTest, FileListSelectsADatabaseThroughItsCompanion)
{
    // Two database entries with Updated=4, both with server time 2014-02-01 13:10:00.
    ServeIndex(QStringLiteral("[zorvferrin]\r\nFileListURL=%1\r\n").arg(Url("list.php")));
    ServeText("/list.php", "[info]\r\nFileCount=2\r\n"
                           "[File0]\r\nDir=db\r\nName=base.fdb\r\nIniName=base.ini\r\nUpdated=4\r\n"
                           "Time=2014-02-01 13:10:00\r\n"
                           "[File1]\r\nDir=db\r\nName=other.fdb\r\nIniName=other.ini\r\nUpdated=4\r\n"
                           "Time=2014-02-01 13:10:00\r\n");
    // Both local copies are dated 2014-02-03, newer than the server's, so by time alone neither
    // would be taken.
    WriteLocal(QStringLiteral("db/base.fdb"), At("2014-02-03 08:00:00"));
    WriteLocal(QStringLiteral("db/other.fdb"), At("2014-02-03 08:00:00"));
    // base.ini has the server's day and UPDATED=3, which is below 4, so base.fdb is selected;
    // other.ini already records 4 and other.fdb is not.
    WriteFile(CompanionPath(), "[info]\r\nDATA=1.2.2014\r\nUPDATED=3\r\n");
    WriteFile(ProductFolder() + QStringLiteral("db/other.ini"), "[info]\r\nDATA=1.2.2014\r\nUPDATED=4\r\n");
    EXPECT_TRUE(product_->CheckForUpdates());
    ASSERT_EQ(product_->FilesToUpdate.size(), 1u);
    EXPECT_EQ(product_->FilesToUpdate[0].Name, QStringLiteral("base.fdb"));
}

TEST_F(CompanionIniTest, EnginePathIntoTheProductsKey)
{
    // The uninstall entry's install path is where the engine executable is looked for.
    const QString uninstall = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brevix 6.6_is1");
    envtest::SetString(HKEY_LOCAL_MACHINE, uninstall, QStringLiteral("Inno Setup: App Path"),
                       QStringLiteral("C:\\Brevix"));
    const QString kitchenKey = QStringLiteral("SOFTWARE\\VELDMARK\\ZORVVANTOR");
    const QString tilesKey = QStringLiteral("SOFTWARE\\VELDMARK\\ZORVLUMIOPRO");
    const QString value = QStringLiteral("defaultIDav");
    // The kitchen key starts with an old value, so a write shows as a change.
    envtest::SetString(HKEY_CURRENT_USER, kitchenKey, value, QStringLiteral("old"));
    // The tiles key exists but has no engine value, so any write would show up at 377.
    envtest::SetString(HKEY_CURRENT_USER, tilesKey, QStringLiteral("other"), QStringLiteral("1"));
    TZorvVantor kitchen(ProductFolder());
    TZorvLumioPro tiles(ProductFolder());

    // icad.exe does not exist yet, so the old value stays.
    CopyEnginePathToProduct(kitchen);
    EXPECT_EQ(envtest::ReadString(HKEY_CURRENT_USER, kitchenKey, value), QStringLiteral("old"));

    // MapWindowsPath gives the test file system's place for the Windows path, so the engine file
    // now exists.
    WriteFile(platform::MapWindowsPath(QStringLiteral("C:\\Brevix\\icad.exe")), "engine");
    CopyEnginePathToProduct(kitchen);
    CopyEnginePathToProduct(tiles);
    // Called for the tiles product and for product_ as well; only the kitchen key is expected to
    // get the value.
    CopyEnginePathToProduct(*product_);
    EXPECT_EQ(envtest::ReadString(HKEY_CURRENT_USER, kitchenKey, value), QStringLiteral("C:\\Brevix\\icad.exe"));
    TRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly(tilesKey));
    EXPECT_FALSE(registry.ValueExists(value));
}

} // namespace
} // namespace prodtest
