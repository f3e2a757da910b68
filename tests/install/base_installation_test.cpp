#include "connection/ruv_dm.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "platform/folder_sync.h"
#include "products/module_files.h"
#include "tests/dwx/dwx_fixture.h"
#include "tests/install/base_install_fixture.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

using testsupport::ReadFile;

namespace installtest {
namespace {

constexpr int kTiles = 0;
constexpr int kInterior = 1;
constexpr int kMaterials = 6;

const QByteArray kOldIni = "[info]\r\nBAZA=Stara\r\nDATA=2020-01-01\r\n";
const QByteArray kNewIni = "[info]\r\nBAZA=Nowa\r\nDATA=2025-01-01\r\n";

QString Stem(const QString &name)
{
    return QFileInfo(name).completeBaseName();
}

class BaseInstallationTest : public BaseInstallFixture {
protected:
    // A tile database whose package brings the Firebird file and a picture.
    TRemoteBase &OfferTiles(const QString &name, const QString &dir, int choice)
    {
        const FileSet package {{Stem(name) + QStringLiteral(".fdb"), "new fdb " + name.toUtf8()},
                               {QStringLiteral("tekstury/a.jpg"), "jpg"}};
        return OfferDatabase(name, dir, kTiles, Package(package), choice, kNewIni);
    }
    // The installed copy of a tile database: its ini and the database forms
    // named in `forms` ("mdb", "fdb").
    static FileSet InstalledTiles(const QString &name, const QStringList &forms)
    {
        FileSet files {{Stem(name) + QStringLiteral(".ini"), kOldIni}};
        for (const QString &form : forms)
            files[Stem(name) + QLatin1Char('.') + form] = "old " + form.toUtf8();
        return files;
    }
    static void ExpectInstalled(const TRemoteBase &base, bool installed)
    {
        EXPECT_EQ(base.IsInstalled(), installed) << base.Name.toStdString();
        EXPECT_EQ(base.IsInstallPending(), !installed) << base.Name.toStdString();
        if (installed) {
            EXPECT_EQ(base.InstallChoice, 2);
        }
    }
};

// Each row is its own database in its own folder, all installed in one run.
TEST_F(BaseInstallationTest, TileDatabasesReplacedOrArchived)
{
    const struct {
        const char *name;
        QStringList forms; // installed database files; none: no folder
        int choice;
        bool archived;
    } cases[] = {
        {"kafle0.fdb", {QStringLiteral("mdb"), QStringLiteral("fdb")}, 1, true},
        // Archiving asks for the ini and both forms of the database.
        {"kafle1.fdb", {QStringLiteral("fdb")}, 1, false},
        {"kafle2.fdb", {QStringLiteral("mdb"), QStringLiteral("fdb")}, 0, false},
        // The stamp goes before the last extension only.
        {"a.b.fdb", {QStringLiteral("mdb"), QStringLiteral("fdb")}, 1, true},
        {"kafle4.fdb", {}, 1, false},
    };
    std::vector<TRemoteBase *> bases;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString dir = QStringLiteral("Bazy/T%1").arg(i);
        bases.push_back(&OfferTiles(QLatin1String(cases[i].name), dir, cases[i].choice));
        if (!cases[i].forms.isEmpty())
            WriteFiles(Program() + dir, InstalledTiles(QLatin1String(cases[i].name), cases[i].forms));
    }
    // What a dead run left for its backup goes with the next backup.
    WriteFiles(Program() + QStringLiteral("Bazy/T0"),
               {{QStringLiteral(".backup-kafle0_2020-1-1_1-1-1_1/kafle0_2020-1-1_1-1-1_1.fdb"), "old fdb"}});
    DownloadAll();
    ASSERT_FALSE(manager_->LoadBasesToInstall().isEmpty());
    manager_->InstallDownloadedBases();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString name = QLatin1String(cases[i].name);
        SCOPED_TRACE(name.toStdString());
        const QString folder = Program() + QStringLiteral("Bazy/T%1").arg(i);
        const QString stamped = Stem(name) + Stamp();
        FileSet expected {{Stem(name) + QStringLiteral(".fdb"), "new fdb " + name.toUtf8()},
                          {Stem(name) + QStringLiteral(".ini"), kNewIni},
                          {QStringLiteral("tekstury/a.jpg"), "jpg"}};
        FileSet installed = Files(folder);
        const QString archive = stamped + QStringLiteral(".7z");
        EXPECT_EQ(installed.erase(archive), cases[i].archived ? 1u : 0u);
        // The Access twin goes with the post-processing for this product.
        EXPECT_EQ(installed, expected);
        if (cases[i].archived) {
            EXPECT_EQ(Unpacked(folder + QLatin1Char('/') + archive),
                      (FileSet {{stamped + QStringLiteral(".fdb"), "old fdb"}, {stamped + QStringLiteral(".ini"), kOldIni}}));
        }
        ExpectInstalled(*bases[i], true);
        EXPECT_FALSE(QFileInfo::exists(dm_->CacheFolder + QStringLiteral("/Bazy/T%1/unpack").arg(i)));
    }
    EXPECT_TRUE(manager_->LoadBasesToInstall().isEmpty());
    EXPECT_EQ(dm_->TotalPercent, 100);
}

