/*
 * Exercises the tile database engine against real Firebird files that each test builds under
 * DatabasePath with CreateTileDatabase. It covers the language chosen at open, INFO reads and
 * writes, the one-time schema upgrade and its per-step rollback, exact decimal prices, kind and
 * table lists, blob fields, and the rollback of uncommitted work on close. A test opens its file
 * through Engine(language) and checks the engine's accessors. Where the question is what reached
 * the file, it opens the file again with a fresh engine and reads raw SQL through Column.
 */
#include "tests/tiledb/firebird_test_support.h"

using testsupport::CreateTileDatabase;
using testsupport::TileSchema;

namespace {

// Rows that mark both upgrade steps as done in language 0, so a current-schema database with them
// reads as already upgraded.
const QString kMarkers = QStringLiteral(
    "INSERT INTO INFO VALUES ('COMPAT20', 'yes', 0);\n"
    "INSERT INTO INFO VALUES ('COMPAT21', 'yes', 0);\n");

// INFO in Polish and in language 5, names in Polish and English, prices and
// units in Polish only.
const QString kLanguages = QStringLiteral(
    "INSERT INTO INFO VALUES ('IDBAZY', '17', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', 'pl', 0);\n"
    "INSERT INTO INFO VALUES ('DATA', 'five', 5);\n"
    "INSERT INTO PLYTKI_NAZWY VALUES (1, 0, 'Płytka');\n"
    "INSERT INTO PLYTKI_NAZWY VALUES (1, 1, 'Tile');\n"
    "INSERT INTO PLYTKI_CENY VALUES (1, 0, 1234567890123456.78, 0.01, 23);\n"
    "INSERT INTO JEDNOSTKI VALUES (1, 0, 'm2');\n"
    "INSERT INTO RODZAJE VALUES (2, 0, 'Płytka ścienna');\n"
    "INSERT INTO RODZAJE VALUES (1, 0, 'Gres');\n"
    "INSERT INTO RODZAJE VALUES (1, 1, 'Porcelain');\n");

// One row of the fallback table: the language handed to Engine, the DATA value INFO answers with,
// the LANG_ID on the names row that was opened, and LanguageId() once the open is done.
struct LanguageCase {
    int userLanguage;
    QString info;     // DATA as GetInfo sees it
    QString names;    // LANG_ID of the names opened
    int finalLanguage;
};

} // namespace

