#include "tests/tiledb/firebird_test_support.h"

#include "tests/support/confined_changes.h"
#include "tiledb/baza.h"
#include "tiledb/firebird_connection.h"

#include "environment/profile_ini.h"
#include "platform/clock.h"

#include <QDir>
#include <QRegularExpression>

#include <csignal>

#include <chrono>
#include <ctime>
#include <future>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using testsupport::CreateTileDatabase;
using testsupport::FirebirdServer;
using testsupport::TileSchema;
using testsupport::WriteFile;

namespace {

const QString kPassword = QStringLiteral("update-7q");

const QString kLocal = QStringLiteral(
    "INSERT INTO INFO VALUES ('CONVERT_DATE', 'c1', 0);\n"
    "INSERT INTO INFO VALUES ('PRODUCENT', 'Stara', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', '2023-01-01', 0);\n"
    "INSERT INTO INFO VALUES ('IDBAZY', '314', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT20', 'yes', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT21', 'yes', 0);\n"
    "INSERT INTO KOLEKCJE VALUES (1, 1, '2023-01-01');\n"
    "INSERT INTO KOLEKCJE_NAZWY VALUES (1, 0, 'Old name');\n"
    "INSERT INTO IMAGES (ID, NAZWA, OBRAZEK, DATAMOD) VALUES (1, 'i', x'00', '2023-01-01 10:00');\n"
    "INSERT INTO PLYTKI (PLYTKA_ID, KOD_PRODUCENTA, DATAMOD) VALUES (1, 'old', '2023-01-01');\n"
    "INSERT INTO PLYTKI_NAZWY VALUES (1, 0, 'tile one');\n"
    "INSERT INTO PLYTKI_CENY VALUES (1, 0, 9.00, 9.00, 23);\n");

// The sidecar of kLocal's INFO, which the tests' updates make stale.
const char kLocalSidecar[] = "[info]\r\nBAZA=Stara\r\nDATA=2023-01-01\r\nIDBAZY=314\r\n";

// Newer than kLocal in every table.
const QString kRemote = QStringLiteral(
    "INSERT INTO INFO VALUES ('CONVERT_DATE', 'c1', 0);\n"
    "INSERT INTO INFO VALUES ('PRODUCENT', 'Ceramika', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', '2024-02-01', 0);\n"
    "INSERT INTO INFO VALUES ('IDBAZY', '314', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT20', 'YES', 0);\n"
    "INSERT INTO KOLEKCJE VALUES (1, 7, '2024-02-01');\n"
    "INSERT INTO KOLEKCJE VALUES (2, 7, '2024-02-01');\n"
    "INSERT INTO KOLEKCJE_NAZWY VALUES (1, 0, 'Kolekcja A');\n"
    "INSERT INTO KOLEKCJE_NAZWY VALUES (2, 0, 'Nowa');\n"
    "INSERT INTO IMAGES (ID, NAZWA, OBRAZEK, DATAMOD) VALUES (1, 'i', x'0102FF', '2024-02-01 09:00');\n"
    "INSERT INTO PLYTKI (PLYTKA_ID, KOD_PRODUCENTA, DATAMOD) VALUES (1, 'new', '2024-02-01');\n"
    "INSERT INTO PLYTKI (PLYTKA_ID, KOD_PRODUCENTA, DATAMOD) VALUES (2, 'two', '2024-02-01');\n"
    "INSERT INTO PLYTKI_NAZWY VALUES (1, 0, 'TILE ONE');\n"
    "INSERT INTO PLYTKI_NAZWY VALUES (2, 0, 'Two');\n"
    "INSERT INTO PLYTKI_CENY VALUES (1, 0, 10.50, 12.92, 23);\n"
    "INSERT INTO PLYTKI_CENY VALUES (2, 0, 1234567890123456.78, 0.01, 23);\n");

TFirebirdSettings RemoteSettings()
{
    TFirebirdSettings settings = TFirebirdSettings::Defaults();
    settings.remote.password = kPassword;
    settings.trustedHosts = {QStringLiteral("127.0.0.1")};
    return settings;
}

// A remote base with a row the local base cannot take, and what the
// update's error names.
struct BadRowBase {
    const char *alias;
    QString changes; // to kRemote
    const char *row;    // "Table ..., key ...", as the error begins
    const char *reason; // a part of Firebird's reason
};

const std::vector<BadRowBase> &BadRowBases()
{
    static const std::vector<BadRowBase> bases{
        {"nullkey",
         QStringLiteral("DROP TABLE PLYTKI_NAZWY;\n"
                        "CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER, LANG_ID SMALLINT, NAZWA VARCHAR(255));\n"
                        "INSERT INTO PLYTKI_NAZWY VALUES (1, 0, 'TILE ONE');\n"
                        "INSERT INTO PLYTKI_NAZWY VALUES (2, NULL, 'Two');\n"),
         "Table PLYTKI_NAZWY, key PLYTKA_ID=2, LANG_ID=NULL", "LANG_ID"},
        {"longname",
         QStringLiteral("DROP TABLE PLYTKI_NAZWY;\n"
                        "CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER, LANG_ID SMALLINT, NAZWA VARCHAR(1000));\n"
                        "INSERT INTO PLYTKI_NAZWY VALUES (2, 0, '%1');\n")
             .arg(QString(600, QLatin1Char('n'))),
         "Table PLYTKI_NAZWY, key PLYTKA_ID=2, LANG_ID=0", "truncation"},
        {"textprice",
         QStringLiteral("DROP TABLE PLYTKI_CENY;\n"
                        "CREATE TABLE PLYTKI_CENY (PLYTKA_ID VARCHAR(10), LANG_ID SMALLINT, CENA VARCHAR(20), "
                        "CENA_KONCOWA VARCHAR(20), VAT VARCHAR(20));\n"
                        "INSERT INTO PLYTKI_CENY VALUES ('1', 0, '10.50', '12.92', '23');\n"
                        "INSERT INTO PLYTKI_CENY VALUES ('2', 0, 'ten', '0.01', '23');\n"),
         "Table PLYTKI_CENY, key PLYTKA_ID=2, LANG_ID=0", "conversion error"},
    };
    return bases;
}

// One server for every case, as starting one costs a second or so: the
// newer base, one converted at another date, one that lacks the collection
// names (the walk fails after INFO and the collections) and one with no rows
// at all.
class RemoteUpdateTest : public FirebirdTest {
protected:
    static void SetUpTestSuite()
    {
        testsupport::FirebirdClientRoot();
        server_ = new FirebirdServer(kPassword);
        CreateTileDatabase(server_->DatabasePath(QStringLiteral("newer")), TileSchema::Current, kRemote);
        CreateTileDatabase(server_->DatabasePath(QStringLiteral("reconverted")), TileSchema::Current,
                           QString(kRemote).replace(QStringLiteral("'c1'"), QStringLiteral("'c2'")));
        CreateTileDatabase(server_->DatabasePath(QStringLiteral("nonames")), TileSchema::Current,
                           kRemote + QStringLiteral("COMMIT;\nDROP TABLE KOLEKCJE_NAZWY;\n"));
        CreateTileDatabase(server_->DatabasePath(QStringLiteral("empty")), TileSchema::Current);
        for (const BadRowBase &bad : BadRowBases())
            CreateTileDatabase(server_->DatabasePath(QLatin1String(bad.alias)), TileSchema::Current,
                               kRemote + QStringLiteral("COMMIT;\n") + bad.changes);
        server_->Start();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    RemoteUpdateTest() { platform::SetNowSourceForTests([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6)); }); }
    ~RemoteUpdateTest() override { platform::SetNowSourceForTests({}); }

    // A local base from kLocal with `changes` applied, to be updated from
    // the alias.
    std::unique_ptr<TBaza> Local(const QString &alias, const QString &changes = {})
    {
        const QString path = DatabasePath(alias + QStringLiteral(".fdb"));
        CreateTileDatabase(path, TileSchema::Current, kLocal + QStringLiteral("COMMIT;\n") + changes);
        auto base = std::make_unique<TBaza>(Engines(0, RemoteSettings()));
        base->Path = path;
        base->DbUri = QStringLiteral("fdb://") + server_->ConnectionString(alias);
        base->OnProgress = [this](const QString &text, int stage, int percent) {
            progress_ << QStringLiteral("%1 %2 %3").arg(stage).arg(text).arg(percent);
        };
        return base;
    }