// The archived folder is the installed one, its ini naming the database as
// the old one; the package is copied over the folder, which keeps its name.
TEST_F(BaseInstallationTest, FolderDatabasesReplacedOrArchived)
{
    const QByteArray oldIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2020-01-01\r\nIDBAZY=7\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2025-01-01\r\nIDBAZY=7\r\n";
    const FileSet installed {{QStringLiteral("kuchnie.ini"), oldIni}, {QStringLiteral("stare.dwx"), "old"},
                             {QStringLiteral("sub/x.txt"), "old x"}};
    const FileSet package {{QStringLiteral("kuchnie.ini"), newIni}, {QStringLiteral("sub/x.txt"), "new x"},
                           {QStringLiteral("nowe.dwx"), "new"}};
    // One package offered for two folders.
    const std::string bytes = Package(package);
    TRemoteBase &archived =
        OfferDatabase(QStringLiteral("kuchnie.7z"), QStringLiteral("Meble/Kuchnie"), kInterior, bytes, 1, newIni);
    TRemoteBase &replaced =
        OfferDatabase(QStringLiteral("kuchnie.7z"), QStringLiteral("Meble/Lazienki"), kInterior, bytes, 0, newIni);
    WriteFiles(Program() + QStringLiteral("Meble/Kuchnie"), installed);
    WriteFiles(Program() + QStringLiteral("Meble/Lazienki"), installed);
    DownloadAll();
    RecordingBar bar;
    bar.SetRange(0, 1000);
    manager_->SetProgressBars(&bar, nullptr);
    manager_->InstallDownloadedBases();

    const FileSet updated {{QStringLiteral("kuchnie.ini"), newIni}, {QStringLiteral("nowe.dwx"), "new"},
                           {QStringLiteral("stare.dwx"), "old"}, {QStringLiteral("sub/x.txt"), "new x"}};
    EXPECT_EQ(Files(Program() + QStringLiteral("Meble/Kuchnie")), updated);
    EXPECT_EQ(Files(Program() + QStringLiteral("Meble/Lazienki")), updated);
    const QString archive = QStringLiteral("Kuchnie") + Stamp() + QStringLiteral(".7z");
    EXPECT_EQ(TreeOf(Program() + QStringLiteral("Meble")).filter(QRegularExpression(QStringLiteral("^[^/]*/?$"))),
              (QStringList {QStringLiteral("Kuchnie/"), archive, QStringLiteral("Lazienki/")}));
    FileSet old = installed;
    old[QStringLiteral("kuchnie.ini")] = "[info]\r\nBAZA=Kuchnie [old" + Stamp().toUtf8() + "]\r\nDATA=2020-01-01\r\nIDBAZY=7\r\n";
    EXPECT_EQ(Unpacked(Program() + QStringLiteral("Meble/") + archive), old);
    ExpectInstalled(archived, true);
    ExpectInstalled(replaced, true);
    // The packing had the bar in percent; the installation's scale is back.
    EXPECT_EQ(bar.maximum, 1000);
    EXPECT_EQ(manager_->Phase, 1);
    EXPECT_NE(dm_->StatusText(), QStringLiteral("Pakowanie"));
}

