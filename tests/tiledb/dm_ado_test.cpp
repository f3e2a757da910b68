/*
 * Tests TdmADO, the read-only engine for Jet 4 tile databases, on files that WriteJet4Database
 * builds inside a TestEnvironment. OpenDB first needs both the tile table and INFO. UpgradeSchema
 * then adds any missing columns to the opened data sets only, with empty values. SetInfo,
 * ExecuteCommand and posted edits throw EDatabaseError, so the file's bytes are unchanged after
 * CloseDB. Other tests cover how INFO keys, table names and the narrow query form are matched.
 */
#include "tiledb/dm_ado.h"

#include "tests/support/jet4_builder.h"
#include "tests/support/test_environment.h"

#include <QDateTime>

#include <gtest/gtest.h>

using testsupport::JetTable;
using testsupport::JetType;
using testsupport::ReadFile;
using testsupport::TestEnvironment;

namespace {

// An older tile database: the tile table lacks every column the schema
// steps add, and INFO holds its keys in lower case.
JetTable OldTiles()
{
    return {QStringLiteral("Plytki"),
            {{QStringLiteral("ID"), JetType::Long}, {QStringLiteral("Nazwa_Plytki"), JetType::Text, 255}},
            {{1, QStringLiteral("Biała")}, {2, QStringLiteral("Czarna")}}};
}

JetTable InfoTable(const QList<QVariantList> &rows)
{
    return {QStringLiteral("INFO"), {{QStringLiteral("KLUCZ")}, {QStringLiteral("WARTOSC")}}, rows};
}

JetTable Kinds()
{
    // Stored out of IDtypu order (3, 1, 2); GetKinds is expected to return the names ordered by
    // IDtypu, not by storage.
    return {QStringLiteral("rodzaje"),
            {{QStringLiteral("IDtypu"), JetType::Long}, {QStringLiteral("Rodzaj_plytki"), JetType::Text}},
            {{3, QStringLiteral("dekor")}, {1, QStringLiteral("ściana")}, {2, QStringLiteral("podłoga")}}};
}

JetTable Images(bool withSizes)
{
    JetTable images {QStringLiteral("images"), {{QStringLiteral("ID"), JetType::Long}, {QStringLiteral("obraz"), JetType::Ole}},
                     {{7, QByteArray("png")}}};
    if (withSizes)
        images.columns << testsupport::JetColumn {QStringLiteral("x"), JetType::Integer}
                       << testsupport::JetColumn {QStringLiteral("y"), JetType::Integer};
    // The rows are replaced so the single row also carries values for the two added columns: x 30,
    // y 20.
    if (withSizes)
        images.rows = {{7, QByteArray("png"), 30, 20}};
    return images;
}

class TdmADOTest : public ::testing::Test {
protected:
    QString Write(const QList<JetTable> &tables, const char *name = "baza.mdb")
    {
        const QString path = env_.FilePath(QString::fromLatin1(name));
        testsupport::WriteJet4Database(path, tables);
        return path;
    }

    TestEnvironment env_;
    // Declared after env_, so it is destroyed first, while env_ is still alive.
    TdmADO db_;
};

TEST_F(TdmADOTest, ReadsAnOlderDatabaseWithoutChangingIt)
{
    const QString path = Write({OldTiles(), InfoTable({{QStringLiteral("idbazy"), QStringLiteral("12")}}), Kinds(), Images(false)});
    const QByteArray before = ReadFile(path);
    ASSERT_TRUE(db_.OpenDB(path));
    EXPECT_TRUE(db_.FInfo->Active());
    // OpenDB leaves the tile table closed; only UpgradeSchema opens it.
    EXPECT_FALSE(db_.FTiles->Active());
    EXPECT_TRUE(db_.Images().Active());
    // INFO keys match without regard to letter case; an absent key returns the given default.
    EXPECT_EQ(db_.GetInfo(QStringLiteral("IDBAZY"), {}), QStringLiteral("12"));
    EXPECT_EQ(db_.GetInfo(QStringLiteral("COMPAT1.7"), QStringLiteral("no")), QStringLiteral("no"));

    // The steps' columns read as empty; nothing is written.
    db_.UpgradeSchema();
    TDataSet &tiles = *db_.FTiles;
    ASSERT_TRUE(tiles.Active());
    // The missing columns follow the two stored ones in this order and exist only in the opened
    // data set; their values are null, as datamod and y show.
    EXPECT_EQ(tiles.FieldNames(),
              QStringList({QStringLiteral("ID"), QStringLiteral("Nazwa_Plytki"), QStringLiteral("datamod"),
                           QStringLiteral("obrazek_klucz"), QStringLiteral("kod_producenta"), QStringLiteral("cena_koncowa"),
                           QStringLiteral("Jakosc"), QStringLiteral("Mozaika"), QStringLiteral("NormalMapID")}));
    EXPECT_EQ(tiles.RecordCount(), 2);
    EXPECT_EQ(tiles.FieldText(QStringLiteral("Nazwa_Plytki")), QStringLiteral("Biała"));
    EXPECT_TRUE(tiles.IsNull(QStringLiteral("datamod")));
    EXPECT_TRUE(db_.Images().HasField(QStringLiteral("x")));
    EXPECT_TRUE(db_.Images().IsNull(QStringLiteral("y")));

    QStringList kinds;
    db_.GetKinds(kinds);
    EXPECT_EQ(kinds, QStringList({QStringLiteral("ściana"), QStringLiteral("podłoga"), QStringLiteral("dekor")}));

    db_.CloseDB();
    EXPECT_FALSE(db_.FInfo->Active());
    // Byte-for-byte equality shows that neither UpgradeSchema nor CloseDB wrote to the file.
    EXPECT_EQ(ReadFile(path), before);
}

// Every change is refused with one message; the empty key changes nothing
// and so raises nothing.
TEST_F(TdmADOTest, ChangesAreRefused)
{
    ASSERT_TRUE(db_.OpenDB(Write({OldTiles(), InfoTable({{QStringLiteral("DATA"), QStringLiteral("2014")}})})));
    const auto expectRefused = [](const std::function<void()> &change) {
        try {
            change();
            ADD_FAILURE() << "no exception";
        } catch (const EDatabaseError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("Access databases are read only"));
        }
    };
    expectRefused([this] { db_.SetInfo(QStringLiteral("COMPAT1.7"), QStringLiteral("yes")); });
    // Setting an existing key to an empty value is refused too.
    expectRefused([this] { db_.SetInfo(QStringLiteral("DATA"), QString()); });
    expectRefused([this] { db_.ExecuteCommand(QStringLiteral("ALTER TABLE plytki ADD x SMALLINT")); });
    expectRefused([this] {
        db_.FInfo->Edit();
        db_.FInfo->SetFieldValue(QStringLiteral("WARTOSC"), QStringLiteral("2015"));
        db_.FInfo->Post();
    });
    // Discards the edit that the refused Post left open before INFO is read again.
    db_.FInfo->Cancel();
    // An empty key is dropped before the read-only check, so nothing is thrown.
    EXPECT_NO_THROW(db_.SetInfo(QString(), QStringLiteral("x")));
    EXPECT_EQ(db_.GetInfo(QStringLiteral("data"), {}), QStringLiteral("2014"));
}