    // A local base from kLocal, to be updated from a base file of its own
    // made from `remote`, opened as the server's would be.
    std::unique_ptr<TBaza> LocalWithRemoteFile(const QString &alias, const QString &remote,
                                               TileSchema schema = TileSchema::Current)
    {
        const QString remotePath = DatabasePath(alias + QStringLiteral("-remote.fdb"));
        CreateTileDatabase(DatabasePath(alias + QStringLiteral(".fdb")), schema, kLocal);
        CreateTileDatabase(remotePath, schema, remote);
        auto base = std::make_unique<TBaza>(Engines(0, RemoteSettings()));
        base->Path = DatabasePath(alias + QStringLiteral(".fdb"));
        base->DbUri = remotePath;
        return base;
    }

    // Updates a local base made from `local` from a base file made from
    // `remote`, both named after the alias, and closes it.
    TBaza::TUpdateInfo UpdateBetweenFiles(const QString &alias, TileSchema schema, const QString &local, const QString &remote)
    {
        CreateTileDatabase(DatabasePath(alias + QStringLiteral(".fdb")), schema, local);
        CreateTileDatabase(DatabasePath(alias + QStringLiteral("-remote.fdb")), schema, remote);
        TBaza base(Engines(0, RemoteSettings()));
        base.Path = DatabasePath(alias + QStringLiteral(".fdb"));
        base.DbUri = DatabasePath(alias + QStringLiteral("-remote.fdb"));
        TBaza::TUpdateInfo result = base.UpdateFromRemote();
        base.CloseDB();
        return result;
    }

    // One value of the local base as another attachment sees it.
    QString Value(const QString &alias, const QString &sql)
    {
        auto engine = Engine(0);
        engine->OpenDB(DatabasePath(alias + QStringLiteral(".fdb")));
        const QStringList values = Column(*engine, sql, QStringLiteral("V"));
        return values.join(u'|');
    }

    QString Sidecar(const QString &alias, const QString &section, const QString &key) const
    {
        return TProfileIni(DatabasePath(alias + QStringLiteral(".ini"))).ReadString(section, key, QStringLiteral("<none>"));
    }

    // The local base holds kLocal's rows and its sidecar was not written.
    void ExpectAsBefore(const QString &alias)
    {
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT KLUCZ || '=' || WARTOSC AS V FROM INFO WHERE KLUCZ IN ('DATA', 'PRODUCENT') "
                                              "ORDER BY KLUCZ")),
                  QStringLiteral("DATA=2023-01-01|PRODUCENT=Stara"));
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT NAZWA AS V FROM KOLEKCJE_NAZWY ORDER BY KOLEKCJA_ID")), QStringLiteral("Old name"));
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT KOD_PRODUCENTA AS V FROM PLYTKI ORDER BY PLYTKA_ID")), QStringLiteral("old"));
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT NAZWA AS V FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID")), QStringLiteral("tile one"));
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT CAST(CENA AS VARCHAR(30)) AS V FROM PLYTKI_CENY ORDER BY PLYTKA_ID")),
                  QStringLiteral("9.00"));
        EXPECT_EQ(Sidecar(alias, QStringLiteral("UPDATE"), QStringLiteral("DATE")), QStringLiteral("<none>"));
    }

    // kRemote with DATAMOD of PLYTKI as a text column: tile 1's is
    // `first`, tile 2's a date.
    static QString RemoteWithTextDatamods(const QString &first)
    {
        return kRemote + QStringLiteral(
                   "COMMIT;\nDROP TABLE PLYTKI;\n"
                   "CREATE TABLE PLYTKI (PLYTKA_ID INTEGER NOT NULL, KOLEKCJA_ID INTEGER, KOD_PRODUCENTA VARCHAR(128), "
                   "DATAMOD VARCHAR(30));\n"
                   "INSERT INTO PLYTKI VALUES (1, 1, 'new', '%1');\nINSERT INTO PLYTKI VALUES (2, 1, 'two', '2024-02-01');\n")
                            .arg(first);
    }

    static inline FirebirdServer *server_ = nullptr;
    QStringList progress_;
};

} // namespace

TEST_F(RemoteUpdateTest, NewerRemoteRowsAreAppendedOrRewrittenByEachTablesRule)
{
    auto base = Local(QStringLiteral("newer"));
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_EQ(result.Collections, (QStringList{QStringLiteral("Kolekcja A"), QStringLiteral("Nowa")}));
    // A name that differs only in letter case is neither rewritten nor reported.
    EXPECT_EQ(result.Tiles, QStringList{QStringLiteral("Two")});
    EXPECT_TRUE(base->Opened);

    const QString newer = QStringLiteral("newer");
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT KLUCZ || '=' || WARTOSC AS V FROM INFO ORDER BY KLUCZ")),
              QStringLiteral("COMPAT20=yes|COMPAT21=yes|CONVERT_DATE=c1|DATA=2024-02-01|IDBAZY=314|PRODUCENT=Ceramika"));
    // A collection that is there is kept as it is.
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT PRODUCENT_ID AS V FROM KOLEKCJE ORDER BY KOLEKCJA_ID")), QStringLiteral("1|7"));
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT NAZWA AS V FROM KOLEKCJE_NAZWY ORDER BY KOLEKCJA_ID")),
              QStringLiteral("Kolekcja A|Nowa"));
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT OCTET_LENGTH(OBRAZEK) AS V FROM IMAGES")), QStringLiteral("3"));
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT KOD_PRODUCENTA AS V FROM PLYTKI ORDER BY PLYTKA_ID")), QStringLiteral("new|two"));
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT NAZWA AS V FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID")), QStringLiteral("tile one|Two"));
    EXPECT_EQ(Value(newer, QStringLiteral("SELECT CAST(CENA AS VARCHAR(30)) AS V FROM PLYTKI_CENY ORDER BY PLYTKA_ID")),
              QStringLiteral("10.50|1234567890123456.78"));

    EXPECT_EQ(Sidecar(newer, QStringLiteral("info"), QStringLiteral("BAZA")), QStringLiteral("Ceramika"));
    EXPECT_EQ(Sidecar(newer, QStringLiteral("info"), QStringLiteral("DATA")), QStringLiteral("2024-02-01"));
    EXPECT_EQ(Sidecar(newer, QStringLiteral("info"), QStringLiteral("IDBAZY")), QStringLiteral("314"));
    EXPECT_EQ(Sidecar(newer, QStringLiteral("UPDATE"), QStringLiteral("DATE")), QStringLiteral("2026-03-04"));

    const QString local = base->Path;
    const QString remote = base->DbUri;
    // Stage, text, percent of the row: the remote row number over the count.
    const QStringList expected{
        QStringLiteral("0 connecting local db '%1'... 0").arg(local),
        QStringLiteral("10 connecting remote db '%1'... 0").arg(remote),
        QStringLiteral("20 INFO 40"), QStringLiteral("20 INFO 60"), QStringLiteral("20 INFO 80"), QStringLiteral("20 INFO 100"),
        QStringLiteral("30 KOLEKCJE 50"), QStringLiteral("30 KOLEKCJE 100"),
        QStringLiteral("40 KOLEKCJE_NAZWY 50"), QStringLiteral("40 KOLEKCJE_NAZWY 100"),
        QStringLiteral("50 IMAGES 100"),
        QStringLiteral("60 PLYTKI 50"), QStringLiteral("60 PLYTKI 100"),
        QStringLiteral("70 PLYTKI_NAZWY 50"), QStringLiteral("70 PLYTKI_NAZWY 100"),
        QStringLiteral("80 PLYTKI_CENY 50"), QStringLiteral("80 PLYTKI_CENY 100"),
        QStringLiteral("90 ini regeneration 100"), QStringLiteral("100 update done. 100"),
    };
    EXPECT_EQ(progress_, expected);
}