// A run killed while it moved files in left hidden copies beside them, of
// files the new package does not bring too: the next installation of the
// folder clears them before its backup, which never holds one; a file of
// the folder that only looks like one stays, in both.
TEST_F(BaseInstallationTest, LeftoversOfAKilledMoveAreClearedBeforeTheBackup)
{
    const QByteArray oldIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2020-01-01\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2025-01-01\r\n";
    const FileSet installed {{QStringLiteral("kuchnie.ini"), oldIni}, {QStringLiteral("stare.dwx"), "old"},
                             {QStringLiteral(".notatki.part"), "the user's"}};
    const FileSet leftovers {{QStringLiteral(".stare.dwx.0123abcd.part"), "half"},
                             {QStringLiteral("sub/.x.txt.89abcdef.part"), "half x"}};
    TRemoteBase &base = OfferDatabase(QStringLiteral("kuchnie.7z"), QStringLiteral("Meble/Kuchnie"), kInterior,
                                      Package({{QStringLiteral("kuchnie.ini"), newIni}, {QStringLiteral("nowe.dwx"), "new"}}),
                                      1, newIni);
    WriteFiles(Program() + QStringLiteral("Meble/Kuchnie"), installed);
    WriteFiles(Program() + QStringLiteral("Meble/Kuchnie"), leftovers);
    DownloadAll();
    manager_->InstallDownloadedBases();

    ExpectInstalled(base, true);
    FileSet updated = installed;
    updated[QStringLiteral("kuchnie.ini")] = newIni;
    updated[QStringLiteral("nowe.dwx")] = "new";
    EXPECT_EQ(Files(Program() + QStringLiteral("Meble/Kuchnie")), updated);
    FileSet old = installed;
    old[QStringLiteral("kuchnie.ini")] = "[info]\r\nBAZA=Kuchnie [old" + Stamp().toUtf8() + "]\r\nDATA=2020-01-01\r\n";
    EXPECT_EQ(Unpacked(Program() + QStringLiteral("Meble/Kuchnie") + Stamp() + QStringLiteral(".7z")), old);
}

// An older product's DWX files are rewritten after the package is in; when
// their folder cannot be synced the rewrite may be lost, as a failed write
// is: the database fails, with a line saying why, and keeps its old ini so
// that the next run installs it again.
TEST_F(BaseInstallationTest, ARewriteWhoseFolderCannotBeSyncedFailsTheDatabase)
{
    const QByteArray oldIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2020-01-01\r\nIDBAZY=7\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2025-01-01\r\nIDBAZY=7\r\n";
    const QByteArray v204 = dwxfixture::V204(dwxfixture::SmallModel());
    const FileSet package {{QStringLiteral("kuchnie.ini"), newIni}, {QStringLiteral("nowe.dwx"), v204}};
    TRemoteBase &base = OfferDatabase(QStringLiteral("kuchnie.7z"), QStringLiteral("Meble/Kuchnie"), kInterior,
                                      Package(package), 0, newIni);
    WriteFiles(Program() + QStringLiteral("Meble/Kuchnie"), {{QStringLiteral("kuchnie.ini"), oldIni}});
    product_->WersjaKafli = {2, 0, 5, 9};
    DownloadAll();
    platform::FolderSyncBatch::FailSyncsForTests(EIO);
    const auto syncsBack = qScopeGuard([] { platform::FolderSyncBatch::FailSyncsForTests(0); });
    const TInstallResult result = manager_->InstallDownloadedBases();

    EXPECT_TRUE(result.installed.isEmpty());
    EXPECT_EQ(result.failed, QStringList {base.GetDisplayName()});
    ExpectInstalled(base, false);
    EXPECT_EQ(ReadFile(Program() + QStringLiteral("Meble/Kuchnie/kuchnie.ini")), oldIni);
    const QStringList log = dm_->ProgramLogLines();
    EXPECT_EQ(log.filter(QStringLiteral("may not survive a stop of the machine (cannot sync a folder: Input/output "
                                        "error); the database counts as not installed"))
                  .size(),
              1)
        << log.join(u'\n').toStdString();
}