// Each query tries the language it inherits, then English (1), then Polish (0), and hands its
// result on. For user 5: INFO finds rows in 5, names have only 0 and 1 so they land on 1, prices
// have only 0, so the engine ends in 0.
TEST_F(FirebirdTest, LanguageFallsBackToEnglishThenPolishPerQuery)
{
    const QString path = DatabasePath(QStringLiteral("languages.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kLanguages);
    const LanguageCase cases[] = {
        // INFO has rows in 5; the names move on to English, the prices and units to Polish.
        {5, QStringLiteral("five"), QStringLiteral("1"), 0},
        // No English INFO rows: straight to Polish, and the rest starts there.
        {1, QStringLiteral("pl"), QStringLiteral("0"), 0},
        {3, QStringLiteral("pl"), QStringLiteral("0"), 0},
        {0, QStringLiteral("pl"), QStringLiteral("0"), 0},
    };
    // Every case opens the same file with a fresh engine and closes it at the end, so no language
    // carries over from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userLanguage);
        auto engine = Engine(c.userLanguage);
        ASSERT_TRUE(engine->OpenDB(path));
        EXPECT_EQ(engine->GetInfo(QStringLiteral("DATA"), QStringLiteral("none")), c.info);
        EXPECT_EQ(engine->Names().FieldText(QStringLiteral("LANG_ID")), c.names);
        // Prices exist only in Polish, so this holds in every case.
        EXPECT_EQ(engine->Prices().FieldText(QStringLiteral("LANG_ID")), QStringLiteral("0"));
        EXPECT_EQ(engine->LanguageId(), c.finalLanguage);
        engine->CloseDB();
    }
}

// With no rows at all, the requested language 5 falls through to Polish, and GetInfo has nothing
// to find but its default.
TEST_F(FirebirdTest, EmptyDatabaseOpensInPolishWithDefaults)
{
    const QString path = DatabasePath(QStringLiteral("empty.fdb"));
    CreateTileDatabase(path, TileSchema::Current);
    auto engine = Engine(5);
    ASSERT_TRUE(engine->OpenDB(path));
    EXPECT_EQ(engine->LanguageId(), 0);
    // Checked on the INFO dataset itself, because an empty dataset and a missing key both give
    // GetInfo's default.
    EXPECT_TRUE(engine->FInfo->IsEmpty());
    EXPECT_EQ(engine->GetInfo(QStringLiteral("IDBAZY"), QStringLiteral("-")), QStringLiteral("-"));
}

// Keys are compared as written, but SetInfo stores a new key upper-cased: "nowy" is read back as
// "NOWY" and listed as NOWY.
TEST_F(FirebirdTest, InfoKeysMatchExactlyAndNewKeysTakeTheLanguageInUse)
{
    const QString path = DatabasePath(QStringLiteral("info.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kLanguages);
    {
        // INFO stays in language 5; the prices, in Polish only, leave the
        // engine in language 0, which a new key takes.
        auto engine = Engine(5);
        ASSERT_TRUE(engine->OpenDB(path));
        EXPECT_EQ(engine->LanguageId(), 0);
        // Case matters: the lower-case key misses even where the upper-case one has a row.
        EXPECT_EQ(engine->GetInfo(QStringLiteral("idbazy"), QStringLiteral("-")), QStringLiteral("-"));
        // INFO was opened in language 5, where IDBAZY has no row.
        EXPECT_EQ(engine->GetInfo(QStringLiteral("IDBAZY"), QStringLiteral("-")), QStringLiteral("-"));
        // Goes in under the engine's current language 0, not the language 5 that INFO was opened
        // in, as the listing after reopening shows.
        engine->SetInfo(QStringLiteral("nowy"), QStringLiteral("wartość"));
        // DATA already has a row in the opened language 5, so that row is updated in place, and
        // the Polish DATA row keeps "pl".
        engine->SetInfo(QStringLiteral("DATA"), QStringLiteral("2026-12-14"));
        // An empty key writes nothing; the listing below has no row for it.
        engine->SetInfo(QString(), QStringLiteral("ignored"));
        EXPECT_EQ(engine->GetInfo(QStringLiteral("NOWY"), QString()), QStringLiteral("wartość"));
        engine->CloseDB();
    }
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    // Ordered by LANG_ID and then key: the three language-0 rows including the new NOWY, then the
    // updated language-5 DATA.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT KLUCZ || ':' || WARTOSC || ':' || LANG_ID AS R FROM INFO ORDER BY LANG_ID, KLUCZ"),
                     QStringLiteral("R")),
              (QStringList{QStringLiteral("DATA:pl:0"), QStringLiteral("IDBAZY:17:0"), QStringLiteral("NOWY:wartość:0"),
                           QStringLiteral("DATA:2026-12-14:5")}));
    // An empty value removes the key in every language.
    engine->SetInfo(QStringLiteral("DATA"), QString());
    // Both the language-0 and the language-5 DATA rows are gone.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT COUNT(*) AS CNT FROM INFO WHERE KLUCZ = 'DATA'"), QStringLiteral("CNT")),
              QStringList{QStringLiteral("0")});
}