TEST_F(RemoteUpdateTest, GatesAndConversionDatesDecideWhatIsWalked)
{
    struct Case {
        const char *name;
        QString changes;  // to the local base
        QString info;     // PRODUCENT, collection 1, image length, tile names, first price
        QStringList collections;
        QStringList tiles;
    };
    const Case cases[] = {
        // Same day at another hour: the pictures are not walked at all.
        {"images of the same day", QStringLiteral("UPDATE IMAGES SET DATAMOD = '2024-02-01 23:00';\n"),
         QStringLiteral("Ceramika|Kolekcja A|1|tile one,Two|10.50"), {QStringLiteral("Kolekcja A"), QStringLiteral("Nowa")},
         {QStringLiteral("Two")}},
        // A local tile as new as the remote ones: no tile, name or price is touched.
        {"tiles as new", QStringLiteral("UPDATE PLYTKI SET DATAMOD = '2024-02-01 23:59';\n"),
         QStringLiteral("Ceramika|Kolekcja A|3|tile one|9.00"), {QStringLiteral("Kolekcja A"), QStringLiteral("Nowa")}, {}},
        // Conversion dates equal but for letter case: the update runs, yet no
        // collection name is rewritten.
        {"conversion in capitals", QStringLiteral("UPDATE INFO SET WARTOSC = 'C1' WHERE KLUCZ = 'CONVERT_DATE';\n"),
         QStringLiteral("Ceramika|Old name|3|tile one,Two|10.50"), {QStringLiteral("Nowa")}, {QStringLiteral("Two")}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a local file of its own, all updated from the same base.
        const QString alias = QStringLiteral("newer");
        auto base = Local(alias, c.changes);
        const QString file = DatabasePath(QStringLiteral("case%1.fdb").arg(++n));
        base->CloseDB();
        ASSERT_TRUE(testsupport::Move(base->Path, file));
        base->Path = file;
        const TBaza::TUpdateInfo result = base->UpdateFromRemote();
        EXPECT_EQ(result.Collections, c.collections);
        EXPECT_EQ(result.Tiles, c.tiles);
        auto engine = Engine(0);
        engine->OpenDB(file);
        const QStringList values{
            Column(*engine, QStringLiteral("SELECT WARTOSC FROM INFO WHERE KLUCZ = 'PRODUCENT'"), QStringLiteral("WARTOSC")).join(u','),
            Column(*engine, QStringLiteral("SELECT NAZWA FROM KOLEKCJE_NAZWY WHERE KOLEKCJA_ID = 1"), QStringLiteral("NAZWA")).join(u','),
            Column(*engine, QStringLiteral("SELECT OCTET_LENGTH(OBRAZEK) AS L FROM IMAGES"), QStringLiteral("L")).join(u','),
            Column(*engine, QStringLiteral("SELECT NAZWA FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID"), QStringLiteral("NAZWA")).join(u','),
            Column(*engine, QStringLiteral("SELECT CAST(CENA AS VARCHAR(30)) AS C FROM PLYTKI_CENY WHERE PLYTKA_ID = 1"),
                   QStringLiteral("C")).join(u','),
        };
        EXPECT_EQ(values.join(u'|'), c.info);
    }
}

TEST_F(RemoteUpdateTest, FailuresChangeNothingLocally)
{
    const QString unchanged = QStringLiteral("Stara|1|Old name|tile one");
    const auto state = [this](const QString &alias) {
        return Value(alias, QStringLiteral("SELECT WARTOSC AS V FROM INFO WHERE KLUCZ = 'PRODUCENT'")) + QLatin1Char('|')
             + Value(alias, QStringLiteral("SELECT COUNT(*) AS V FROM KOLEKCJE")) + QLatin1Char('|')
             + Value(alias, QStringLiteral("SELECT NAZWA AS V FROM KOLEKCJE_NAZWY")) + QLatin1Char('|')
             + Value(alias, QStringLiteral("SELECT NAZWA AS V FROM PLYTKI_NAZWY"));
    };

    auto reconverted = Local(QStringLiteral("reconverted"));
    try {
        reconverted->UpdateFromRemote();
        ADD_FAILURE() << "another conversion date was accepted";
    } catch (const EDBUpdateRemoteVersionException &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Update unsuccessful... Trying to get complete FDB."));
    }
    reconverted->CloseDB();
    EXPECT_EQ(state(QStringLiteral("reconverted")), unchanged);

    // A table missing remotely ends the walk: INFO and the collections
    // written before it are taken back.
    auto noNames = Local(QStringLiteral("nonames"));
    EXPECT_THROW(noNames->UpdateFromRemote(), EDatabaseError);
    EXPECT_TRUE(progress_.contains(QStringLiteral("30 KOLEKCJE 100")));
    // Closing takes back whatever the connection still holds, as the caller does after a failure.
    noNames->CloseDB();
    EXPECT_EQ(state(QStringLiteral("nonames")), unchanged);
    EXPECT_EQ(Sidecar(QStringLiteral("nonames"), QStringLiteral("UPDATE"), QStringLiteral("DATE")), QStringLiteral("<none>"));

    auto unknown = Local(QStringLiteral("absent"));
    try {
        unknown->UpdateFromRemote();
        ADD_FAILURE() << "an unknown remote base opened";
    } catch (const EDBUpdateRemoteException &error) {
        EXPECT_TRUE(error.Message().endsWith(QStringLiteral("\nremoteDB->OpenDB(\"%1\")").arg(unknown->DbUri)))
            << error.Message().toStdString();
    }

    WriteFile(DatabasePath(QStringLiteral("broken.fdb")), "garbage");
    TBaza broken(Engines(0, RemoteSettings()));
    broken.Path = DatabasePath(QStringLiteral("broken.fdb"));
    broken.DbUri = unknown->DbUri;
    EXPECT_THROW(broken.UpdateFromRemote(), EDBUpdateLocalException);
}

TEST_F(RemoteUpdateTest, AnEmptyRemoteBaseReportsNoRowsAndLeavesTheSidecar)
{
    auto base = Local(QStringLiteral("empty"));
    // A sidecar that agrees with INFO.
    WriteFile(DatabasePath(QStringLiteral("empty.ini")), kLocalSidecar);
    // Both conversion dates empty: the update goes on.
    base->OpenDB();
    base->Engine()->ExecuteCommand(QStringLiteral("DELETE FROM INFO WHERE KLUCZ = 'CONVERT_DATE'"));
    dynamic_cast<TdmFDB &>(*base->Engine()).Commit();
    base->CloseDB();
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_TRUE(result.Collections.isEmpty());
    EXPECT_TRUE(result.Tiles.isEmpty());
    EXPECT_EQ(progress_, (QStringList{QStringLiteral("0 connecting local db '%1'... 0").arg(base->Path),
                                      QStringLiteral("10 connecting remote db '%1'... 0").arg(base->DbUri)}));
    EXPECT_EQ(Sidecar(QStringLiteral("empty"), QStringLiteral("UPDATE"), QStringLiteral("DATE")), QStringLiteral("<none>"));
}

// The rule's own key columns find the row to rewrite, also in a base whose
// tables declare no primary key.
TEST_F(RemoteUpdateTest, TablesWithoutPrimaryKeysAreRewrittenByTheRulesKeys)
{
    const QString alias = QStringLiteral("nokeys");
    // Without a key the remote table may name a tile twice: the second row
    // finds the first one written and rewrites it.
    auto base = LocalWithRemoteFile(alias, kRemote + QStringLiteral("INSERT INTO PLYTKI_NAZWY VALUES (2, 0, 'Two again');\n"),
                                    TileSchema::NoKeys);
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_EQ(result.Collections, (QStringList{QStringLiteral("Kolekcja A"), QStringLiteral("Nowa")}));
    EXPECT_EQ(result.Tiles, (QStringList{QStringLiteral("Two"), QStringLiteral("Two again")}));
    base->CloseDB();

    EXPECT_EQ(Value(alias, QStringLiteral("SELECT KLUCZ || '=' || WARTOSC AS V FROM INFO ORDER BY KLUCZ")),
              QStringLiteral("COMPAT20=yes|COMPAT21=yes|CONVERT_DATE=c1|DATA=2024-02-01|IDBAZY=314|PRODUCENT=Ceramika"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT NAZWA AS V FROM KOLEKCJE_NAZWY ORDER BY KOLEKCJA_ID")), QStringLiteral("Kolekcja A|Nowa"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT OCTET_LENGTH(OBRAZEK) AS V FROM IMAGES")), QStringLiteral("3"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT KOD_PRODUCENTA AS V FROM PLYTKI ORDER BY PLYTKA_ID")), QStringLiteral("new|two"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT NAZWA AS V FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID")),
              QStringLiteral("tile one|Two again"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT CAST(CENA AS VARCHAR(30)) AS V FROM PLYTKI_CENY ORDER BY PLYTKA_ID")),
              QStringLiteral("10.50|1234567890123456.78"));
}

