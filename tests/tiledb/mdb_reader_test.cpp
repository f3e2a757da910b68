#include "tiledb/mdb_reader.h"

#include "tests/support/jet4_builder.h"
#include "tests/support/test_environment.h"

#include <QDateTime>

#include <gtest/gtest.h>

using testsupport::JetColumn;
using testsupport::JetTable;
using testsupport::JetType;
using testsupport::TestEnvironment;

namespace {

const QString kChain = QString(9000, QLatin1Char('c')) + QStringLiteral("ż");

JetTable AllTypes()
{
    return {QStringLiteral("Plytki"),
            {{QStringLiteral("ID"), JetType::Long},
             {QStringLiteral("Nazwa"), JetType::Text, 255},
             {QStringLiteral("Jakosc"), JetType::Integer},
             {QStringLiteral("bajt"), JetType::Byte},
             {QStringLiteral("Mozaika"), JetType::Boolean},
             {QStringLiteral("cena"), JetType::Double},
             {QStringLiteral("waga"), JetType::Single},
             {QStringLiteral("kwota"), JetType::Money},
             {QStringLiteral("datamod"), JetType::DateTime},
             {QStringLiteral("opis"), JetType::Memo},
             {QStringLiteral("obrazek_ole"), JetType::Ole}},
            {{7, QStringLiteral("Biała Żółta"), -70, 200, true, 12.5, 0.25f, 19.99,
              QDateTime(QDate(2014, 5, 3), QTime(14, 0, 5)), QStringLiteral("opis"), QByteArray("\x00\x01\xff", 3)},
             {8, QStringLiteral("plain"), QVariant(), QVariant(), false, QVariant(), QVariant(), QVariant(), QVariant(),
              QString(2000, QLatin1Char('m')), QByteArray(5000, 'o')},
             {9, QString(), 0, 0, false, 0.0, 0.0f, 0.0, QVariant(), kChain, QVariant()}}};
}

// Whether the byte at `at` lies in a run of at least 16 bytes that repeats
// every one or two bytes (free space, or a long text in one or two bytes a
// letter).
bool InLongRun(const QByteArray &bytes, qsizetype at)
{
    constexpr qsizetype kRun = 16;
    const auto repeats = [&bytes](qsizetype i) { return i >= 2 && bytes[i] == bytes[i - 2]; };
    qsizetype first = at;
    qsizetype last = at;
    while (repeats(first) && at - first < kRun)
        --first;
    while (last + 1 < bytes.size() && repeats(last + 1) && last - first < kRun)
        ++last;
    return last - first + 1 >= kRun;
}

class MdbReaderTest : public ::testing::Test {
protected:
    QString Write(const QList<JetTable> &tables, const testsupport::Jet4Options &options = {})
    {
        const QString path = env_.FilePath(QStringLiteral("baza.mdb"));
        testsupport::WriteJet4Database(path, tables, options);
        return path;
    }

    TestEnvironment env_;
};

TEST_F(MdbReaderTest, ListsTablesAndColumns)
{
    MdbReader reader;
    ASSERT_TRUE(reader.Open(Write({AllTypes(), {QStringLiteral("info"), {{QStringLiteral("KLUCZ")}}, {}}})));
    EXPECT_EQ(reader.TableNames(), QStringList({QStringLiteral("Plytki"), QStringLiteral("info")}));
    EXPECT_EQ(reader.TableNames(true), QStringList({QStringLiteral("MSysObjects"), QStringLiteral("Plytki"), QStringLiteral("info")}));
    EXPECT_TRUE(reader.HasTable(QStringLiteral("PLYTKI")));
    EXPECT_FALSE(reader.HasTable(QStringLiteral("images")));
    const auto columns = reader.Columns(QStringLiteral("plytki"));
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->size(), 11);
    EXPECT_EQ((*columns)[1].name, QStringLiteral("Nazwa"));
    EXPECT_EQ((*columns)[1].type, 0x0a);
    EXPECT_EQ((*columns)[1].size, 510);
    EXPECT_EQ((*columns)[10].name, QStringLiteral("obrazek_ole"));
    EXPECT_FALSE(reader.Columns(QStringLiteral("images")));
}