TEST_F(TdmADOTest, TablesAndQueries)
{
    ASSERT_TRUE(db_.OpenDB(Write({OldTiles(), InfoTable({}), Kinds()})));
    QStringList names;
    db_.GetTableNames(names, false);
    EXPECT_EQ(names, QStringList({QStringLiteral("Plytki"), QStringLiteral("INFO"), QStringLiteral("rodzaje")}));
    EXPECT_FALSE(db_.Images().Active());

    TCommonDB::TTable kinds = db_.OpenTable(QStringLiteral("RODZAJE"));
    ASSERT_TRUE(kinds);
    // OpenTable opens a new data set that the returned TTable owns, and it finds rodzaje from
    // RODZAJE; a table absent from the file yields an empty TTable that tests false.
    EXPECT_EQ(kinds.owned.get(), kinds.dataSet);
    EXPECT_EQ(kinds->RecordCount(), 3);
    EXPECT_FALSE(db_.OpenTable(QStringLiteral("images")));

    // A column list, DESC, an unknown column or table and a non-SELECT statement all throw; only
    // SELECT * with an ascending ORDER BY on an existing column opens.
    for (const char *sql : {"SELECT ID FROM plytki", "SELECT * FROM plytki ORDER BY ID DESC",
                            "SELECT * FROM plytki ORDER BY nothing", "SELECT * FROM nothing", "DELETE FROM plytki"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(db_.OpenQuery(QString::fromLatin1(sql)), EDatabaseError);
    }
    TDataSet *query = db_.OpenQuery(QStringLiteral("select * from Plytki order by Nazwa_Plytki"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->FieldText(QStringLiteral("Nazwa_Plytki")), QStringLiteral("Biała"));
    // Rows come back sorted by the named column: Biała, then Czarna.
    query->Next();
    EXPECT_EQ(query->FieldText(QStringLiteral("Nazwa_Plytki")), QStringLiteral("Czarna"));
}

TEST_F(TdmADOTest, MarkersSetSkipTheirTrace)
{
    // With COMPAT1.7 already YES, the images table keeps its stored x of 30, and the tile table is
    // still opened.
    ASSERT_TRUE(db_.OpenDB(Write({OldTiles(), InfoTable({{QStringLiteral("COMPAT1.7"), QStringLiteral("YES")}}), Images(true)})));
    db_.UpgradeSchema();
    EXPECT_TRUE(db_.FTiles->Active());
    EXPECT_EQ(db_.Images().FieldValue(QStringLiteral("x")).toInt(), 30);
}

// Without "plytki" and "info" the file is no tile database; a file that is
// no Access file does not open at all.
TEST_F(TdmADOTest, OtherFilesAreRefused)
{
    EXPECT_FALSE(db_.OpenDB(Write({OldTiles()}, "tiles_only.mdb")));
    EXPECT_FALSE(db_.OpenDB(Write({InfoTable({})}, "info_only.mdb")));
    const QString text = env_.FilePath(QStringLiteral("text.mdb"));
    testsupport::WriteFile(text, QByteArray(8192, 'x'));
    // A file that is no Jet database, or no file at all, throws EDatabaseError instead of
    // returning false.
    EXPECT_THROW(db_.OpenDB(text), EDatabaseError);
    EXPECT_THROW(db_.OpenDB(env_.FilePath(QStringLiteral("missing.mdb"))), EDatabaseError);
}

} // namespace