// Prices are always rewritten: over every local row of their key (a null
// key finds the null one), as new rows where the key has none, and a key the
// remote table names twice is written twice over one row, whether the local
// table had prices or none.
TEST_F(RemoteUpdateTest, PricesGoOverEveryLocalRowOfTheirKeyOrInAsNewRows)
{
    const QString table = QStringLiteral(
        "COMMIT;\nDROP TABLE PLYTKI_CENY;\n"
        "CREATE TABLE PLYTKI_CENY (PLYTKA_ID INTEGER, LANG_ID SMALLINT, CENA NUMERIC(18,2), CENA_KONCOWA NUMERIC(18,2), "
        "VAT NUMERIC(18,2));\n");
    const QString remote = kRemote + table
        + QStringLiteral("INSERT INTO PLYTKI_CENY VALUES (1, 0, 10.50, 12.92, 23);\n"
                         "INSERT INTO PLYTKI_CENY VALUES (3, NULL, 3.33, 3.33, 23);\n"
                         "INSERT INTO PLYTKI_CENY VALUES (4, 0, 4.44, 4.44, 23);\n"
                         "INSERT INTO PLYTKI_CENY VALUES (5, 0, 5.00, 5.00, 23);\n"
                         "INSERT INTO PLYTKI_CENY VALUES (5, 0, 5.55, 5.55, 23);\n");
    const struct {
        const char *alias;
        QString localPrices;
    } cases[] = {
        {"prices-over", QStringLiteral("INSERT INTO PLYTKI_CENY VALUES (1, 0, 9.00, 9.00, 23);\n"
                                       "INSERT INTO PLYTKI_CENY VALUES (3, NULL, 1.00, 1.00, 23);\n"
                                       "INSERT INTO PLYTKI_CENY VALUES (4, 0, 4.00, 4.00, 23);\n"
                                       "INSERT INTO PLYTKI_CENY VALUES (4, 0, 4.01, 4.01, 23);\n")},
        {"prices-into-none", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alias);
        const QString alias = QLatin1String(c.alias);
        UpdateBetweenFiles(alias, TileSchema::Current, kLocal + table + c.localPrices, remote);
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT PLYTKA_ID || '/' || COALESCE(LANG_ID, 'null') || '=' || CENA AS V "
                                              "FROM PLYTKI_CENY ORDER BY PLYTKA_ID, CENA")),
                  c.localPrices.isEmpty() ? QStringLiteral("1/0=10.50|3/null=3.33|4/0=4.44|5/0=5.55")
                                          : QStringLiteral("1/0=10.50|3/null=3.33|4/0=4.44|4/0=4.44|5/0=5.55"));
    }
}

// Firebird's timestamps have no zone: a remote time that the local zone
// skips (Warsaw's clocks went from 02:00 to 03:00 on 31 March 2024) still
// passes the gates and is written as it stands.
TEST_F(RemoteUpdateTest, TimesInADaylightSavingGapAreReadAndWrittenAsTheyStand)
{
    // The zone goes back to the process's own once the test ends.
    struct ZoneReset {
        ~ZoneReset() { tzset(); }
    } reset;
    testsupport::ScopedEnv zone("TZ", "Europe/Warsaw");
    tzset();
    const QString alias = QStringLiteral("gap");
    auto base = LocalWithRemoteFile(
        alias, QString(kRemote)
                   .replace(QStringLiteral("'2024-02-01 09:00'"), QStringLiteral("'2024-03-31 02:30'"))
                   .replace(QStringLiteral("(1, 'new', '2024-02-01')"), QStringLiteral("(1, 'new', '2024-03-31 02:30:15.5')")));
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_EQ(result.Tiles, QStringList{QStringLiteral("Two")});
    base->CloseDB();

    EXPECT_EQ(Value(alias, QStringLiteral("SELECT CAST(DATAMOD AS VARCHAR(30)) AS V FROM IMAGES")),
              QStringLiteral("2024-03-31 02:30:00.0000"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT KOD_PRODUCENTA || ' ' || CAST(DATAMOD AS VARCHAR(30)) AS V FROM PLYTKI ORDER BY PLYTKA_ID")),
              QStringLiteral("new 2024-03-31 02:30:15.5000|two 2024-02-01 00:00:00.0000"));
    // Read back through the engine, the time is the same wall-clock time.
    auto engine = Engine(0);
    engine->OpenDB(base->Path);
    const QVariant moment = engine->OpenQuery(QStringLiteral("SELECT MAX(DATAMOD) AS TEST FROM PLYTKI"))->FieldValue(QStringLiteral("TEST"));
    EXPECT_EQ(moment.toDateTime(), QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15, 500), Qt::UTC));
}

// The update is a transaction of its own: when it fails, what the opening
// of the base did (here its units step) stays.
TEST_F(RemoteUpdateTest, AFailedUpdateTakesBackOnlyItsOwnWork)
{
    auto base = Local(QStringLiteral("nonames"), QStringLiteral("DELETE FROM INFO WHERE KLUCZ = 'COMPAT20';\n"));
    EXPECT_THROW(base->UpdateFromRemote(), EDatabaseError);
    base->CloseDB();
    const QString alias = QStringLiteral("nonames");
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT KLUCZ || '=' || WARTOSC AS V FROM INFO ORDER BY KLUCZ")),
              QStringLiteral("COMPAT20=yes|COMPAT21=yes|CONVERT_DATE=c1|DATA=2023-01-01|IDBAZY=314|PRODUCENT=Stara"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) AS V FROM JEDNOSTKI")), QStringLiteral("4"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) AS V FROM KOLEKCJE")), QStringLiteral("1"));
}

