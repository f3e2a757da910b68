/*
 * Tests the tile price part of the update check. A fixture serves a producers index and each
 * producer's tile list as ini text from the test server. It writes local Access price databases
 * beside their ini files, runs TZorvLumio::CheckForUpdates, and inspects which server tiles are
 * reported, with their fields, progress, log lines and shown messages. PriceTable and Tile build
 * the local rows column by column, and ServerTile builds one server section. The TKafel tests call
 * ReadFromStrings directly on ini sections to pin down how server dates and numbers are read.
 */
#include "products/tile_products.h"
#include "tests/products/update_check_fixture.h"
#include "tests/support/jet4_builder.h"

#include "platform/dos_datetime.h"
#include "tiledb/data_set.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::JetColumn;
using testsupport::JetTable;
using testsupport::JetType;
using testsupport::WriteFile;

namespace prodtest {
namespace {

// The moment every local row carries unless a test passes another. Local dates lose their time of
// day (41762 in LocalTilesAsTheTableHoldsThem), so a server date on 2014-05-03 at any hour counts
// as the same day.
const QDateTime kMay3Afternoon(QDate(2014, 5, 3), QTime(14, 0), Qt::UTC);

// A producer's price table; `dated` false leaves out datamod and RuvID, as
// the oldest databases were made.
JetTable PriceTable(const QList<QVariantList> &rows, bool dated = true)
{
    // Column order must match the value order Tile produces: five text columns, eleven Long
    // columns, three Double columns, then the optional datamod and RuvID.
    QList<JetColumn> columns;
    for (const char *name : {"Typ_Kolekcji", "Nazwa_Kolekcji", "Nazwa_Plytki", "wydajnosc", "jednostka"})
        columns.append({QString::fromLatin1(name), JetType::Text, 100});
    for (const char *name : {"ID", "vat", "marza", "upust", "x", "y", "polysk", "naroznik", "fugi", "jakosc", "Rodzaj_plytki"})
        columns.append({QString::fromLatin1(name), JetType::Long});
    for (const char *name : {"cena", "cena_koncowa", "waga"})
        columns.append({QString::fromLatin1(name), JetType::Double});
    if (dated)
        columns << JetColumn {QStringLiteral("datamod"), JetType::DateTime} << JetColumn {QStringLiteral("RuvID"), JetType::Long};
    JetTable table {QStringLiteral("plytki"), columns, {}};
    for (QVariantList row : rows) {
        // Undated rows lose their last two values, the date and the RuvID, so each row still lines
        // up with the shorter column list (21 values become 19).
        if (!dated)
            row = row.mid(0, row.size() - 2);
        table.rows.append(row);
    }
    return table;
}

// Collection type, collection name, tile name, unit, id, date.
QVariantList Tile(const char *type, const char *collection, const char *name, const char *unit, int id,
                  const QVariant &date = kMay3Afternoon)
{
    // The values follow PriceTable's columns. ID is `id`, vat 8, marza 10, upust 5, x 30, y 60,
    // polysk 1, naroznik 0, fugi 2, jakosc 70 and Rodzaj_plytki 3. The prices are cena 12.5,
    // cena_koncowa 15.25 and waga 20.0, then the date, and `id` again as RuvID.
    return {QString::fromLatin1(type), QString::fromLatin1(collection), QString::fromLatin1(name), QStringLiteral("1,44"),
            QString::fromLatin1(unit), id, 8, 10, 5, 30, 60, 1, 0, 2, 70, 3, 12.5, 15.25, 20.0, date, id};
}

// Typ_Kolekcji is always A. `more` is appended after the datamod line as it stands, so each of its
// keys must end with "\r\n" itself.
QByteArray ServerTile(const char *section, const char *collection, const char *name, const char *date, const char *more = "")
{
    return QByteArray("[") + section + "]\r\nTyp_Kolekcji=A\r\nNazwa_Kolekcji=" + collection + "\r\nNazwa_Plytki=" + name
        + "\r\ndatamod=" + date + "\r\n" + more;
}

class TilePriceCheckTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        // The product's own file list is served with no files, so only tile price lists can make
        // updates in these tests.
        ServeText("/list.php", "[info]\r\nFileCount=0\r\n");
        // Messages the product would show are collected in shown_ instead, so tests can assert
        // that none or exactly one appeared.
        dm_->Hooks().showMessage = [this](const QString &text) { shown_ << text; };
    }