// The old schema holds one unit, "M2", and one tile. The upgrade keeps both, adds the missing
// units and the normal-map column and key, and marks each step "yes".
TEST_F(FirebirdTest, OldSchemaIsUpgradedOnceAndForAll)
{
    const QString path = DatabasePath(QStringLiteral("old.fdb"));
    CreateTileDatabase(path, TileSchema::Old, QStringLiteral("INSERT INTO JEDNOSTKI VALUES (1, 0, 'M2');\n"
                                                              "INSERT INTO PLYTKI (PLYTKA_ID) VALUES (1);\n"));
    {
        auto engine = Engine(0);
        ASSERT_TRUE(engine->OpenDB(path));
        // Before the upgrade, the tiles dataset has no normal-map column.
        EXPECT_FALSE(engine->FTiles->HasField(QStringLiteral("NORMALMAP_ID")));
        engine->UpgradeSchema();
        EXPECT_EQ(engine->GetInfo(QStringLiteral("COMPAT20"), QString()), QStringLiteral("yes"));
        EXPECT_EQ(engine->GetInfo(QStringLiteral("COMPAT21"), QString()), QStringLiteral("yes"));
        EXPECT_TRUE(engine->FTiles->HasField(QStringLiteral("NORMALMAP_ID")));
        // The tile that existed before the table change is still the only row.
        EXPECT_EQ(engine->FTiles->RecordCount(), 1);
        engine->CloseDB();
    }
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    // Unit 1 keeps its old spelling and units 2 to 4 are added after it.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT JEDNOSTKA_ID || ':' || JEDNOSTKA AS U FROM JEDNOSTKI ORDER BY JEDNOSTKA_ID"),
                     QStringLiteral("U")),
              (QStringList{QStringLiteral("1:M2"), QStringLiteral("2:szt."), QStringLiteral("3:mb"), QStringLiteral("4:kpl.")}));
    // The new key is looked up in Firebird's system constraint table, under its name and table.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_TYPE) AS T FROM RDB$RELATION_CONSTRAINTS "
                                             "WHERE RDB$CONSTRAINT_NAME = 'FK_PLYTKI3' AND RDB$RELATION_NAME = 'PLYTKI'"),
                     QStringLiteral("T")),
              QStringList{QStringLiteral("FOREIGN KEY")});
    // Marked steps do not run again.
    engine->UpgradeSchema();
    // The second run leaves the marker as it was.
    EXPECT_EQ(engine->GetInfo(QStringLiteral("COMPAT21"), QString()), QStringLiteral("yes"));
}

// Each failing step leaves "error" and none of its own changes; the other
// step still runs.
TEST_F(FirebirdTest, FailingUpgradeStepLeavesErrorAndNothingHalfDone)
{
    // Step one inserts "m2" and then collides on unit 2, so the whole step is undone and only
    // "paczka" stays. Step two cannot create FK_PLYTKI3, so the column it adds is undone too. Each
    // step records "error" for itself.
    const QString path = DatabasePath(QStringLiteral("failing.fdb"));
    // Unit 2 is taken by another name, so adding "szt." as 2 fails after
    // "m2" went in; the constraint name of the normal-map key is taken.
    CreateTileDatabase(path, TileSchema::Old,
                       QStringLiteral("INSERT INTO JEDNOSTKI VALUES (2, 0, 'paczka');\n"
                                      "ALTER TABLE KOLEKCJE ADD CONSTRAINT FK_PLYTKI3 FOREIGN KEY (PRODUCENT_ID) REFERENCES IMAGES(ID);\n"));
    {
        auto engine = Engine(0);
        ASSERT_TRUE(engine->OpenDB(path));
        engine->UpgradeSchema();
        EXPECT_EQ(engine->GetInfo(QStringLiteral("COMPAT20"), QString()), QStringLiteral("error"));
        EXPECT_EQ(engine->GetInfo(QStringLiteral("COMPAT21"), QString()), QStringLiteral("error"));
        // One unit, "paczka": the "m2" the failed step had already inserted is gone.
        EXPECT_EQ(engine->Units().RecordCount(), 1);
        engine->CloseDB();
    }
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    // After reopening, the rolled-back unit is still absent, so the rollback reached the file.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT JEDNOSTKA FROM JEDNOSTKI"), QStringLiteral("JEDNOSTKA")),
              QStringList{QStringLiteral("paczka")});
    EXPECT_FALSE(engine->FTiles->HasField(QStringLiteral("NORMALMAP_ID")));
    // The error marker, unlike the step's changes, was committed.
    EXPECT_EQ(engine->GetInfo(QStringLiteral("COMPAT20"), QString()), QStringLiteral("error"));
}