// Once the update committed, its attachment holds no transaction until the
// base is used again: the sidecar's values were read before the commit.
TEST_F(RemoteUpdateTest, TheUpdateHoldsNoTransactionOnceItCommitted)
{
    auto base = Local(QStringLiteral("newer"));
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_EQ(result.Tiles, QStringList{QStringLiteral("Two")});
    EXPECT_EQ(Sidecar(QStringLiteral("newer"), QStringLiteral("info"), QStringLiteral("BAZA")), QStringLiteral("Ceramika"));
    const auto othersTransactions = [&] {
        TFirebirdConnection watcher;
        watcher.OpenPath(base->Path, TFirebirdSettings::Defaults(), QString());
        // The engine's own attachments (its garbage collector's) left out.
        const auto count = watcher.Select(QStringLiteral(
            "SELECT COUNT(*) FROM MON$TRANSACTIONS T JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID "
            "WHERE A.MON$SYSTEM_FLAG = 0 AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        return count->Fetch() ? count->Value(0).toInt() : -1;
    };
    EXPECT_EQ(othersTransactions(), 0);
    // The base's next statement starts one.
    EXPECT_EQ(base->GetInfo(QStringLiteral("PRODUCENT"), QString()), QStringLiteral("Ceramika"));
    EXPECT_EQ(Column(*base->Engine(), QStringLiteral("SELECT NAZWA FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID"), QStringLiteral("NAZWA")),
              (QStringList{QStringLiteral("tile one"), QStringLiteral("Two")}));
    EXPECT_EQ(othersTransactions(), 1);
}

// A sidecar that cannot be written after the commit is the update's
// warning; the rows stay written.
TEST_F(RemoteUpdateTest, ASidecarThatCannotBeWrittenIsAWarningOfACommittedUpdate)
{
    auto base = Local(QStringLiteral("newer"));
    ASSERT_TRUE(QDir().mkpath(DatabasePath(QStringLiteral("newer.ini"))));
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_EQ(result.Tiles, QStringList{QStringLiteral("Two")});
    ASSERT_EQ(result.Warnings.size(), 1);
    EXPECT_TRUE(result.Warnings[0].contains(DatabasePath(QStringLiteral("newer.ini")))) << result.Warnings[0].toStdString();
    base->CloseDB();
    EXPECT_EQ(Value(QStringLiteral("newer"), QStringLiteral("SELECT NAZWA AS V FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID")),
              QStringLiteral("tile one|Two"));
}

// A sidecar that is a link out of the databases' folder is replaced by the
// regenerated file; the file it pointed to stays as it was.
TEST_F(RemoteUpdateTest, ALinkedSidecarIsRegeneratedInPlaceNotWrittenThrough)
{
    auto base = Local(QStringLiteral("newer"));
    const QString iniPath = DatabasePath(QStringLiteral("newer.ini"));
    const QString outside = LinkOutside(iniPath, "[info]\r\nURL=kept\r\n");
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_TRUE(result.Warnings.isEmpty()) << result.Warnings.join(u'\n').toStdString();
    base->CloseDB();
    EXPECT_EQ(testsupport::ReadFile(outside), QByteArray("[info]\r\nURL=kept\r\n"));
    EXPECT_FALSE(QFileInfo(iniPath).isSymLink());
    const TProfileIni ini(iniPath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("info"), QStringLiteral("IDBAZY"), QString()), QStringLiteral("314"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("UPDATE"), QStringLiteral("DATE"), QString()), QStringLiteral("2026-03-04"));
}

namespace {

void KillAtTheCommit(TUpdateStep step)
{
    if (step == TUpdateStep::Committed)
        ::raise(SIGKILL);
}

void FailTheIdentityRead(TUpdateStep step)
{
    if (step == TUpdateStep::ReadingIdentity)
        throw EDatabaseError(QStringLiteral("INFO cannot be read"));
}

} // namespace

// However an update that changed INFO ends, the next scan's identity is
// INFO's: a process killed between the commit and the sidecar's write, and
// an identity that could not be read for the sidecar, leave a sidecar that
// sends the scan to INFO; and an update that finds a sidecar telling other
// values than INFO (left so by an earlier kill) writes it again, though it
// changes no row.
TEST_F(RemoteUpdateTest, TheSidecarAgreesWithInfoAfterAKillAtTheCommit)
{
    const QString iniPath = DatabasePath(QStringLiteral("newer.ini"));
    const auto nextScan = [&](const QString &path) {
        TBaza next(Engines(0, RemoteSettings()));
        const TBaza::TDBInfo info = next.GetDBInfo(path);
        return info.Name + QLatin1Char('|') + info.Date + QLatin1Char('|') + info.Id;
    };
    const QString updated = QStringLiteral("Ceramika|2024-02-01|314");
    {
        auto base = Local(QStringLiteral("newer"));
        WriteFile(iniPath, kLocalSidecar);
        const pid_t pid = ::fork();
        if (pid == 0) {
            SetUpdateStepHookForTests(KillAtTheCommit);
            try {
                base->UpdateFromRemote();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(Value(QStringLiteral("newer"), QStringLiteral("SELECT NAZWA AS V FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID")),
                  QStringLiteral("tile one|Two"));
        EXPECT_EQ(nextScan(base->Path), updated);
        EXPECT_EQ(Sidecar(QStringLiteral("newer"), QStringLiteral("info"), QStringLiteral("BAZA")), QStringLiteral("Ceramika"));
    }
    {
        // The rows are all there: the update writes none, but the sidecar.
        WriteFile(iniPath, kLocalSidecar);
        TBaza again(Engines(0, RemoteSettings()));
        again.Path = DatabasePath(QStringLiteral("newer.fdb"));
        again.DbUri = QStringLiteral("fdb://") + server_->ConnectionString(QStringLiteral("newer"));
        const TBaza::TUpdateInfo result = again.UpdateFromRemote();
        again.CloseDB();
        EXPECT_TRUE(result.Tiles.isEmpty() && result.Collections.isEmpty());
        EXPECT_TRUE(result.Warnings.isEmpty()) << result.Warnings.join(u'\n').toStdString();
        EXPECT_EQ(nextScan(again.Path), updated);
    }
    {
        ASSERT_TRUE(QFile::remove(DatabasePath(QStringLiteral("newer.fdb"))));
        auto base = Local(QStringLiteral("newer"));
        WriteFile(iniPath, kLocalSidecar);
        SetUpdateStepHookForTests(FailTheIdentityRead);
        TBaza::TUpdateInfo result;
        try {
            result = base->UpdateFromRemote();
        } catch (...) {
            SetUpdateStepHookForTests(nullptr);
            throw;
        }
        SetUpdateStepHookForTests(nullptr);
        base->CloseDB();
        ASSERT_EQ(result.Warnings.size(), 1);
        EXPECT_TRUE(result.Warnings[0].contains(QStringLiteral("INFO cannot be read"))) << result.Warnings[0].toStdString();
        EXPECT_EQ(nextScan(base->Path), updated);
    }
}

// A row that another attachment holds (a design program editing a price,
// say) stops the update at once with the lock conflict, and what the update
// wrote before it is taken back. The update runs on a thread of its own, so
// an update that waits for the row fails the test instead of hanging it.
TEST_F(RemoteUpdateTest, ARowHeldByAnotherAttachmentFailsTheUpdateAtOnce)
{
    const QString alias = QStringLiteral("newer");
    auto base = Local(alias);
    TFirebirdConnection holder;
    holder.OpenPath(base->Path, TFirebirdSettings::Defaults(), QString());
    holder.Execute(QStringLiteral("UPDATE PLYTKI_CENY SET VAT = 8 WHERE PLYTKA_ID = 1"));

    auto update = std::async(std::launch::async, [&base] {
        try {
            base->UpdateFromRemote();
            return QStringLiteral("no error");
        } catch (const Exception &error) {
            return error.Message();
        }
    });
    const bool returned = update.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Lets an update that waits go on, so the test ends either way.
    holder.Discard();
    const QString message = update.get();
    EXPECT_TRUE(returned) << "the update waited for the held row";
    EXPECT_TRUE(message.contains(QStringLiteral("lock conflict"), Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_TRUE(progress_.contains(QStringLiteral("80 PLYTKI_CENY 50")));
    base->CloseDB();

    EXPECT_EQ(Value(alias, QStringLiteral("SELECT WARTOSC AS V FROM INFO WHERE KLUCZ = 'PRODUCENT'")), QStringLiteral("Stara"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) AS V FROM KOLEKCJE")), QStringLiteral("1"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT KOD_PRODUCENTA AS V FROM PLYTKI ORDER BY PLYTKA_ID")), QStringLiteral("old"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT CAST(CENA AS VARCHAR(30)) || '/' || CAST(VAT AS VARCHAR(30)) AS V FROM PLYTKI_CENY")),
              QStringLiteral("9.00/23.00"));
}

// The update reads committed rows: a name another attachment commits while
// the tiles are written is found when the names are walked, so it is
// neither written again nor reported.
TEST_F(RemoteUpdateTest, RowsCommittedElsewhereDuringTheUpdateAreSeen)
{
    auto base = Local(QStringLiteral("newer"));
    TFirebirdConnection other;
    other.OpenPath(base->Path, TFirebirdSettings::Defaults(), QString());
    bool committed = false;
    base->OnProgress = [&](const QString &, int stage, int) {
        if (stage != 60 || committed)
            return;
        committed = true;
        other.Execute(QStringLiteral("INSERT INTO PLYTKI_NAZWY VALUES (2, 0, 'Two')"));
        other.Commit();
    };
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_TRUE(committed);
    EXPECT_TRUE(result.Tiles.isEmpty()) << result.Tiles.toList().join(u',').toStdString();
}

// A row the local base cannot take (a NULL key, a name too long for its
// column, a price that is no number) fails the update with the table, the
// key and the reason, and nothing of the update stays: no name without its
// price, no row the date gates would never bring back.
TEST_F(RemoteUpdateTest, ARowThatCannotBeWrittenFailsTheWholeUpdate)
{
    for (const BadRowBase &bad : BadRowBases()) {
        SCOPED_TRACE(bad.alias);
        const QString alias = QLatin1String(bad.alias);
        auto base = Local(alias);
        QString message;
        try {
            const TBaza::TUpdateInfo result = base->UpdateFromRemote();
            ADD_FAILURE() << "reported as updated: " << result.Tiles.toList().join(u',').toStdString();
        } catch (const EDatabaseError &error) {
            message = error.Message();
        }
        EXPECT_TRUE(message.startsWith(QLatin1String(bad.row) + QStringLiteral(": the row cannot be written (")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(bad.reason), Qt::CaseInsensitive)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("; the update is taken back"))) << message.toStdString();
        base->CloseDB();

        ExpectAsBefore(alias);
    }
}

// A remote table whose latest DATAMOD is no date cannot be gated by its
// dates: the update fails and says why, and nothing moves, INFO's DATA
// included, so the next run tries the base again.
TEST_F(RemoteUpdateTest, ARemoteLatestDatamodThatIsNoDateFailsTheUpdate)
{
    const QString alias = QStringLiteral("nodate-gate");
    auto base = LocalWithRemoteFile(alias, RemoteWithTextDatamods(QStringLiteral("soon")));
    QString message;
    try {
        const TBaza::TUpdateInfo result = base->UpdateFromRemote();
        ADD_FAILURE() << "reported as updated, warnings: " << result.Warnings.join(u'|').toStdString();
    } catch (const EDatabaseError &error) {
        message = error.Message();
    }
    EXPECT_EQ(message, QStringLiteral("PLYTKI: the remote base's latest DATAMOD, 'soon', is no date, so the table cannot "
                                      "be compared by its dates; the update is taken back"));
    base->CloseDB();
    ExpectAsBefore(alias);
}

// A row whose DATAMOD is no date is left as it was, and the update says so
// instead of passing it over in silence.
TEST_F(RemoteUpdateTest, ARowDatamodThatIsNoDateIsAWarning)
{
    const QString alias = QStringLiteral("nodate-row");
    auto base = LocalWithRemoteFile(alias, RemoteWithTextDatamods(QStringLiteral("-")));
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    EXPECT_EQ(result.Warnings, QStringList{QStringLiteral("PLYTKI: rows whose DATAMOD is no date were left as they were: 1")});
    EXPECT_EQ(result.Tiles, QStringList{QStringLiteral("Two")});
    base->CloseDB();
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT WARTOSC AS V FROM INFO WHERE KLUCZ = 'PRODUCENT'")), QStringLiteral("Ceramika"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT KOD_PRODUCENTA AS V FROM PLYTKI ORDER BY PLYTKA_ID")), QStringLiteral("old|two"));
}