    void ServeProducers(const QString &producers, const QString &more)
    {
        // The index names the product's file list in [zorvlumio]. The producers go under
        // [zorvlumio_plytki] as numbered keys, followed by the sections in `more`.
        ServeIndex(QStringLiteral("[zorvlumio]\r\nFileListURL=%1\r\n[zorvlumio_plytki]\r\n%2%3")
                       .arg(Url("list.php"), producers, more));
    }

    QString ProducerSection(const char *name, const char *list) const
    {
        // URL is the picture base: a reported tile's RemoteFile.URL is this base plus the tile ID
        // ("pics/12").
        return QStringLiteral("[%1]\r\nFileListURL=%2\r\nURL=%3\r\n").arg(QLatin1String(name), Url(list), Url("pics/"));
    }

    QString PriceFolder() const { return ProductFolder() + QStringLiteral("plytki/"); }

    void WriteDatabase(const QString &baseName, const JetTable &table)
    {
        // The ini's BAZA names the database, and the Access file with the same base name is
        // written beside it.
        WriteFile(PriceFolder() + baseName + QStringLiteral(".ini"), "[info]\r\nBAZA=" + baseName.toLatin1() + "\r\n");
        testsupport::WriteJet4Database(PriceFolder() + baseName + QStringLiteral(".mdb"), {table});
    }

    static QStringList Names(const TRLumioBazaDanych &database)
    {
        QStringList names;
        for (const TRKafel &tile : database.RemoteTiles)
            names << tile.Nazwa_Plytki;
        return names;
    }

    QStringList shown_;
};