// 1234567890123456.78 has 18 significant digits; at that size doubles are spaced 0.25 apart, so a
// round trip through double would lose the cents. Values go in and out as text.
TEST_F(FirebirdTest, PricesKeepEveryDigit)
{
    const QString path = DatabasePath(QStringLiteral("prices.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kLanguages);
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    EXPECT_EQ(engine->Prices().FieldText(QStringLiteral("CENA")), QStringLiteral("1234567890123456.78"));
    {
        auto prices = engine->OpenTable(QStringLiteral("PLYTKI_CENY"));
        ASSERT_TRUE(prices);
        prices->Edit();
        // Written as a string, so no digit passes through a floating-point value.
        prices->SetFieldValue(QStringLiteral("CENA"), QStringLiteral("9876543210987654.32"));
        prices->Post();
        // A second row with a negative VAT, to see that small and signed values keep their scale.
        prices->Append();
        prices->SetFieldValue(QStringLiteral("PLYTKA_ID"), 2);
        prices->SetFieldValue(QStringLiteral("LANG_ID"), 0);
        prices->SetFieldValue(QStringLiteral("CENA"), QStringLiteral("0.10"));
        prices->SetFieldValue(QStringLiteral("VAT"), QStringLiteral("-0.05"));
        prices->Post();
    }
    // The casts show the stored scale. The first row's VAT, untouched by the edit, reads 23.00,
    // and COALESCE turns a NULL VAT into an empty string.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT CAST(CENA AS VARCHAR(30)) || '/' || COALESCE(CAST(VAT AS VARCHAR(30)), '') AS P "
                                             "FROM PLYTKI_CENY ORDER BY PLYTKA_ID"),
                     QStringLiteral("P")),
              (QStringList{QStringLiteral("9876543210987654.32/23.00"), QStringLiteral("0.10/-0.05")}));
}

// kMarkers keeps this current-schema file marked as upgraded. GetKinds lists only language-0 kind
// names, and GetTableNames hides system tables unless asked for them. Bad names and queries raise
// EDatabaseError, and commands run on the same connection.
TEST_F(FirebirdTest, KindsTablesAndQueries)
{
    const QString path = DatabasePath(QStringLiteral("kinds.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kMarkers + kLanguages);
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    // Filled beforehand so the check shows that GetKinds replaces the list rather than appending
    // to it.
    QStringList kinds{QStringLiteral("stale")};
    engine->GetKinds(kinds);
    // Only Polish names; the English "Porcelain" row is left out.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Gres"), QStringLiteral("Płytka ścienna")}));
    QStringList tables;
    // With false, tables starting with RDB$ are left out; with true, they are listed.
    engine->GetTableNames(tables, false);
    EXPECT_TRUE(tables.contains(QStringLiteral("RODZAJE")));
    EXPECT_FALSE(tables.contains(QStringLiteral("RDB$RELATIONS")));
    engine->GetTableNames(tables, true);
    EXPECT_TRUE(tables.contains(QStringLiteral("RDB$RELATIONS")));
    EXPECT_THROW(engine->OpenTable(QStringLiteral("MISSING")), EDatabaseError);
    // A table name with a second statement after it is refused with an error.
    EXPECT_THROW(engine->OpenTable(QStringLiteral("INFO; DROP TABLE INFO")), EDatabaseError);
    EXPECT_THROW(engine->OpenQuery(QStringLiteral("SELECT * FROM MISSING")), EDatabaseError);
    // The delete is seen by the next GetKinds on the same connection, before any commit.
    engine->ExecuteCommand(QStringLiteral("DELETE FROM RODZAJE WHERE RODZAJ_ID = 2"));
    engine->GetKinds(kinds);
    EXPECT_EQ(kinds, QStringList{QStringLiteral("Gres")});
}

TEST_F(FirebirdTest, DatabaseWithoutImagesOrFileDoesNotOpen)
{
    // A path with no file behind it raises at open.
    EXPECT_THROW(Engine(0)->OpenDB(DatabasePath(QStringLiteral("missing.fdb"))), EDatabaseError);
    const QString path = DatabasePath(QStringLiteral("noimages.fdb"));
    // An old-schema file whose IMAGES table is dropped raises at open as well.
    CreateTileDatabase(path, TileSchema::Old, QStringLiteral("DROP TABLE IMAGES;\n"));
    EXPECT_THROW(Engine(0)->OpenDB(path), EDatabaseError);
}

// The first picture holds three bytes including a zero byte, and the second has none. The test
// edits both, commits, and then reads the first again.
TEST_F(FirebirdTest, TablesReadAndWritePicturesByTheirKey)
{
    const QString path = DatabasePath(QStringLiteral("images.fdb"));
    CreateTileDatabase(path, TileSchema::Current,
                       QStringLiteral("INSERT INTO IMAGES (ID, NAZWA, OBRAZEK) VALUES (1, 'a', x'00FF10');\n"
                                      "INSERT INTO IMAGES (ID, NAZWA) VALUES (2, 'b');\n"));
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    {
        // The lower-case name still opens IMAGES.
        auto images = engine->OpenTable(QStringLiteral("images"));
        ASSERT_TRUE(images);
        EXPECT_TRUE(images->IsBlobField(QStringLiteral("OBRAZEK")));
        EXPECT_EQ(images->FieldValue(QStringLiteral("OBRAZEK")).toByteArray(), QByteArray("\x00\xff\x10", 3));
        images->Edit();
        images->SetFieldValue(QStringLiteral("NAZWA"), QStringLiteral("a2"));
        // A post that only changed NAZWA leaves the blob as it was.
        images->Post();
        EXPECT_EQ(images->FieldValue(QStringLiteral("OBRAZEK")).toByteArray(), QByteArray("\x00\xff\x10", 3));
        images->Next();
        // The second row's picture is NULL.
        EXPECT_TRUE(images->IsNull(QStringLiteral("OBRAZEK")));
        images->Edit();
        // 70000 bytes, whose full length the final query checks.
        images->SetFieldValue(QStringLiteral("OBRAZEK"), QByteArray(70000, 'p'));
        images->Post();
        // The first picture's id was read in the ended transaction; it is
        // found again by the row's key.
        engine->Commit();
        images->First();
        EXPECT_EQ(images->FieldValue(QStringLiteral("OBRAZEK")).toByteArray(), QByteArray("\x00\xff\x10", 3));
    }
    // The rename and both picture lengths, 3 and 70000, reached the file.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT NAZWA || ':' || OCTET_LENGTH(OBRAZEK) AS R FROM IMAGES ORDER BY ID"),
                     QStringLiteral("R")),
              (QStringList{QStringLiteral("a2:3"), QStringLiteral("b:70000")}));
}