// Firebird keeps tenths of a millisecond; the update copies them as they are.
TEST_F(RemoteUpdateTest, TimestampsAreCopiedToTheTenthOfAMillisecond)
{
    const QString alias = QStringLiteral("exact");
    auto base = LocalWithRemoteFile(
        alias, QString(kRemote)
                   .replace(QStringLiteral("'2024-02-01 09:00'"), QStringLiteral("'2024-02-01 09:00:00.1234'"))
                   .replace(QStringLiteral("(2, 'two', '2024-02-01')"), QStringLiteral("(2, 'two', '2024-02-01 23:59:59.9999')")));
    base->UpdateFromRemote();
    base->CloseDB();
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT CAST(DATAMOD AS VARCHAR(30)) AS V FROM IMAGES")),
              QStringLiteral("2024-02-01 09:00:00.1234"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT CAST(DATAMOD AS VARCHAR(30)) AS V FROM PLYTKI ORDER BY PLYTKA_ID")),
              QStringLiteral("2024-02-01 00:00:00.0000|2024-02-01 23:59:59.9999"));
}

// Keys beyond ASCII are matched by their letters, case counting: a local
// INFO row keyed in Polish is rewritten, not written a second time, and a
// key that differs only in its letters' case is a row of its own.
TEST_F(RemoteUpdateTest, KeysWithPolishLettersFindTheirLocalRows)
{
    for (const TileSchema schema : {TileSchema::Current, TileSchema::NoKeys}) {
        const QString alias = schema == TileSchema::Current ? QStringLiteral("polish") : QStringLiteral("polish-nokeys");
        SCOPED_TRACE(alias.toStdString());
        UpdateBetweenFiles(alias, schema,
                           kLocal + QStringLiteral("INSERT INTO INFO VALUES ('Zażółć gęślą jaźń', 'stara', 0);\n"
                                                   "INSERT INTO INFO VALUES ('gęś', 'mała', 0);\n"),
                           kRemote + QStringLiteral("INSERT INTO INFO VALUES ('Zażółć gęślą jaźń', 'nowa', 0);\n"
                                                    "INSERT INTO INFO VALUES ('GĘŚ', 'duża', 0);\n"));

        EXPECT_EQ(Value(alias, QStringLiteral("SELECT KLUCZ || '=' || WARTOSC AS V FROM INFO WHERE KLUCZ NOT SIMILAR TO "
                                              "'[A-Z0-9_]+' ORDER BY KLUCZ")),
                  QStringLiteral("GĘŚ=duża|Zażółć gęślą jaźń=nowa|gęś=mała"));
    }
}

namespace {

// kRemote's tables of tiles with tiles 3 to 3000 added, each with its name
// (`name`, an expression of the tile's number I) and its price; `changes` go
// before them.
QString RemoteWithManyTiles(const QString &changes, const QString &name = QStringLiteral("'Tile ' || :I"))
{
    return kRemote + QStringLiteral("COMMIT;\n") + changes
        + QStringLiteral("COMMIT;\nSET TERM ^ ;\n"
                         "EXECUTE BLOCK AS DECLARE I INTEGER = 3; BEGIN\n"
                         "  WHILE (I <= 3000) DO BEGIN\n"
                         "    INSERT INTO PLYTKI (PLYTKA_ID, KOD_PRODUCENTA, DATAMOD) VALUES (:I, 'K-' || :I, '2024-02-01');\n"
                         "    INSERT INTO PLYTKI_NAZWY (PLYTKA_ID, LANG_ID, NAZWA) VALUES (:I, 0, %1);\n"
                         "    INSERT INTO PLYTKI_CENY (PLYTKA_ID, LANG_ID, CENA, VAT) VALUES (:I, 0, :I / 100.00, 23);\n"
                         "    I = I + 1;\n"
                         "  END\n"
                         "END^\n"
                         "SET TERM ; ^\n")
              .arg(name);
}

} // namespace

// A table of thousands of rows is written whole, each row once, in the
// remote base's order.
TEST_F(RemoteUpdateTest, ATableOfThousandsOfRowsIsWrittenWholeInItsOrder)
{
    const QString alias = QStringLiteral("many");
    auto base = LocalWithRemoteFile(alias, RemoteWithManyTiles({}));
    const TBaza::TUpdateInfo result = base->UpdateFromRemote();
    base->CloseDB();

    QStringList names{QStringLiteral("Two")};
    for (int tile = 3; tile <= 3000; ++tile)
        names << QStringLiteral("Tile %1").arg(tile);
    EXPECT_EQ(result.Tiles, names);
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) || ' ' || SUM(PLYTKA_ID) || ' ' || SUM(IIF(KOD_PRODUCENTA = "
                                          "'K-' || PLYTKA_ID, 1, 0)) AS V FROM PLYTKI")),
              QStringLiteral("3000 4501500 2998"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) || ' ' || SUM(IIF(NAZWA = 'Tile ' || PLYTKA_ID, 1, 0)) AS V "
                                          "FROM PLYTKI_NAZWY")),
              QStringLiteral("3000 2998"));
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) || ' ' || SUM(CENA) AS V FROM PLYTKI_CENY WHERE PLYTKA_ID >= 3")),
              QStringLiteral("2998 45014.97"));
}