// The same day is no update, a later day is, a name that differs in letter
// case only is another tile; the database without dates takes every tile.
TEST_F(TilePriceCheckTest, TilesMissingOrNewerOnTheServer)
{
    // '../Up' has no section of its own and is refused with a log line (checked below). Both X and
    // Old are compared against the same list.
    ServeProducers(QStringLiteral("0=X\r\n1=Old\r\n2=../Up\r\n"),
                   ProducerSection("X", "x.php") + ProducerSection("Old", "old.php"));
    // Same has the local day, so it is not reported despite its FileSize. Next is a day later in
    // the dotted form, and its unreadable FileSize gives Size 0. Case's collection differs from
    // the local one only in letter case. Later is a day earlier.
    const QByteArray list = ServerTile("a", "K", "Same", "2014-05-03 09:00:00", "ID=11\r\nFileSize=2048\r\n")
        + ServerTile("b", "K", "Next", "04.05.2014", "ID=12\r\nFileSize=x\r\nvat=8\r\n")
        + ServerTile("c", "k", "Case", "2014-05-03") + ServerTile("d", "K", "Later", "2014-05-02");
    ServeText("/x.php", list);
    ServeText("/old.php", list);
    // The units m2, M2 and szt differ so the local unit reading can be told apart.
    WriteDatabase(QStringLiteral("plytki_X"),
                  PriceTable({Tile("A", "K", "Same", "m2", 1), Tile("A", "K", "Next", "M2", 2),
                              Tile("A", "K", "Case", "szt", 3), Tile("A", "K", "Later", "m2", 4)}));
    // Without dates the old database has nothing to compare, so every server tile counts as new.
    WriteDatabase(QStringLiteral("plytki_Old"), PriceTable({Tile("A", "K", "Same", "m2", 1)}, false));

    TZorvLumio product(ProductFolder());
    EXPECT_TRUE(product.CheckForUpdates());
    ASSERT_EQ(product.TilePriceDatabases.size(), 2u);
    const TRLumioBazaDanych &x = product.TilePriceDatabases[0];
    EXPECT_EQ(x.Baza, QStringLiteral("X"));
    EXPECT_EQ(x.IniPath, PriceFolder() + QStringLiteral("plytki_X.ini"));
    // Only the later day and the collection differing in case are reported, in the server's order.
    EXPECT_EQ(Names(x), QStringList({QStringLiteral("Next"), QStringLiteral("Case")}));
    const TRKafel &next = x.RemoteTiles[0];
    EXPECT_EQ(next.ID, 12);
    EXPECT_EQ(next.vat, 8);
    EXPECT_EQ(next.RemoteFile.URL, Url("pics/12"));
    EXPECT_EQ(next.RemoteFile.Name, QStringLiteral("12"));
    // Downloads go to TEMP under the product folder, in a subfolder named after the database.
    EXPECT_EQ(next.RemoteFile.Dir, ProductFolder() + QStringLiteral("TEMP/X"));
    EXPECT_EQ(next.RemoteFile.Size, 0);
    // The file time is the server's day, packed into a DOS date and time.
    EXPECT_EQ(next.RemoteFile.Time, int32_t(platform::DateTimeToFileDate(At("2014-05-04 00:00:00"))));
    // No ID and no vat: 0 and 22.
    const TRKafel &caseTile = x.RemoteTiles[1];
    EXPECT_EQ(caseTile.ID, 0);
    EXPECT_EQ(caseTile.vat, 22);
    EXPECT_EQ(caseTile.RemoteFile.URL, Url("pics/0"));

    const TRLumioBazaDanych &old = product.TilePriceDatabases[1];
    EXPECT_EQ(Names(old), QStringList({QStringLiteral("Same"), QStringLiteral("Next"), QStringLiteral("Case"), QStringLiteral("Later")}));
    // Rows read from a table without a datamod column have datamod 0.
    EXPECT_EQ(old.LocalTiles[0].datamod, 0);
    // 2 tiles from X plus 4 from Old give 6.
    EXPECT_EQ(product.GetUpdateCount(), 6);

    EXPECT_TRUE(ProgramLog().join(u'\n').contains(QLatin1String("refused producer '../Up'")));
    EXPECT_TRUE(shown_.isEmpty());
    // The second of four lines (the rest of the header's own included).
    EXPECT_EQ(int(dm_->TotalPercent), 25);
    EXPECT_EQ(int(dm_->Percent), 75);

    // A second check of the run keeps what the first found and fetches
    // nothing again.
    EXPECT_TRUE(product.CheckForUpdates());
    EXPECT_EQ(product.GetUpdateCount(), 6);
    // Each producer's list was fetched once over both checks, so the second check reused the first
    // one's results.
    EXPECT_EQ(RequestsTo("/x.php"), 1u);
    EXPECT_EQ(RequestsTo("/old.php"), 1u);
}

TEST_F(TilePriceCheckTest, LocalTilesAsTheTableHoldsThem)
{
    WriteDatabase(QStringLiteral("plytki_X"),
                  PriceTable({Tile("A", "K", "Same", "m2", 1), Tile("A", "K", "Next", "M2", 2, QVariant())}));
    // Built straight from the folder and the ini path, which reads the table into LocalTiles.
    const TRLumioBazaDanych database(PriceFolder(), PriceFolder() + QStringLiteral("plytki_X.ini"));
    ASSERT_EQ(database.LocalTiles.size(), 2u);
    const TKafel &first = database.LocalTiles[0];
    EXPECT_EQ(first.Typ_Kolekcji, QStringLiteral("A"));
    EXPECT_EQ(first.wydajnosc, QStringLiteral("1,44"));
    // "m2" reads as 1, while the second row's "M2" reads as 0, so the unit match is
    // case-sensitive.
    EXPECT_EQ(first.jednostka, 1);
    EXPECT_EQ(database.LocalTiles[1].jednostka, 0);
    EXPECT_EQ(first.ID, 1);
    EXPECT_EQ(first.vat, 8);
    EXPECT_EQ(first.Fugi, 2);
    EXPECT_EQ(first.Jakosc, 70);
    EXPECT_EQ(first.Rodzaj_plytki, 3);
    EXPECT_FLOAT_EQ(first.cena_koncowa, 15.25f);
    EXPECT_EQ(first.datamod, 41762);  // 2014-05-03, the time of day dropped
    // A null date cell reads as 0.
    EXPECT_EQ(database.LocalTiles[1].datamod, 0);
}