// A close takes back what the connection holds uncommitted, whether the base
// is closed or its engine goes: only what was committed (here by SetInfo,
// which commits its own change) stays.
TEST_F(FirebirdTest, ClosingTakesBackWhatWasNotCommitted)
{
    // The first insert is made and the base is closed. After reopening, SetInfo commits its own
    // change, and the second insert is left open while the engine goes at the end of the block.
    const QString path = DatabasePath(QStringLiteral("close.fdb"));
    CreateTileDatabase(path, TileSchema::Current, kMarkers + kLanguages);
    {
        auto engine = Engine(0);
        ASSERT_TRUE(engine->OpenDB(path));
        engine->ExecuteCommand(QStringLiteral("INSERT INTO RODZAJE VALUES (3, 0, 'closed')"));
        engine->CloseDB();
        ASSERT_TRUE(engine->OpenDB(path));
        engine->SetInfo(QStringLiteral("NOWY"), QStringLiteral("kept"));
        engine->ExecuteCommand(QStringLiteral("INSERT INTO RODZAJE VALUES (4, 0, 'destroyed')"));
    }
    auto engine = Engine(0);
    ASSERT_TRUE(engine->OpenDB(path));
    // Neither 'closed' nor 'destroyed' is there: only the two kinds from kLanguages.
    EXPECT_EQ(Column(*engine, QStringLiteral("SELECT RODZAJ FROM RODZAJE WHERE LANG_ID = 0 ORDER BY RODZAJ_ID"),
                     QStringLiteral("RODZAJ")),
              (QStringList{QStringLiteral("Gres"), QStringLiteral("Płytka ścienna")}));
    // SetInfo's committed value survived the engine going away.
    EXPECT_EQ(engine->GetInfo(QStringLiteral("NOWY"), QString()), QStringLiteral("kept"));
}