// A failure halfway through a large table fails the whole update, with the
// message the row's failure gives when the rows are read one by one, and
// nothing is committed: a fetch that fails (a computed price that divides
// by zero at tile 1500), and a write that fails (tile 1500's name is too
// long for the local column).
TEST_F(RemoteUpdateTest, AFailureHalfwayThroughALargeTableFailsTheWholeUpdate)
{
    const struct {
        const char *alias;
        QString changes;
        QString name;
        const char *table; // whose rows, read one by one, end in the failure
        const char *written; // else the start of the write's error
    } cases[] = {
        {"fetch-fails",
         QStringLiteral("DROP TABLE PLYTKI_CENY;\n"
                        "CREATE TABLE PLYTKI_CENY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, CENA NUMERIC(18,2), "
                        "CENA_KONCOWA COMPUTED BY (CENA / (PLYTKA_ID - 1500)), VAT NUMERIC(18,2));\n"
                        "INSERT INTO PLYTKI_CENY (PLYTKA_ID, LANG_ID, CENA, VAT) VALUES (1, 0, 10.50, 23);\n"
                        "INSERT INTO PLYTKI_CENY (PLYTKA_ID, LANG_ID, CENA, VAT) VALUES (2, 0, 0.01, 23);\n"),
         QStringLiteral("'Tile ' || :I"), "PLYTKI_CENY", nullptr},
        {"write-fails",
         QStringLiteral("DROP TABLE PLYTKI_NAZWY;\n"
                        "CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, NAZWA VARCHAR(1000));\n"
                        "INSERT INTO PLYTKI_NAZWY VALUES (1, 0, 'TILE ONE');\n"
                        "INSERT INTO PLYTKI_NAZWY VALUES (2, 0, 'Two');\n"),
         QStringLiteral("IIF(:I = 1500, LPAD('', 600, 'n'), 'Tile ' || :I)"), nullptr,
         "Table PLYTKI_NAZWY, key PLYTKA_ID=1500, LANG_ID=0: the row cannot be written ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alias);
        const QString alias = QLatin1String(c.alias);
        auto base = LocalWithRemoteFile(alias, RemoteWithManyTiles(c.changes, c.name));
        QString expected = QLatin1String(c.written);
        if (c.table) {
            TFirebirdConnection remote;
            remote.OpenPath(base->DbUri, TFirebirdSettings::Defaults(), QString());
            const auto rows = remote.Select(QStringLiteral("SELECT * FROM ") + QLatin1String(c.table));
            int fetched = 0;
            try {
                while (rows->Fetch())
                    ++fetched;
            } catch (const EDatabaseError &error) {
                expected = error.Message();
            }
            EXPECT_EQ(fetched, 1499);
            ASSERT_FALSE(expected.isEmpty());
            remote.Close();
        }
        QString message;
        try {
            base->UpdateFromRemote();
            ADD_FAILURE() << "reported as updated";
        } catch (const EDatabaseError &error) {
            message = error.Message();
        }
        if (c.table)
            EXPECT_EQ(message, expected);
        else
            EXPECT_TRUE(message.startsWith(expected)) << message.toStdString();
        base->CloseDB();
        ExpectAsBefore(alias);
        EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) AS V FROM PLYTKI")), QStringLiteral("1"));
    }
}

namespace {

// INSERTs of tiles written "ID=CODE@DAY" and of tile names written
// "ID/LANG=NAME", each list separated by commas.
QString TilesAndNames(const QString &tiles, const QString &names)
{
    QString sql;
    for (const QString &tile : tiles.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = tile.split(QRegularExpression(QStringLiteral("[=@]")));
        sql += QStringLiteral("INSERT INTO PLYTKI (PLYTKA_ID, KOD_PRODUCENTA, DATAMOD) VALUES (%1, '%2', '%3');\n")
                   .arg(parts[0], parts[1], parts[2]);
    }
    for (const QString &name : names.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/=]")));
        sql += QStringLiteral("INSERT INTO PLYTKI_NAZWY VALUES (%1, %2, '%3');\n").arg(parts[0], parts[1], parts[2]);
    }
    return sql;
}

const QString kNamesWithoutKey = QStringLiteral(
    "COMMIT;\nDROP TABLE PLYTKI_NAZWY;\n"
    "CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER, LANG_ID SMALLINT, NAZWA VARCHAR(255));\n");
const QString kNamesKeyedByLanguage = QStringLiteral(
    "COMMIT;\nDROP TABLE PLYTKI_NAZWY;\n"
    "CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, NAZWA VARCHAR(255), "
    "PRIMARY KEY (LANG_ID, PLYTKA_ID));\n");

} // namespace