// The programs ran where letter case does not count; without its Access
// file the database cannot be built.
TEST_F(TilePriceCheckTest, AccessFileFoundWhateverItsLetterCase)
{
    const QString ini = PriceFolder() + QStringLiteral("plytki_X.ini");
    WriteFile(ini, "[info]\r\nBAZA=X\r\n");
    // The ini alone is not enough: without an Access file the constructor throws EDatabaseError.
    EXPECT_THROW(TRLumioBazaDanych(PriceFolder(), ini), EDatabaseError);
    // Written in upper case while the ini says "X", yet still found, as DatabasePath shows.
    testsupport::WriteJet4Database(PriceFolder() + QStringLiteral("PLYTKI_X.MDB"), {PriceTable({Tile("A", "K", "Same", "m2", 1)})});
    const TRLumioBazaDanych database(PriceFolder(), ini);
    EXPECT_EQ(database.DatabasePath(), PriceFolder() + QStringLiteral("PLYTKI_X.MDB"));
    EXPECT_EQ(database.LocalTiles.size(), 1u);
}

// Without its own ini the producer's database is the folder's "baza.ini"
// and the Access file beside it.
TEST_F(TilePriceCheckTest, MissingProducerIniFallsBackToTheFoldersDatabase)
{
    ServeProducers(QStringLiteral("0=Y\r\n"), ProducerSection("Y", "y.php"));
    ServeText("/y.php", ServerTile("a", "K", "Same", "2014-05-03") + ServerTile("b", "K", "New", "2014-05-03"));
    // Only baza.ini and baza.mdb exist, with no plytki_Y.ini. "Same" has the local day, so only
    // "New" is expected.
    WriteDatabase(QStringLiteral("baza"), PriceTable({Tile("A", "K", "Same", "m2", 1)}));
    TZorvLumio product(ProductFolder());
    EXPECT_TRUE(product.CheckForUpdates());
    ASSERT_EQ(product.TilePriceDatabases.size(), 1u);
    EXPECT_EQ(product.TilePriceDatabases[0].Kind, Quillon::TABazaDanych::kGeneral);
    EXPECT_EQ(Names(product.TilePriceDatabases[0]), QStringList({QStringLiteral("New")}));
}

// No ini at all: one message for the producer, who is left out; the others
// are still looked at.
TEST_F(TilePriceCheckTest, NoIniGivesOneMessage)
{
    // The second producer has an empty name. The price folder is created but left empty below.
    ServeProducers(QStringLiteral("0=Z\r\n1=\r\n"), ProducerSection("Z", "z.php"));
    ServeText("/z.php", ServerTile("a", "K", "New", "2014-05-03"));
    ASSERT_TRUE(QDir().mkpath(PriceFolder()));
    TZorvLumio product(ProductFolder());
    // Three checks in a row each find nothing and return false, yet the message is shown only once
    // and z.php is never requested.
    for (int check = 0; check < 3; ++check) {
        EXPECT_FALSE(product.CheckForUpdates());
        EXPECT_TRUE(product.TilePriceDatabases.empty());
    }
    EXPECT_EQ(shown_, QStringList({QStringLiteral("There is no INI file in path ") + PriceFolder()}));
    EXPECT_EQ(RequestsTo("/z.php"), 0u);
}