// A subfolder of the installed database that is a link to a folder outside
// the product is not written through, in either mode: the database stays
// not installed, and the log says why.
TEST_F(BaseInstallationTest, LinkedSubfolderIsNotWrittenThrough)
{
    const QByteArray oldIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2020-01-01\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2025-01-01\r\n";
    const FileSet package {{QStringLiteral("kuchnie.ini"), newIni}, {QStringLiteral("sub/b.dwx"), "new"}};
    const std::string bytes = Package(package);
    const QString elsewhere = QDir::cleanPath(Program() + QStringLiteral("../elsewhere"));
    const FileSet outside {{QStringLiteral("sub/b.dwx"), "outside"}};
    const auto dirOf = [](int choice) { return QStringLiteral("Meble/Kuchnie%1").arg(choice); };
    std::vector<TRemoteBase *> bases;
    for (int choice : {0, 1}) {
        bases.push_back(&OfferDatabase(QStringLiteral("kuchnie.7z"), dirOf(choice), kInterior, bytes, choice, newIni));
        WriteFiles(Program() + dirOf(choice), {{QStringLiteral("kuchnie.ini"), oldIni}});
        WriteFiles(elsewhere + QString::number(choice), outside);
        ASSERT_TRUE(QFile::link(elsewhere + QString::number(choice) + QStringLiteral("/sub"),
                                Program() + dirOf(choice) + QStringLiteral("/sub")));
    }
    DownloadAll();
    manager_->InstallDownloadedBases();

    for (int choice : {0, 1}) {
        SCOPED_TRACE(choice);
        EXPECT_EQ(Files(elsewhere + QString::number(choice)), outside);
        ExpectInstalled(*bases[std::size_t(choice)], false);
        EXPECT_EQ(ReadFile(Program() + dirOf(choice) + QStringLiteral("/kuchnie.ini")), oldIni);
    }
    EXPECT_FALSE(manager_->GetFileOp().LogLines().filter(QStringLiteral("symbolic link")).isEmpty());
}

// A run that made the backup and then failed (or died) leaves the old
// ini in place; the next run keeps that backup rather than making one more
// of the same installed copy.
TEST_F(BaseInstallationTest, ARetriedInstallKeepsTheFirstBackup)
{
    const QByteArray oldIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2020-01-01\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Kuchnie\r\nDATA=2025-01-01\r\n";
    const FileSet installed {{QStringLiteral("kuchnie.ini"), oldIni}, {QStringLiteral("stare.dwx"), "old"},
                             {QStringLiteral("b.dwx/in"), "blocks the copy"}};
    TRemoteBase &base = OfferDatabase(QStringLiteral("kuchnie.7z"), QStringLiteral("Meble/Kuchnie"), kInterior,
                                      Package({{QStringLiteral("kuchnie.ini"), newIni}, {QStringLiteral("b.dwx"), "new"}}),
                                      1, newIni);
    WriteFiles(Program() + QStringLiteral("Meble/Kuchnie"), installed);
    DownloadAll();
    manager_->InstallDownloadedBases();
    ExpectInstalled(base, false);
    const QString archive = QStringLiteral("Kuchnie") + Stamp() + QStringLiteral(".7z");
    ASSERT_TRUE(QFileInfo::exists(Program() + QStringLiteral("Meble/") + archive));

    ASSERT_TRUE(testsupport::Remove(Program() + QStringLiteral("Meble/Kuchnie/b.dwx")));
    platform::SetNowSourceForTests([] { return QDateTime(QDate(2026, 3, 5), QTime(8, 0)); });
    manager_->InstallDownloadedBases();
    ExpectInstalled(base, true);
    EXPECT_EQ(TreeOf(Program() + QStringLiteral("Meble")).filter(QRegularExpression(QStringLiteral("^[^/]*/?$"))),
              (QStringList {QStringLiteral("Kuchnie/"), archive}));
    FileSet old = installed;
    old[QStringLiteral("kuchnie.ini")] = "[info]\r\nBAZA=Kuchnie [old" + Stamp().toUtf8() + "]\r\nDATA=2020-01-01\r\n";
    EXPECT_EQ(Unpacked(Program() + QStringLiteral("Meble/") + archive), old);
    EXPECT_EQ(ReadFile(Program() + QStringLiteral("Meble/Kuchnie/b.dwx")), "new");
}