// Both forms of stored text: compressed where Access compresses, and plain
// UTF-16 throughout.
class MdbReaderValuesTest : public MdbReaderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MdbReaderValuesTest, ReadsEveryKindOfValue)
{
    MdbReader reader;
    ASSERT_TRUE(reader.Open(Write({AllTypes()}, {.compressText = GetParam()})));
    const auto rows = reader.ReadRows(QStringLiteral("plytki"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3);
    const QVariantList &first = (*rows)[0];
    EXPECT_EQ(first[0], QVariant(7));
    EXPECT_EQ(first[1], QVariant(QStringLiteral("Biała Żółta")));
    EXPECT_EQ(first[2], QVariant(-70));
    EXPECT_EQ(first[3], QVariant(200));
    EXPECT_EQ(first[4], QVariant(true));
    EXPECT_EQ(first[5], QVariant(12.5));
    EXPECT_EQ(first[6], QVariant(0.25));
    EXPECT_EQ(first[7], QVariant(19.99));
    EXPECT_EQ(first[8], QVariant(QDateTime(QDate(2014, 5, 3), QTime(14, 0, 5), Qt::UTC)));
    EXPECT_EQ(first[9], QVariant(QStringLiteral("opis")));
    EXPECT_EQ(first[10], QVariant(QByteArray("\x00\x01\xff", 3)));

    const QVariantList &second = (*rows)[1];
    for (int column : {2, 3, 5, 6, 7, 8})
        EXPECT_TRUE(second[column].isNull()) << column;
    EXPECT_EQ(second[4], QVariant(false));
    EXPECT_EQ(second[9], QVariant(QString(2000, QLatin1Char('m'))));  // one long-value page
    EXPECT_EQ(second[10], QVariant(QByteArray(5000, 'o')));           // a chain of pages

    const QVariantList &third = (*rows)[2];
    EXPECT_EQ(third[1], QVariant(QString()));
    EXPECT_FALSE(third[1].isNull());
    EXPECT_EQ(third[9], QVariant(kChain));
    EXPECT_TRUE(third[10].isNull());
}

INSTANTIATE_TEST_SUITE_P(TextForms, MdbReaderValuesTest, ::testing::Bool());

// Stored text as Access writes it: UTF-16, or behind FF FE one byte per
// character, where a zero byte switches to UTF-16 and back.
TEST_F(MdbReaderTest, DecodesBothFormsOfStoredText)
{
    struct Case {
        QByteArray stored;
        QString text;
    };
    const QList<Case> cases = {
        {QByteArray::fromHex("41007c01"), QStringLiteral("Aż")},
        {QByteArray::fromHex("fffe6162"), QStringLiteral("ab")},
        {QByteArray::fromHex("fffe61007c010062"), QStringLiteral("ażb")},
        {QByteArray::fromHex("fffe00"), QString()},
        {QByteArray::fromHex("410042"), QStringLiteral("A")},
    };
    JetTable table{QStringLiteral("t"), {{QStringLiteral("s"), JetType::Text}}, {}};
    for (const Case &c : cases)
        table.rows.append({c.stored});
    MdbReader reader;
    ASSERT_TRUE(reader.Open(Write({table})));
    const auto rows = reader.ReadRows(QStringLiteral("t"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ((*rows)[i][0].toString(), cases[i].text) << i;
}

TEST_F(MdbReaderTest, AskedColumnsInTheirOrderMissingOnesAsNull)
{
    MdbReader reader;
    ASSERT_TRUE(reader.Open(Write({AllTypes()})));
    const auto rows = reader.ReadRows(QStringLiteral("plytki"), {QStringLiteral("RuvID"), QStringLiteral("id"), QStringLiteral("NAZWA")});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3);
    EXPECT_EQ((*rows)[0], QVariantList({QVariant(), QVariant(7), QVariant(QStringLiteral("Biała Żółta"))}));
    EXPECT_EQ((*rows)[2], QVariantList({QVariant(), QVariant(9), QVariant(QString())}));
}

TEST_F(MdbReaderTest, ManyRowsOverSeveralPages)
{
    JetTable table{QStringLiteral("t"), {{QStringLiteral("n"), JetType::Long}, {QStringLiteral("s"), JetType::Text}}, {}};
    for (int i = 0; i < 1000; ++i)
        table.rows.append({i, QStringLiteral("wiersz %1").arg(i)});
    MdbReader reader;
    ASSERT_TRUE(reader.Open(Write({table})));
    const auto rows = reader.ReadRows(QStringLiteral("t"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ((*rows)[i], QVariantList({i, QStringLiteral("wiersz %1").arg(i)}));
}

TEST_F(MdbReaderTest, LimitsBoundRowsAndLongValues)
{
    const QString path = Write({AllTypes()});
    MdbReader fewRows({.maxRows = 2});
    ASSERT_TRUE(fewRows.Open(path));
    EXPECT_FALSE(fewRows.ReadRows(QStringLiteral("plytki")));
    EXPECT_EQ(fewRows.ErrorText(), QStringLiteral("The table plytki has more than 2 rows"));

    // Only the chained values are checked against the limit before they are read.
    MdbReader shortValues({.maxLongValueBytes = 4096});
    ASSERT_TRUE(shortValues.Open(path));
    const auto rows = shortValues.ReadRows(QStringLiteral("plytki"), {QStringLiteral("opis"), QStringLiteral("obrazek_ole")});
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[1], QVariantList({QString(2000, QLatin1Char('m')), QVariant()}));
    EXPECT_TRUE((*rows)[2][0].isNull());
}

TEST_F(MdbReaderTest, RefusesWhatIsNoAccessFile)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray valid = testsupport::BuildJet4Database({AllTypes()});
    QByteArray badVersion = valid;
    badVersion[0x14] = 0x7f;
    const Case cases[] = {
        {"empty", {}},
        {"text", "Standard Jet DB, but not really"},
        {"header page only", valid.left(testsupport::kJetPageSize)},
        {"unknown version", badVersion},
    };
    for (const Case &c : cases) {
        const QString path = env_.FilePath(QStringLiteral("bad.mdb"));
        testsupport::WriteFile(path, c.bytes);
        MdbReader reader;
        EXPECT_FALSE(reader.Open(path)) << c.name;
        EXPECT_FALSE(reader.IsOpen()) << c.name;
        EXPECT_FALSE(reader.ErrorText().isEmpty()) << c.name;
    }
    MdbReader reader;
    EXPECT_FALSE(reader.Open(env_.FilePath(QStringLiteral("missing.mdb"))));
    EXPECT_EQ(reader.ErrorText(), QStringLiteral("Cannot open the Access file %1").arg(env_.FilePath(QStringLiteral("missing.mdb"))));
    EXPECT_TRUE(reader.TableNames().isEmpty());
    EXPECT_FALSE(reader.ReadRows(QStringLiteral("plytki")));
}

// The usage maps of all tables lie as rows on page 1: two per table (pages
// used, pages with room), the catalog's first. An empty map is refused.
TEST_F(MdbReaderTest, RefusesTablesWithAnEmptyUsageMap)
{
    QByteArray bytes = testsupport::BuildJet4Database({AllTypes()});
    const int page = testsupport::kJetPageSize;
    const int rowOffsets = page + 14;
    // The table's map (row 2) made to end where it begins.
    bytes[rowOffsets + 4] = bytes[rowOffsets + 2];
    bytes[rowOffsets + 5] = bytes[rowOffsets + 3];
    const QString path = env_.FilePath(QStringLiteral("map.mdb"));
    testsupport::WriteFile(path, bytes);
    MdbReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_FALSE(reader.ReadRows(QStringLiteral("plytki")));
    EXPECT_EQ(reader.ErrorText(), QStringLiteral("No readable table plytki"));

    // The catalog's definition (page 2) pointed at that empty row.
    bytes[2 * page + 55] = 2;
    testsupport::WriteFile(path, bytes);
    EXPECT_FALSE(reader.Open(path));
    EXPECT_EQ(reader.ErrorText(), QStringLiteral("The Access file %1 has no readable catalog").arg(path));
}

// A damaged file (found by fuzzing) whose table definitions the library read
// one way the first time and another way the next: the reader keeps its first
// answer, so a table without columns has no rows either.
TEST_F(MdbReaderTest, ATableReadsTheSameEachTimeItIsAskedFor)
{
    MdbReader reader;
    ASSERT_TRUE(reader.Open(QStringLiteral(QUILLON_TILEDB_DATA "/reread_definition.mdb")));
    const QStringList tables = reader.TableNames(true);
    ASSERT_TRUE(tables.contains(QStringLiteral("plytki")));
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        const bool columns = reader.Columns(table).has_value();
        EXPECT_EQ(reader.ReadRows(table, {QStringLiteral("ID")}).has_value(), columns);
        EXPECT_EQ(reader.Columns(table).has_value(), columns);
    }
}

// Damage inside the pages: the reader answers, never reads outside the file.
TEST_F(MdbReaderTest, DamagedPagesGiveFewerRowsOrNone)
{
    const QByteArray valid = testsupport::BuildJet4Database({AllTypes()});
    const int page = testsupport::kJetPageSize;
    for (const qsizetype cut : {qsizetype(3 * page), qsizetype(4 * page + 100), valid.size() - 1}) {
        const QString path = env_.FilePath(QStringLiteral("cut.mdb"));
        testsupport::WriteFile(path, valid.left(cut));
        MdbReader reader;
        if (reader.Open(path))
            reader.ReadRows(QStringLiteral("plytki"));
    }
    // Every byte of the pages after the definitions takes a large value once:
    // the ends of the row and of its fields come from there, and the library
    // does not check them against the page. Free space and the filler of the
    // long values (runs of one byte) hold no places and are passed over.
    for (qsizetype at = 4 * page; at < valid.size(); ++at) {
        if (InLongRun(valid, at))
            continue;
        QByteArray damaged = valid;
        damaged[at] = char(0xf0);
        const QString path = env_.FilePath(QStringLiteral("large.mdb"));
        testsupport::WriteFile(path, damaged);
        MdbReader reader;
        if (reader.Open(path))
            reader.ReadRows(QStringLiteral("plytki"));
    }
    for (qsizetype at = page; at < valid.size(); at += 37) {
        QByteArray damaged = valid;
        damaged[at] = char(~damaged[at]);
        const QString path = env_.FilePath(QStringLiteral("flipped.mdb"));
        testsupport::WriteFile(path, damaged);
        MdbReader reader;
        if (reader.Open(path)) {
            const auto rows = reader.ReadRows(QStringLiteral("plytki"));
            EXPECT_LE(rows.value_or(QList<QVariantList>()).size(), 3) << at;
        }
    }
}

} // namespace
