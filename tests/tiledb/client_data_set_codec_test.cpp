/*
 * Tests the codec between DataSet values and the binary client data set packet. A packet holds
 * fields with a size, type, attributes and properties, properties of the whole set, and rows that
 * each hold a status, values and a bit per field. A hand-written packet pins the exact bytes, and
 * round trips cover every flat type. Damaged packets are refused with messages, and values that do
 * not fit their fields with std::invalid_argument. MergedRows, whose result TClientDataSet also
 * keeps, folds a kept change log into plain rows, and packets are shown stored as chunks of the
 * chunk container.
 */
#include "tiledb/client_data_set_codec.h"

#include "tests/support/test_environment.h"
#include "tiledb/chunk_file_stream.h"
#include "tiledb/client_data_set_table.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace cds;

namespace {

QByteArray Hex(const char *text)
{
    // Spaces are removed first, so the table can be grouped by field.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A packet written byte by byte from the description of the format: three
// fields, one parameter of the data set, two records.
const QByteArray kPacket = Hex(
    // magic, version 1.0, header of 24 bytes, 3 fields, 2 records, flags 3,
    // records at 120
    "96 19 e0 bd  01 00 00 00  18 00 00 00  03 00  02 00 00 00  03 00 00 00  78 00"
    // "ID": integer of 4 bytes, read-only, parameter SUBTYPE = "Autoinc"
    "02 49 44  04 00  01 00  02 00  01 00"
    "07 53 55 42 54 59 50 45  01 00  49 00  07 41 75 74 6f 69 6e 63"
    // "Nazwa": UTF-16 behind a 1-byte length, parameter WIDTH = 100
    "05 4e 61 7a 77 61  01 00  4a 00  00 00  01 00"
    "05 57 49 44 54 48  02 00  02 00  64 00"
    // "datamod": time stamp of 8 bytes, no parameters
    "07 64 61 74 61 6d 6f 64  08 00  08 00  00 00  00 00"
    // one parameter of the data set: AUTOINCVALUE = 10
    "01 00  0c 41 55 54 4f 49 4e 43 56 41 4c 55 45  04 00  01 00  0a 00 00 00"
    // record: unmodified, all three fields with values: 3, "Ab", 2014-05-03 14:00
    "00  00  03 00 00 00  04 41 00 62 00  00 80 cd da 6c e4 cc 42"
    // record: inserted, name and date null (state 1 in bits 2-3 and 4-5): 9
    "04  14  09 00 00 00");

DataSet Expected()
{
    // What kPacket decodes to. A null value is an invalid QVariant, and each row's bit array
    // starts clear.
    DataSet dataSet;
    dataSet.fields = {
        {"ID", 4, kInt, kReadOnly, {Property::Text("SUBTYPE", "Autoinc")}},
        {"Nazwa", 1, uint16_t(kUnicode | kVarying), 0, {Property::UInt16("WIDTH", 100)}},
        {"datamod", 8, kTimestamp, 0, {}},
    };
    dataSet.properties = {Property::Integer("AUTOINCVALUE", 10)};
    dataSet.rows = {
        {kUnmodified, {qint64(3), QStringLiteral("Ab"), QDateTime(QDate(2014, 5, 3), QTime(14, 0), Qt::UTC)}, QBitArray(3)},
        {kInserted, {qint64(9), QVariant(), QVariant()}, QBitArray(3)},
    };
    return dataSet;
}

TEST(ClientDataSetCodecTest, ReadsAndWritesAHandMadePacket)
{
    QString error;
    const std::optional<DataSet> decoded = ClientDataSetCodec::Decode(kPacket, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, Expected());
    EXPECT_EQ(decoded->Find("AUTOINCVALUE")->ToInteger(), 10);
    EXPECT_EQ(decoded->fields[0].Find("SUBTYPE")->ToBytes(), QByteArray("Autoinc"));
    EXPECT_EQ(decoded->FieldIndex("datamod"), 2);
    // Field names match only in their own letter case.
    EXPECT_EQ(decoded->FieldIndex("DATAMOD"), -1);
    // Encoding reproduces the hand-written bytes exactly; they are compared as hex for a readable
    // failure.
    EXPECT_EQ(ClientDataSetCodec::Encode(Expected()).toHex(' '), kPacket.toHex(' '));
    // Our packets of before said 18 where the header's size goes.
    QByteArray older = kPacket;
    // Byte 8 is the header-size field named in kPacket's comment; the decoder takes 18 there as
    // well as 24.
    older[8] = char(18);
    EXPECT_EQ(ClientDataSetCodec::Decode(older), Expected());
}

TEST(ClientDataSetCodecTest, EveryFlatTypeSurvivesARoundTrip)
{
    DataSet dataSet;
    // For varying fields the size is the width of the length prefix, as with Nazwa in kPacket:
    // ansi has 1 byte, dlugi 2 and blob 4.
    dataSet.fields = {
        {"i8", 1, kInt, 0, {}},         {"i16", 2, kInt, 0, {}},          {"u32", 4, kUInt, 0, {}},
        {"u64", 8, kUInt, 0, {}},       {"i64", 8, kInt, 0, {}},          {"ok", 2, kBool, 0, {}},
        {"cena", 8, kFloat, 0, {}},     {"waga", 4, kSingle, 0, {}},      {"dzien", 4, kDate, 0, {}},
        {"godz", 4, kTime, 0, {}},      {"kiedy", 8, kTimestamp, 0, {}},  {"ansi", 1, uint16_t(kZString | kVarying), 0, {}},
        {"dlugi", 2, uint16_t(kUnicode | kVarying), 0, {}},               {"blob", 4, uint16_t(kBytes | kVarying), 0, {}},
        {"bcd", 10, kBcd, 0, {}},       {"stale", 3, kBytes, 0, {}},
        // Fixed text: an odd size holds no whole UTF-16 text and stays bytes.
        {"uni4", 4, kUnicode, 0, {}},   {"uni3", 3, kUnicode, 0, {}},
    };
    // 300 UTF-16 characters are 600 bytes, more than a 1-byte length holds, so dlugi has a 2-byte
    // length.
    const QString wide = QString(300, QChar(0x17c));
    // The values sit at the ends of their ranges: the smallest and largest 64-bit integers,
    // 1899-12-30, a time with milliseconds, year 1, and a 100000-byte blob. A row with every value
    // null and every bit set must come back the same, as must the deleted row with its bits clear.
    dataSet.rows = {
        {kUnmodified,
         {qint64(-5), qint64(-30000), qint64(4000000000), quint64(std::numeric_limits<quint64>::max()),
          qint64(std::numeric_limits<qint64>::min()), true, 0.1, 0.5, QDate(1899, 12, 30), QTime(23, 59, 59, 999),
          QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("Żółć"), wide, QByteArray(100000, '\x01'),
          QByteArray(10, '\x09'), QByteArray("abc"), QStringLiteral("ab"), QByteArray("a\0b", 3)},
         QBitArray(18)},
        {kModified, QVariantList(18), QBitArray(18, true)},
        {kDeleted, QVariantList(18), QBitArray(18)},
    };
    const QByteArray packet = ClientDataSetCodec::Encode(dataSet);
    QString error;
    const std::optional<DataSet> decoded = ClientDataSetCodec::Decode(packet, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, dataSet);
    // Re-encoding the decoded set gives the same bytes, so decoding loses nothing the encoder
    // writes.
    EXPECT_EQ(ClientDataSetCodec::Encode(*decoded), packet);
}

// Whatever its zone, a time is written by its own date and time fields.
TEST(ClientDataSetCodecTest, TimesAreWrittenByTheirFields)
{
    const Field stamp{"t", 8, kTimestamp, 0, {}};
    const QDate day(2014, 3, 30);
    const QTime time(2, 30);
    // UTC and UTC+1 both come back as 02:30 UTC on the same day: what is stored is the written
    // date and time, not the instant.
    for (const QDateTime &value : {QDateTime(day, time, Qt::UTC), QDateTime(day, time, Qt::OffsetFromUTC, 3600)}) {
        const DataSet written{{stamp}, {}, {{kUnmodified, {value}, QBitArray(1)}}};
        const std::optional<DataSet> read = ClientDataSetCodec::Decode(ClientDataSetCodec::Encode(written));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->rows[0].values[0], QVariant(QDateTime(day, time, Qt::UTC)));
    }
}

TEST(ClientDataSetCodecTest, RefusesDamagedPackets)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString error;
    };
    // Each damaged copy changes one byte at an offset of kPacket's layout, or cuts the packet, and
    // must fail with the message listed below.
    QByteArray badMagic = kPacket;
    badMagic[3] = 0x00;
    QByteArray noMetadata = kPacket;
    noMetadata[18] = 0x02;
    QByteArray nested = kPacket;
    nested[29] = 0x0c;  // "ID" turned into an ADT field
    QByteArray oddLength = kPacket;
    oddLength[61] = 0x03;  // "Nazwa" with a 3-byte length
    QByteArray bothStates = kPacket;
    bothStates[kPacket.size() - 5] = 0x1c;  // "Nazwa" of the last record null and unchanged
    QByteArray moreRows = kPacket;
    // The record count is raised to three. The two records end at the packet's last byte, 145,
    // which is where a third would begin.
    moreRows[14] = 0x03;
    // left(23) is one byte short of the 24-byte header.
    const Case cases[] = {
        {"bad magic", badMagic, QStringLiteral("Not a client data set packet")},
        {"short header", kPacket.left(23), QStringLiteral("Not a client data set packet")},
        {"no descriptors", noMetadata, QStringLiteral("The data packet holds no field descriptors")},
        {"nested field", nested, QStringLiteral("The field ID is of type 12, which this reader does not take")},
        {"odd length field", oddLength, QStringLiteral("The field Nazwa has a length of 3 bytes")},
        {"both states", bothStates, QStringLiteral("A record marks the field Nazwa both null and unchanged")},
        {"more records than bytes", moreRows, QStringLiteral("The data packet ends inside a value at offset 145")},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(ClientDataSetCodec::Decode(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // Every cut of the packet, down to the header, ends inside something.
    for (qsizetype size = 24; size < kPacket.size(); ++size)
        EXPECT_FALSE(ClientDataSetCodec::Decode(kPacket.left(size))) << size;
}

TEST(ClientDataSetCodecTest, RefusesRowsThatDoNotFitTheFields)
{
    const Field shortText{"s", 1, uint16_t(kUnicode | kVarying), 0, {}};
    const Field fixed{"b", 4, kBytes, 0, {}};
    const Field nested{"a", 1, kAdt, 0, {}};
    const Field bcd{"d", 8, kBcd, 0, {}};
    const Field day{"dd", 4, kDate, 0, {}};
    const Field time{"tt", 4, kTime, 0, {}};
    const Field stamp{"ts", 8, kTimestamp, 0, {}};
    struct Case {
        const char *name;
        DataSet dataSet;
    };
    // A UTF-16 text of 128 characters is 256 bytes, one more than a 1-byte length holds; 127
    // characters make 254 bytes and fit, as the last check shows. A nested field is refused even
    // with no rows.
    const Case cases[] = {
        {"text over 255 bytes", {{shortText}, {}, {{kUnmodified, {QString(128, QLatin1Char('x'))}, {}}}}},
        {"fixed bytes of another size", {{fixed}, {}, {{kUnmodified, {QByteArray("abc")}, {}}}}},
        {"missing value", {{fixed, shortText}, {}, {{kUnmodified, {QByteArray("abcd")}, {}}}}},
        {"nested field", {{nested}, {}, {}}},
        {"decimal given as a number", {{bcd}, {}, {{kUnmodified, {12.5}, {}}}}},
        {"invalid date", {{day}, {}, {{kUnmodified, {QDate()}, {}}}}},
        {"invalid time", {{time}, {}, {{kUnmodified, {QTime()}, {}}}}},
        {"invalid time stamp", {{stamp}, {}, {{kUnmodified, {QDateTime()}, {}}}}},
    };
    // Encode throws std::invalid_argument rather than returning an error.
    for (const Case &c : cases)
        EXPECT_THROW(ClientDataSetCodec::Encode(c.dataSet), std::invalid_argument) << c.name;
    const DataSet fits{{shortText}, {}, {{kUnmodified, {QString(127, QLatin1Char('x'))}, {}}}};
    EXPECT_NO_THROW(ClientDataSetCodec::Encode(fits));
}

TEST(ClientDataSetCodecTest, MergingTheChangeLog)
{
    DataSet dataSet = Expected();
    QBitArray nameUnchanged(3);
    nameUnchanged.setBit(1);
    const QDateTime later(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC);
    // The kOriginal row and the kModified row after it merge into one: the name's unchanged bit
    // takes stara from the original, and the modified date replaces its null. The deleted row is
    // dropped and the inserted one kept.
    dataSet.rows = {
        {kOriginal, {qint64(1), QStringLiteral("stara"), QVariant()}, QBitArray(3)},
        {kModified, {qint64(1), QVariant(), later}, nameUnchanged},
        {kUnmodified, {qint64(2), QStringLiteral("bez zmian"), QVariant()}, QBitArray(3)},
        {kDeleted, {qint64(3), QStringLiteral("usunięta"), QVariant()}, QBitArray(3)},
        {kInserted, {qint64(4), QStringLiteral("nowa"), later}, QBitArray(3)},
    };
    // Every merged row is kUnmodified with its bits clear.
    const QList<Row> expected = {
        {kUnmodified, {qint64(1), QStringLiteral("stara"), later}, QBitArray(3)},
        {kUnmodified, {qint64(2), QStringLiteral("bez zmian"), QVariant()}, QBitArray(3)},
        {kUnmodified, {qint64(4), QStringLiteral("nowa"), later}, QBitArray(3)},
    };
    EXPECT_EQ(MergedRows(dataSet), expected);
}

// Shaped as the packets of a run-time that kept its change log: the changed
// versions of records are appended, and a record edited twice forms a chain
// through the log (rows 2, 4, 7 and 5, 8, 10 here) with other changes between
// its links; a changed version marks the values it kept as unchanged.
DataSet ChainedEdits()
{
    DataSet dataSet;
    dataSet.fields = {{"Code", 4, kInt, 0, {}}, {"Name", 1, uint16_t(kZString | kVarying), 0, {}}, {"Stock", 4, kInt, 0, {}}};
    QBitArray nameKept(3);
    nameKept.setBit(1);
    // kept defaults to all clear, so only the rows given nameKept mark the name unchanged.
    const auto row = [](uint8_t status, int code, const QVariant &name, int stock, const QBitArray &kept = QBitArray(3)) {
        return Row{status, {qint64(code), name, qint64(stock)}, kept};
    };
    dataSet.rows = {
        row(kUnmodified, 1, QStringLiteral("a"), 10),
        row(kOriginal, 2, QStringLiteral("b"), 20),
        row(kDeleted, 3, QStringLiteral("c"), 30),
        row(kModified | kOriginal, 2, QVariant(), 21, nameKept),
        row(kInserted | kOriginal, 4, QStringLiteral("d"), 40),
        row(kInserted, 5, QStringLiteral("e"), 50),
        row(kModified, 2, QVariant(), 22, nameKept),
        row(kInserted | kModified | kOriginal, 4, QVariant(), 41, nameKept),
        row(kInserted | kDeleted, 6, QStringLiteral("f"), 60),
        row(kInserted | kModified, 4, QVariant(), 42, nameKept),
    };
    QByteArray log = QByteArray::fromHex("1b000000");  // 27 numbers: nine changes
    // Each number is appended as four little-endian bytes after the count, three numbers per
    // change as the count's comment says.
    for (const uint32_t number : {4, 2, 8, 5, 0, 4, 6, 0, 4, 7, 4, 8, 8, 5, 8, 9, 0, 4, 9, 0, 2, 10, 8, 8, 3, 0, 2}) {
        for (int i = 0; i < 4; ++i)
            log.append(char((number >> (8 * i)) & 0xff));
    }
    // The log is an array property of 4-byte unsigned numbers.
    dataSet.properties = {{"CHANGE_LOG", 4, uint16_t(kUInt | kArrayFlag), log}};
    return dataSet;
}

TEST(ClientDataSetCodecTest, ChangesFollowTheChangeLog)
{
    // Code 3 is deleted and code 6 inserted then deleted, so neither remains. Codes 2 and 4 end
    // with their last edits, 22 and 42, and keep their first names through the unchanged bits.
    const QList<Row> expected = {
        {kUnmodified, {qint64(1), QStringLiteral("a"), qint64(10)}, QBitArray(3)},
        {kUnmodified, {qint64(2), QStringLiteral("b"), qint64(22)}, QBitArray(3)},
        {kUnmodified, {qint64(4), QStringLiteral("d"), qint64(42)}, QBitArray(3)},
        {kUnmodified, {qint64(5), QStringLiteral("e"), qint64(50)}, QBitArray(3)},
    };
    const DataSet packet = ChainedEdits();
    EXPECT_EQ(MergedRows(packet), expected);

    // A table loads it so, from the packet's bytes, and keeps no log.
    const std::optional<DataSet> decoded = ClientDataSetCodec::Decode(ClientDataSetCodec::Encode(packet));
    ASSERT_TRUE(decoded);
    TClientDataSet table;
    table.LoadFromPacket(*decoded);
    EXPECT_EQ(table.SavePacket().rows, expected);
    // The saved packet carries the merged rows and no CHANGE_LOG property.
    EXPECT_EQ(table.SavePacket().Find("CHANGE_LOG"), nullptr);

    // A log that does not fit the rows is not followed: a link forward, past
    // the end or to the record itself, and a log of the wrong form.
    DataSet damaged = packet;
    damaged.properties = {{"CHANGE_LOG", 4, uint16_t(kUInt | kArrayFlag), QByteArray::fromHex("06000000 0400000007000000 08000000 0b00000002000000 08000000")}};
    // Both damaged logs still give four rows, the same count as the followed log.
    EXPECT_EQ(MergedRows(damaged).size(), 4);
    damaged.properties = {{"CHANGE_LOG", 4, uint16_t(kUInt | kArrayFlag), QByteArray::fromHex("05000000 040000000200000008000000")}};
    EXPECT_EQ(MergedRows(damaged).size(), 4);
}

TEST(ClientDataSetCodecTest, Parameters)
{
    DataSet dataSet;
    dataSet.Set(Property::Integer("AUTOINCVALUE", 3));
    dataSet.Set(Property::Text("LCID", QByteArray(300, 'x')));
    // Set replaces a property of the same name: AUTOINCVALUE is set twice yet counted once.
    dataSet.Set(Property::Integer("AUTOINCVALUE", 10));
    ASSERT_EQ(dataSet.properties.size(), 2);
    EXPECT_EQ(dataSet.Find("AUTOINCVALUE")->ToInteger(), 10);
    // Each accessor answers only for its own kind: an integer property has no bytes, and a text
    // has no integer.
    EXPECT_FALSE(dataSet.Find("AUTOINCVALUE")->ToBytes());
    // A 300-byte text gets a size of 2, since one byte cannot count 300.
    EXPECT_EQ(dataSet.Find("LCID")->size, 2);
    EXPECT_EQ(dataSet.Find("LCID")->ToBytes(), QByteArray(300, 'x'));
    EXPECT_FALSE(dataSet.Find("LCID")->ToInteger());
    EXPECT_EQ(dataSet.Find("missing"), nullptr);
    const Property array{"PRIMARY_KEY", 2, uint16_t(kUInt | kArrayFlag), Hex("02 00 00 00 01 00 03 00")};
    dataSet.Set(array);
    // An array property round-trips along with the others.
    const std::optional<DataSet> decoded = ClientDataSetCodec::Decode(ClientDataSetCodec::Encode(dataSet));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->properties, dataSet.properties);
}

// The engine keeps one packet per chunk of an .xdb file and loads each by
// reading its chunk to the end.
TEST(ClientDataSetCodecTest, PacketsInTheChunkContainer)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("tiles.xdb"));
    DataSet info;
    info.fields = {{"Klucz", 1, uint16_t(kUnicode | kVarying), kRequired, {}}, {"Wartosc", 1, uint16_t(kUnicode | kVarying), 0, {}}};
    info.rows = {{kUnmodified, {QStringLiteral("IDBAZY"), QStringLiteral("7")}, QBitArray(2)}};
    // Two chunks: kPacket and an encoded INFO set, standing as the engine's PLYTKI and INFO
    // chunks.
    const QList<std::pair<QByteArray, QByteArray>> chunks = {{"PLYTKI", kPacket}, {"INFO", ClientDataSetCodec::Encode(info)}};
    {
        TChunkFileStream out(path, TChunkFileStream::Mode::Create);
        for (const auto &[name, packet] : chunks) {
            out.BeginChunk(name);
            ASSERT_EQ(out.Write(packet.constData(), packet.size()), packet.size());
            out.EndChunk();
        }
        out.WriteSignature("xdb");
        ASSERT_TRUE(out.Commit());
    }
    TChunkFileStream in(path, TChunkFileStream::Mode::OpenRead);
    ASSERT_TRUE(in.ReadDirectory("xdb"));
    // Read in the opposite order to writing, so selection does not depend on the order in the
    // file.
    for (const QByteArray &name : {QByteArray("INFO"), QByteArray("PLYTKI")}) {
        ASSERT_TRUE(in.SelectChunk(name));
        QByteArray packet;
        char block[1000];
        // Each chunk is read to its end in 1000-byte blocks and decoded whole.
        while (const qint64 got = in.Read(block, sizeof block))
            packet.append(block, got);
        const std::optional<DataSet> decoded = ClientDataSetCodec::Decode(packet);
        ASSERT_TRUE(decoded) << name.toStdString();
        EXPECT_EQ(*decoded, name == "INFO" ? info : Expected());
    }
}

} // namespace