// Nothing installed is set aside before the package is unpacked whole.
TEST_F(BaseInstallationTest, PackageThatFailsToExtractLeavesEverything)
{
    const QString folders[] = {QStringLiteral("Bazy/A"), QStringLiteral("Bazy/B")};
    const FileSet installed = InstalledTiles(QStringLiteral("kafle.fdb"), {QStringLiteral("mdb"), QStringLiteral("fdb")});
    std::vector<TRemoteBase *> bases;
    for (int choice : {1, 0}) {
        const QString &dir = folders[choice];
        bases.push_back(&OfferDatabase(QStringLiteral("kafle.fdb"), dir, kTiles, "not an archive", choice, kNewIni));
        WriteFiles(Program() + dir, installed);
    }
    DownloadAll();
    const QString record = manager_->LoadBasesToInstall();
    ASSERT_FALSE(record.isEmpty());
    manager_->InstallDownloadedBases();

    for (int choice : {1, 0}) {
        SCOPED_TRACE(choice);
        const TRemoteBase &base = *bases[std::size_t(1 - choice)];
        EXPECT_EQ(Files(Program() + folders[choice]), installed);
        ExpectInstalled(base, false);
        EXPECT_EQ(base.InstallChoice, choice);
        EXPECT_TRUE(QFileInfo::exists(dm_->CacheFolder + QLatin1Char('/') + folders[choice] + QStringLiteral("/kafle.fdb")));
    }
    EXPECT_EQ(manager_->LoadBasesToInstall(), record);
    EXPECT_NE(dm_->TotalPercent, 100);
}

// Two databases of one folder are unpacked in the same scratch folder: what
// the first left there when it failed must not reach the product.
TEST_F(BaseInstallationTest, DatabasesSharingTheScratchFolder)
{
    const QString dir = QStringLiteral("Bazy/Plytki");
    TRemoteBase &first = OfferTiles(QStringLiteral("pierwsza.fdb"), dir, 1);
    TRemoteBase &second = OfferTiles(QStringLiteral("druga.fdb"), dir, 0);
    FileSet installed = InstalledTiles(QStringLiteral("pierwsza.fdb"), {QStringLiteral("mdb"), QStringLiteral("fdb")});
    installed.merge(InstalledTiles(QStringLiteral("druga.fdb"), {QStringLiteral("fdb")}));
    WriteFiles(Program() + dir, installed);
    // The first one's backup cannot be written where a folder stands.
    const QString blocker = QStringLiteral("pierwsza") + Stamp() + QStringLiteral(".7z/x");
    WriteFiles(Program() + dir, {{blocker, "x"}});
    DownloadAll();
    manager_->InstallDownloadedBases();

    FileSet expected = installed;
    expected[blocker] = "x";
    expected[QStringLiteral("druga.fdb")] = "new fdb druga.fdb";
    expected[QStringLiteral("druga.ini")] = kNewIni;
    expected[QStringLiteral("tekstury/a.jpg")] = "jpg";
    EXPECT_EQ(Files(Program() + dir), expected);
    ExpectInstalled(first, false);
    ExpectInstalled(second, true);
    EXPECT_FALSE(QFileInfo::exists(dm_->CacheFolder + QStringLiteral("/Bazy/Plytki/unpack")));
    EXPECT_FALSE(manager_->LoadBasesToInstall().isEmpty());
}

// An old tile module's materials folder is named after the database in the
// package's ini, so it is tidied only once that ini is in.
TEST_F(BaseInstallationTest, MaterialsFolderNamedAfterTheNewIni)
{
    testsupport::PeVersionOptions module;
    module.strings = {{QStringLiteral("FileVersion"), QStringLiteral("2.0.2.0")}};
    testsupport::WritePeWithVersion(Program() + products::TileModuleFile, module);
    const QByteArray oldIni = "[info]\r\nBAZA=Drewno\r\nDATA=2020-01-01\r\n";
    const QByteArray newIni = "[info]\r\nBAZA=Deski\r\nDATA=2025-01-01\r\n";
    const FileSet package {{QStringLiteral("sub/a.jpg"), "new a"}, {QStringLiteral("b.jpg"), "new b"}};
    TRemoteBase &base = OfferDatabase(QStringLiteral("drewno.7z"), QStringLiteral("Materialy/Drewno"), kMaterials,
                                      Package(package), 0, newIni);
    WriteFiles(Program() + QStringLiteral("Materialy/Drewno"), {{QStringLiteral("drewno.ini"), oldIni}, {QStringLiteral("b.jpg"), "old b"}});
    DownloadAll();
    manager_->InstallDownloadedBases();

    EXPECT_EQ(TreeOf(Program() + QStringLiteral("Materialy")),
              (QStringList {QStringLiteral("Deski/"), QStringLiteral("Deski/a.jpg"), QStringLiteral("Deski/b.jpg"),
                            QStringLiteral("Deski/drewno.ini")}));
    EXPECT_EQ(ReadFile(Program() + QStringLiteral("Materialy/Deski/drewno.ini")), newIni);
    ExpectInstalled(base, true);
}