// Tables keyed by whole numbers on both sides are merged, the local rows
// read in their key's order, for as long as the remote rows come in it; the
// rows the update finds, adds and leaves are those a look-up of every local
// key finds (and the bases without keys, which go by that look-up, give the
// same). A day or a name compared equal leaves the row.
// Where a side holds a key twice or a null key the tables go by the
// look-up, as the engine's order among rows of one key is not theirs.
TEST_F(RemoteUpdateTest, TilesAreFoundAddedOrLeftByTheirKeysInAnyOrder)
{
    const QString info = QStringLiteral("INSERT INTO INFO VALUES ('CONVERT_DATE', 'c1', 0);\nCOMMIT;\n");
    const struct {
        const char *alias;
        QString local;  // rows, after any change of a table
        QString remote;
        const char *tiles; // the names reported
        const char *codes; // PLYTKI after the update, by key
        const char *names; // PLYTKI_NAZWY
        bool bothSchemas;  // run without primary keys as well
    } cases[] = {
        {"interleaved",
         TilesAndNames(QStringLiteral("1=o1@2023-01-01,3=o3@2023-01-01,5=o5@2023-01-01"), QStringLiteral("1/0=L1,3/0=L3,5/0=L5")),
         TilesAndNames(QStringLiteral("2=n2@2024-02-01,3=n3@2023-01-01,4=n4@2024-02-01,5=n5@2024-02-01,6=n6@2024-02-01"),
                       QStringLiteral("2/0=R2,3/0=l3,4/0=R4,5/0=R5,6/0=R6")),
         "R2,R4,R5,R6", "1=o1|2=n2|3=o3|4=n4|5=n5|6=n6", "1/0=L1|2/0=R2|3/0=L3|4/0=R4|5/0=R5|6/0=R6", true},
        {"remote keys below the local ones",
         TilesAndNames(QStringLiteral("10=o10@2023-01-01,11=o11@2023-01-01"), QStringLiteral("10/0=L10,11/0=L11")),
         TilesAndNames(QStringLiteral("1=n1@2024-02-01,2=n2@2024-02-01"), QStringLiteral("1/0=R1,2/0=R2")), "R1,R2",
         "1=n1|2=n2|10=o10|11=o11", "1/0=R1|2/0=R2|10/0=L10|11/0=L11", true},
        {"remote keys above the local ones",
         TilesAndNames(QStringLiteral("1=o1@2023-01-01,2=o2@2023-01-01"), QStringLiteral("1/0=L1,2/0=L2")),
         TilesAndNames(QStringLiteral("2=n2@2024-02-01,10=n10@2024-02-01,11=n11@2024-02-01"),
                       QStringLiteral("2/0=L2,10/0=R10,11/0=R11")),
         "R10,R11", "1=o1|2=n2|10=n10|11=n11", "1/0=L1|2/0=L2|10/0=R10|11/0=R11", true},
        {"two keys",
         TilesAndNames(QStringLiteral("1=o1@2023-01-01,2=o2@2023-01-01"), QStringLiteral("1/1=a,2/0=b,3/5=c")),
         TilesAndNames(QStringLiteral("1=n1@2024-02-01,2=n2@2024-02-01"), QStringLiteral("1/0=x,1/1=A,1/2=y,2/0=z,3/4=w")),
         "x,y,z,w", "1=n1|2=n2", "1/0=x|1/1=a|1/2=y|2/0=z|3/4=w|3/5=c", true},
        {"negative and largest keys",
         TilesAndNames(QStringLiteral("-5=o-5@2023-01-01,7=o7@2023-01-01"), QStringLiteral("-5/0=L-5,7/0=L7")),
         TilesAndNames(QStringLiteral("-10=n-10@2024-02-01,-5=n-5@2024-02-01,3=n3@2024-02-01,7=n7@2023-01-01,"
                                      "2147483647=nmax@2024-02-01"),
                       QStringLiteral("-10/0=R-10,-5/0=L-5,3/0=R3,7/0=R7,2147483647/-32768=Rmax")),
         "R-10,R3,R7,Rmax", "-10=n-10|-5=n-5|3=n3|7=o7|2147483647=nmax",
         "-10/0=R-10|-5/0=L-5|3/0=R3|7/0=R7|2147483647/-32768=Rmax", true},
        // Merged in the order of the primary key, the language first.
        {"a key in another order than the rule's",
         kNamesKeyedByLanguage
             + TilesAndNames(QStringLiteral("1=o1@2023-01-01,2=o2@2023-01-01"), QStringLiteral("1/1=a,2/0=b,3/1=c")),
         kNamesKeyedByLanguage
             + TilesAndNames(QStringLiteral("1=n1@2024-02-01,2=n2@2024-02-01"), QStringLiteral("2/0=b,3/0=x,1/1=y,2/1=z,3/1=C")),
         "x,y,z", "1=n1|2=n2", "1/1=y|2/0=b|2/1=z|3/0=x|3/1=c", false},
        // Merged while the keys ascend, then looked up, in the remote base's order.
        {"remote rows out of their key's order",
         TilesAndNames(QStringLiteral("4=o4@2023-01-01,5=o5@2023-01-01"), QStringLiteral("4/0=L4,5/0=L5")),
         TilesAndNames(QStringLiteral("1=n1@2024-02-01,6=n6@2024-02-01,2=n2@2024-02-01,4=n4@2024-02-01,5=n5@2023-01-01"),
                       QStringLiteral("1/0=R1,6/0=R6,2/0=R2,4/0=R4,5/0=L5")),
         "R1,R6,R2,R4", "1=n1|2=n2|4=n4|5=o5|6=n6", "1/0=R1|2/0=R2|4/0=R4|5/0=L5|6/0=R6", true},
        // A tile of a later day than every local one is rewritten unread; a
        // null local day is day 0, later than days before 1900.
        {"a null day beside days before 1900",
         QStringLiteral("INSERT INTO PLYTKI (PLYTKA_ID, KOD_PRODUCENTA, DATAMOD) VALUES (1, 'o1', NULL);\n")
             + TilesAndNames(QStringLiteral("2=o2@1850-01-01"), {}),
         TilesAndNames(QStringLiteral("1=n1@1890-01-01,2=n2@1890-01-01,3=n3@1890-01-01"), {}), "", "1=o1|2=n2|3=n3", "",
         true},
        // Days count, not times: a tile of the local latest day goes by its own row.
        {"times of day around the local latest day",
         TilesAndNames(QStringLiteral("0=o0@2024-02-01 08:00,1=o1@2024-02-01 23:59:59,2=o2@2024-01-01"), {}),
         TilesAndNames(QStringLiteral("0=n0@2024-02-01 10:00,1=n1@2024-02-02 00:00:01,2=n2@2024-02-01 00:00,"
                                      "3=n3@2024-02-01 12:00,4=n4@2024-02-02 10:00"),
                       {}),
         "", "0=o0|1=n1|2=n2|3=n3|4=n4", "", true},
        // The later row finds the one written before it.
        {"a remote key twice", TilesAndNames(QStringLiteral("1=o1@2023-01-01"), QStringLiteral("1/0=L1")),
         kNamesWithoutKey
             + TilesAndNames(QStringLiteral("1=n1@2024-02-01,2=n2@2024-02-01"), QStringLiteral("2/0=Two,1/0=L1,2/0=Two again")),
         "Two,Two again", "1=n1|2=n2", "1/0=L1|2/0=Two again", false},
        // The first local row of a key gives the compared name; every row of the key is rewritten.
        {"a local key twice",
         kNamesWithoutKey + TilesAndNames(QStringLiteral("1=o1@2023-01-01,2=o2@2023-01-01"), QStringLiteral("1/0=a,1/0=b,2/0=c,2/0=d")),
         TilesAndNames(QStringLiteral("1=n1@2024-02-01,2=n2@2024-02-01"), QStringLiteral("1/0=A,2/0=D")), "D", "1=n1|2=n2",
         "1/0=a|1/0=b|2/0=D|2/0=D", false},
        {"null keys", kNamesWithoutKey + TilesAndNames(QStringLiteral("1=o1@2023-01-01"), QStringLiteral("1/NULL=n,2/0=k")),
         kNamesWithoutKey + TilesAndNames(QStringLiteral("1=n1@2024-02-01"), QStringLiteral("2/NULL=p,1/NULL=m,2/0=k")),
         "p,m", "1=n1", "1/null=m|2/null=p|2/0=k", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        for (const TileSchema schema : {TileSchema::Current, TileSchema::NoKeys}) {
            if (schema == TileSchema::NoKeys && !c.bothSchemas)
                continue;
            const QString alias = QStringLiteral("order%1").arg(++n);
            SCOPED_TRACE(std::string(c.alias) + (schema == TileSchema::NoKeys ? ", without keys" : ""));
            const TBaza::TUpdateInfo result =
                UpdateBetweenFiles(alias, schema, info + c.local, info + c.remote);
            EXPECT_EQ(result.Tiles.toList().join(u','), QLatin1String(c.tiles));
            EXPECT_EQ(Value(alias, QStringLiteral("SELECT PLYTKA_ID || '=' || KOD_PRODUCENTA AS V FROM PLYTKI ORDER BY PLYTKA_ID")),
                      QLatin1String(c.codes));
            EXPECT_EQ(Value(alias, QStringLiteral("SELECT PLYTKA_ID || '/' || COALESCE(LANG_ID, 'null') || '=' || NAZWA AS V "
                                                  "FROM PLYTKI_NAZWY ORDER BY PLYTKA_ID, LANG_ID NULLS FIRST, NAZWA")),
                      QLatin1String(c.names));
        }
    }
}

// Thousands of local rows, read in their key's order, each meet the remote
// row of their key: names the same but for letter case stay, the others are
// rewritten and reported in the remote base's order.
TEST_F(RemoteUpdateTest, ThousandsOfLocalRowsFindTheirRemoteRows)
{
    const QString alias = QStringLiteral("manylocal");
    const TBaza::TUpdateInfo result = UpdateBetweenFiles(
        alias, TileSchema::Current,
        kLocal
            + QStringLiteral("SET TERM ^ ;\n"
                             "EXECUTE BLOCK AS DECLARE I INTEGER = 3; BEGIN\n"
                             "  WHILE (I <= 3000) DO BEGIN\n"
                             "    INSERT INTO PLYTKI_NAZWY VALUES (:I, 0, IIF(MOD(:I, 3) = 0, 'TILE ' || :I, 'old ' || :I));\n"
                             "    I = I + 1;\n"
                             "  END\n"
                             "END^\n"
                             "SET TERM ; ^\n"),
        RemoteWithManyTiles({}));
    QStringList names{QStringLiteral("Two")};
    for (int tile = 3; tile <= 3000; ++tile) {
        if (tile % 3 != 0)
            names << QStringLiteral("Tile %1").arg(tile);
    }
    EXPECT_EQ(result.Tiles, names);
    EXPECT_EQ(Value(alias, QStringLiteral("SELECT COUNT(*) || ' ' || SUM(IIF(NAZWA = 'Tile ' || PLYTKA_ID, 1, 0)) || ' ' || "
                                          "SUM(IIF(NAZWA = 'TILE ' || PLYTKA_ID, 1, 0)) AS V FROM PLYTKI_NAZWY "
                                          "WHERE PLYTKA_ID >= 3")),
              QStringLiteral("2998 1998 1000"));
}