// A date with a time of day but no seconds is a date; one that no reader
// takes leaves out its producer with a line in the log, and the others are
// still compared.
TEST_F(TilePriceCheckTest, AnUnreadableDateLeavesOutItsProducer)
{
    // X's date is month-first and unreadable. Y's time has no seconds but is read. Z's 2014-05-04
    // is later than the local Newer, so it is reported.
    ServeProducers(QStringLiteral("0=X\r\n1=Y\r\n2=Z\r\n"),
                   ProducerSection("X", "x.php") + ProducerSection("Y", "y.php") + ProducerSection("Z", "z.php"));
    ServeText("/x.php", ServerTile("a", "K", "New", "5/3/2014"));
    ServeText("/y.php", ServerTile("a", "K", "New", "2014-05-03 14:00"));
    ServeText("/z.php", ServerTile("a", "K", "Newer", "2014-5-4 9:30"));
    WriteDatabase(QStringLiteral("plytki_X"), PriceTable({}));
    WriteDatabase(QStringLiteral("plytki_Y"), PriceTable({}));
    WriteDatabase(QStringLiteral("plytki_Z"), PriceTable({Tile("A", "K", "Newer", "m2", 1)}));
    TZorvLumio product(ProductFolder());
    EXPECT_TRUE(product.CheckForUpdates());
    ASSERT_EQ(product.TilePriceDatabases.size(), 2u);
    EXPECT_EQ(product.TilePriceDatabases[0].Baza, QStringLiteral("Y"));
    EXPECT_EQ(product.TilePriceDatabases[1].Baza, QStringLiteral("Z"));
    EXPECT_TRUE(ProgramLog().join(u'\n').contains(
        QLatin1String("Tile price lists: producer 'X' left out: '5/3/2014' is not a valid date and time")));
    EXPECT_TRUE(shown_.isEmpty());
}

// One server date and the day number it must read as.
struct DateCase {
    const char *text;
    double day;  // -1: not a date
};

TEST(TKafelTest, ServerDatesInTheFormsTheLocalesRead)
{
    // Whole days count from the reader's epoch (41762 for 2014-05-03), and the fraction is the
    // time of day: 18:00 adds 0.75. An empty date reads as 0. The T separator, 30 February and
    // hour 25 are rejected.
    const DateCase cases[] = {
        {"2014-05-03", 41762},
        {"2014-05-03 18:00:00", 41762.75},
        {"2014-05-03 18:00", 41762.75},
        {"2014-5-3", 41762},
        {"03.05.2014", 41762},
        {"3.5.2014", 41762},
        {"", 0},
        {"5/3/2014", -1},
        {"2014-02-30", -1},
        {"2014-05-03 25:00:00", -1},
        {"2014-05-03T09:00:00", -1},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh ini and tile per case, so no case sees another's values.
        TMyIniFile ini;
        ini.LoadFromBytes(QByteArray("[t]\r\ndatamod=") + c.text + "\r\n");
        TKafel tile;
        if (c.day < 0) {
            EXPECT_THROW(tile.ReadFromStrings(ini.GetSection(QStringLiteral("t"))), EConvertError);
        } else {
            tile.ReadFromStrings(ini.GetSection(QStringLiteral("t")));
            EXPECT_DOUBLE_EQ(tile.datamod, c.day);
        }
    }
}

TEST(TKafelTest, ServerNumbersAndTheirDefaults)
{
    TMyIniFile ini;
    // Section t mixes a comma decimal, a dot decimal, an unreadable price and an unreadable vat.
    // Section u sets vat alone.
    ini.LoadFromBytes("[t]\r\ncena=12,5\r\nwaga=2.25\r\ncena_koncowa=x\r\nvat=abc\r\nx=30\r\nobrazek=a.jpg\r\n"
                      "[u]\r\nvat=8\r\n");
    TKafel tile;
    tile.ReadFromStrings(ini.GetSection(QStringLiteral("t")));
    EXPECT_FLOAT_EQ(tile.cena, 12.5f);
    EXPECT_FLOAT_EQ(tile.waga, 2.25f);
    // Unreadable cena_koncowa gives 0 and unreadable vat gives 22. The missing y gives 0.
    EXPECT_EQ(tile.cena_koncowa, 0);
    EXPECT_EQ(tile.vat, 22);
    EXPECT_EQ(tile.x, 30);
    EXPECT_EQ(tile.y, 0);
    EXPECT_EQ(tile.obrazek, QStringLiteral("a.jpg"));
    // Reading section u resets x to 0, so fields missing from a section do not keep values from an
    // earlier read.
    tile.ReadFromStrings(ini.GetSection(QStringLiteral("u")));
    EXPECT_EQ(tile.vat, 8);
    EXPECT_EQ(tile.x, 0);
}

} // namespace
} // namespace prodtest