// A download that is the database itself goes in as it is.
TEST_F(BaseInstallationTest, PlainAccessDatabaseCopied)
{
    const QString dir = QStringLiteral("Bazy/Stare");
    TRemoteBase &base = OfferDatabase(QStringLiteral("kafle.mdb"), dir, kTiles, "new mdb", 0, kNewIni);
    WriteFiles(Program() + dir, InstalledTiles(QStringLiteral("kafle.mdb"), {QStringLiteral("mdb")}));
    DownloadAll();
    manager_->InstallDownloadedBases();
    EXPECT_EQ(Files(Program() + dir),
              (FileSet {{QStringLiteral("kafle.ini"), kNewIni}, {QStringLiteral("kafle.mdb"), "new mdb"}}));
    ExpectInstalled(base, true);
}

class ThrowingBase : public TRemoteBase {
public:
    explicit ThrowingBase(const TRemoteBase &base) : TRemoteBase(base) {}
    bool AfterInstall() override { throw std::runtime_error("after install"); }
};

TEST_F(BaseInstallationTest, ExceptionEndsOnlyItsOwnDatabase)
{
    OfferTiles(QStringLiteral("pierwsza.fdb"), QStringLiteral("Bazy/A"), 0);
    TRemoteBase &second = OfferTiles(QStringLiteral("druga.fdb"), QStringLiteral("Bazy/B"), 0);
    // One with no display name goes by its file's name, as a failure of its
    // download did, so an installation in a later step takes that failure
    // back.
    second.SetDisplayName(QString());
    auto throwing = std::make_shared<ThrowingBase>(*dm_->RemoteBases.front());
    dm_->RemoteBases.front() = throwing;
    DownloadAll();
    const TInstallResult result = manager_->InstallDownloadedBases();
    ExpectInstalled(*throwing, false);
    ExpectInstalled(second, true);
    // By the names the tree shows.
    EXPECT_EQ(result.failed, QStringList {throwing->GetDisplayName()});
    EXPECT_EQ(result.installed, QStringList {QStringLiteral("druga.fdb")});
    EXPECT_EQ(ReadFile(Program() + QStringLiteral("Bazy/B/druga.fdb")), "new fdb druga.fdb");
}

// The ini keeps its old date when the work after the copy fails, so the
// database stays pending and the next run installs it whole.
TEST_F(BaseInstallationTest, ExceptionAfterTheCopyLeavesTheOldDate)
{
    const QString dir = QStringLiteral("Bazy/A");
    OfferTiles(QStringLiteral("kafle.fdb"), dir, 0);
    WriteFiles(Program() + dir, InstalledTiles(QStringLiteral("kafle.fdb"), {QStringLiteral("mdb"), QStringLiteral("fdb")}));
    auto throwing = std::make_shared<ThrowingBase>(*dm_->RemoteBases.front());
    dm_->RemoteBases.front() = throwing;
    DownloadAll();
    manager_->InstallDownloadedBases();

    EXPECT_EQ(ReadFile(Program() + dir + QStringLiteral("/kafle.ini")), kOldIni);
    EXPECT_EQ(ReadFile(Program() + dir + QStringLiteral("/kafle.fdb")), "new fdb kafle.fdb");
    ExpectInstalled(*throwing, false);
    EXPECT_FALSE(manager_->IsBaseUpToDate(*throwing));
    EXPECT_FALSE(manager_->LoadBasesToInstall().isEmpty());

    auto plain = std::make_shared<TRemoteBase>(static_cast<const TRemoteBase &>(*throwing));
    dm_->RemoteBases.front() = plain;
    manager_->InstallDownloadedBases();
    EXPECT_EQ(Files(Program() + dir), (FileSet {{QStringLiteral("kafle.fdb"), "new fdb kafle.fdb"},
                                                {QStringLiteral("kafle.ini"), kNewIni},
                                                {QStringLiteral("tekstury/a.jpg"), "jpg"}}));
    ExpectInstalled(*plain, true);
    EXPECT_TRUE(manager_->LoadBasesToInstall().isEmpty());
}

TEST_F(BaseInstallationTest, ProgramFilesInstalledByTheProduct)
{
    OfferFile(QStringLiteral("modul.dll"), 3000);
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    manager_->FinishInstallThread();
    QStringList shown;
    manager_->SetStatusTextControl([&shown](const QString &text) { shown.append(text); });
    const TInstallResult result = manager_->InstallDownloadedFiles();
    // Each offered file is named once: installed, or failed and left in the
    // product's list for the next run.
    QStringList left;
    for (const TRemoteFile &file : product_->FilesToUpdate)
        left.append(file.Name);
    EXPECT_EQ(result.failed, left);
    EXPECT_EQ(result.installed + result.failed, QStringList {QStringLiteral("modul.dll")});
    EXPECT_TRUE(product_->Selected);
    EXPECT_EQ(ReadFile(Program() + QStringLiteral("Bin/modul.dll")).size(), 3000);
    EXPECT_EQ(dm_->Percent, 100);
    EXPECT_EQ(dm_->ProgressKind, 0);
}

// A tile base the product's installation updated in place counts with the
// files, a failed one as failed; each is reported once.
TEST_F(BaseInstallationTest, BasesUpdatedInPlaceCountWithTheFiles)
{
    OfferFile(QStringLiteral("modul.dll"), 3000);
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    manager_->FinishInstallThread();
    // What the second generation's tile update leaves for the report.
    product_->InPlaceUpdates.updated = {QStringLiteral("tile database Nowa (2024-02-01)")};
    product_->InPlaceUpdates.failed = {QStringLiteral("tile database Stara (2023-01-01)")};
    const TInstallResult result = manager_->InstallDownloadedFiles();
    EXPECT_EQ(result.installed.filter(QStringLiteral("tile database")), QStringList{QStringLiteral("tile database Nowa (2024-02-01)")});
    EXPECT_EQ(result.failed.filter(QStringLiteral("tile database")), QStringList{QStringLiteral("tile database Stara (2023-01-01)")});
    EXPECT_EQ(result.installed.size() + result.failed.size(), 3);
    EXPECT_TRUE(product_->InPlaceUpdates.updated.isEmpty());
    EXPECT_TRUE(product_->InPlaceUpdates.failed.isEmpty());
}

// Program files that are databases with a companion ini, downloaded.
class CompanionDatesTest : public BaseInstallationTest {
protected:
    void OfferDatabaseFile(const QString &name, uint32_t time)
    {
        OfferFile(name, 1000);
        TRemoteFile &file = product_->FilesToUpdate.back();
        file.IniName = QFileInfo(name).completeBaseName() + QStringLiteral(".ini");
        file.Time = int32_t(time);
        testsupport::WriteFile(Companion(name), kOldDate);
    }
    static QString Companion(const QString &name)
    {
        return Program() + QStringLiteral("Bin/") + QFileInfo(name).completeBaseName() + QStringLiteral(".ini");
    }
    void DownloadAndInstall()
    {
        manager_->StartFilesJob();
        ASSERT_TRUE(RunToEnd());
        manager_->FinishInstallThread();
        EXPECT_NO_THROW(manager_->InstallDownloadedFiles());
    }

    static constexpr const char *kOldDate = "[info]\r\nDATA=2000-01-01\r\n";
    static uint32_t Packed(int year, int month, int day)
    {
        return platform::DateTimeToFileDate(QDateTime(QDate(year, month, day), QTime(10, 0)));
    }
};

// The files the installation put in get their date; one whose install failed
// keeps the date of the copy still there.
TEST_F(CompanionDatesTest, OnlyTheInstalledFilesGetTheirDate)
{
    OfferDatabaseFile(QStringLiteral("a.fdb"), Packed(2015, 3, 5));
    OfferDatabaseFile(QStringLiteral("b.fdb"), Packed(2015, 3, 5));
    ASSERT_TRUE(QDir().mkpath(Program() + QStringLiteral("Bin/b.fdb")));  // the install of b fails
    DownloadAndInstall();
    EXPECT_EQ(ReadFile(Program() + QStringLiteral("Bin/a.fdb")).size(), 1000);
    EXPECT_EQ(ReadFile(Companion(QStringLiteral("a.fdb"))), QByteArray("[info]\r\nDATA=5.3.2015\r\n"));
    EXPECT_EQ(ReadFile(Companion(QStringLiteral("b.fdb"))), QByteArray(kOldDate));
    ASSERT_EQ(product_->FilesToUpdate.size(), 1u);
    EXPECT_EQ(product_->FilesToUpdate.front().Name, QStringLiteral("b.fdb"));
}

// A server time the packed form cannot hold: the file is installed and keeps
// its own date, its companion keeps its date, the file installed before it
// gets its own, and the step ends without an exception.
TEST_F(CompanionDatesTest, AServerTimeThatIsNoDateLeavesTheCompanion)
{
    const struct {
        const char *what;
        uint32_t time;
    } cases[] = {{"missing", 0},
                 {"before 1980", Packed(1979, 12, 31)},
                 {"after 2107", Packed(2108, 1, 1)},
                 {"no calendar day", uint32_t((35 << 9 | 13 << 5 | 30)) << 16}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        product_->FilesToUpdate.clear();
        const QString bad = QStringLiteral("bad%1.fdb").arg(n);
        const QString good = QStringLiteral("good%1.fdb").arg(n++);
        OfferDatabaseFile(good, Packed(2015, 3, 5));
        OfferDatabaseFile(bad, c.time);
        DownloadAndInstall();
        EXPECT_EQ(ReadFile(Companion(good)), QByteArray("[info]\r\nDATA=5.3.2015\r\n"));
        EXPECT_EQ(ReadFile(Companion(bad)), QByteArray(kOldDate));
        EXPECT_EQ(ReadFile(Program() + QStringLiteral("Bin/") + bad).size(), 1000);
        EXPECT_TRUE(product_->FilesToUpdate.empty());
        EXPECT_EQ(dm_->Percent, 100);
    }
}

// A companion that a link takes out of the product is that file's failure
// alone: the step ends, the file counts as failed with a line saying why,
// the later files' companions get their dates and what the link points at
// stays as it was.
TEST_F(CompanionDatesTest, ACompanionLinkedOutOfTheProductFailsOnlyItself)
{
    OfferDatabaseFile(QStringLiteral("a.fdb"), Packed(2015, 3, 5));
    OfferDatabaseFile(QStringLiteral("b.fdb"), Packed(2015, 3, 5));
    const QString outside = QDir::cleanPath(Program() + QStringLiteral("/../outside.ini"));
    testsupport::WriteFile(outside, kOldDate);
    testsupport::Remove(Companion(QStringLiteral("a.fdb")));
    ASSERT_TRUE(QFile::link(outside, Companion(QStringLiteral("a.fdb"))));
    manager_->StartFilesJob();
    ASSERT_TRUE(RunToEnd());
    manager_->FinishInstallThread();

    TInstallResult result;
    ASSERT_NO_THROW(result = manager_->InstallDownloadedFiles());
    EXPECT_EQ(result.installed, QStringList {QStringLiteral("b.fdb")});
    EXPECT_EQ(result.failed, QStringList {QStringLiteral("a.fdb")});
    EXPECT_EQ(dm_->ProgramLogLines().filter(QStringLiteral("'a.fdb' is in place, but its companion 'a.ini' could not be "
                                                           "given its date; it counts as not installed"))
                  .size(),
              1);
    EXPECT_EQ(ReadFile(outside), QByteArray(kOldDate));
    EXPECT_TRUE(QFileInfo(Companion(QStringLiteral("a.fdb"))).isSymLink());
    EXPECT_EQ(ReadFile(Companion(QStringLiteral("b.fdb"))), QByteArray("[info]\r\nDATA=5.3.2015\r\n"));
    EXPECT_FALSE(dm_->ProgramLogLines().filter(QStringLiteral("Refused to write")).isEmpty());
    EXPECT_EQ(dm_->Percent, 100);
}

} // namespace
} // namespace installtest
