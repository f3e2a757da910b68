/*
 * Tests TdmCDS, which keeps a tile database as ClientDataSetCodec packets: one packet in a .cdb
 * file, or PLYTKI and INFO chunks in an .xdb file written through TChunkFileStream. The helpers
 * build DataSets, write chunk files and read saved files back for checking. A .cdb is marked
 * changed as soon as it opens and is converted to .xdb at closing. An unchanged .xdb is left
 * untouched. Load errors go to a callback that the fixture collects in shown_.
 */
#include "tiledb/dm_cds.h"

#include "tests/support/test_environment.h"
#include "tiledb/chunk_file_stream.h"
#include "tiledb/client_data_set_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace cds;
using testsupport::ReadFile;
using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

const uint16_t kWideText = kUnicode | kVarying;

// A tile table of the tile databases' first columns, rows with the given
// ids and no AUTOINCVALUE.
DataSet Tiles(const QList<int> &ids)
{
    DataSet tiles;
    // ID is a read-only integer with the Autoinc subtype; the engine numbers new rows through it.
    tiles.fields = {{"ID", 4, kInt, kReadOnly, {Property::Text("SUBTYPE", "Autoinc")}},
                    {"Nazwa_Plytki", 2, kWideText, 0, {Property::UInt16("WIDTH", 510)}},
                    {"cena", 8, kFloat, 0, {}}};
    for (int id : ids)
        tiles.rows.append({kUnmodified, {qint64(id), QStringLiteral("tile %1").arg(id), 1.5 * id}, QBitArray(3)});
    return tiles;
}

DataSet Info(const QList<std::pair<QString, QString>> &pairs)
{
    DataSet info;
    const Property width = Property::UInt16("WIDTH", 100);
    info.fields = {{"Klucz", 1, kWideText, kRequired, {width}}, {"Wartosc", 1, kWideText, 0, {width}}};
    for (const auto &[key, value] : pairs)
        info.rows.append({kUnmodified, {key, value}, QBitArray(2)});
    return info;
}

void WriteChunks(const QString &path, const QList<std::pair<QByteArray, QByteArray>> &chunks, QByteArrayView signature = "xdb")
{
    TChunkFileStream file(path, TChunkFileStream::Mode::Create);
    for (const auto &[name, data] : chunks) {
        file.BeginChunk(name);
        file.Write(data.constData(), data.size());
        file.EndChunk();
    }
    file.WriteSignature(signature);
    ASSERT_TRUE(file.Commit());
}

struct ReadBack {
    QByteArrayList chunkNames;
    std::optional<DataSet> tiles;
    std::optional<DataSet> info;
};

ReadBack ReadXdb(const QString &path)
{
    // After the "xdb" signature check, each chunk is decoded: PLYTKI into tiles, any other name
    // into info, with chunk names kept in file order.
    ReadBack result;
    TChunkFileStream file(path, TChunkFileStream::Mode::OpenRead);
    EXPECT_TRUE(file.ReadDirectory("xdb"));
    for (const auto &chunk : file.Chunks()) {
        result.chunkNames << chunk.Name;
        file.SelectChunk(chunk.Name);
        QByteArray data(chunk.Length, '\0');
        EXPECT_EQ(file.Read(data.data(), data.size()), data.size());
        (chunk.Name == "PLYTKI" ? result.tiles : result.info) = ClientDataSetCodec::Decode(data);
    }
    return result;
}

std::optional<qint64> AutoIncValue(const DataSet &dataSet)
{
    // nullopt when the packet carries no AUTOINCVALUE.
    const Property *property = dataSet.Find("AUTOINCVALUE");
    return property ? property->ToInteger() : std::nullopt;
}

QList<qint64> Ids(const DataSet &dataSet)
{
    QList<qint64> ids;
    for (const Row &row : dataSet.rows)
        ids << row.values[0].toLongLong();
    return ids;
}

class TdmCDSTest : public ::testing::Test {
protected:
    // The engine shows errors through this callback; collecting them lets tests count messages.
    TdmCDSTest() : db_([this](const QString &message) { shown_ << message; }) {}

    QString Path(const char *name) const { return env_.FilePath(QString::fromLatin1(name)); }

    QString WriteTilesXdb(const QList<int> &ids, const char *name = "tiles.xdb")
    {
        const QString path = Path(name);
        WriteChunks(path, {{"PLYTKI", ClientDataSetCodec::Encode(Tiles(ids))}});
        return path;
    }

    TestEnvironment env_;
    QStringList shown_;
    // Declared last, so it is destroyed first, while shown_ is still alive; destruction can save,
    // as DestructionSavesChanges shows.
    TdmCDS db_;
};

TEST_F(TdmCDSTest, OpenedCdbIsConvertedAtClosing)
{
    const QString cdb = Path("tiles.cdb");
    const QByteArray packet = ClientDataSetCodec::Encode(Tiles({3, 9, 4}));
    WriteFile(cdb, packet);
    ASSERT_TRUE(db_.OpenDB(cdb));
    // A .cdb counts as changed right after opening, which makes CloseDB save it as .xdb.
    EXPECT_TRUE(db_.Modified());
    EXPECT_EQ(db_.FTiles->RecordCount(), 3);
    // The packet holds only tiles, so INFO stays inactive and no INFO chunk is written.
    EXPECT_FALSE(db_.FInfo->Active());
    db_.CloseDB();

    // Closing writes tiles.xdb, then renames tiles.cdb to tiles.cdb-old with its bytes unchanged,
    // and FileName switches to the .xdb path.
    EXPECT_FALSE(QFileInfo::exists(cdb));
    EXPECT_EQ(ReadFile(cdb + QStringLiteral("-old")), packet);
    EXPECT_EQ(db_.FileName(), Path("tiles.xdb"));
    EXPECT_FALSE(db_.Modified());
    const ReadBack saved = ReadXdb(Path("tiles.xdb"));
    EXPECT_EQ(saved.chunkNames, QByteArrayList({"PLYTKI"}));
    ASSERT_TRUE(saved.tiles);
    EXPECT_EQ(Ids(*saved.tiles), QList<qint64>({3, 9, 4}));
    EXPECT_EQ(saved.tiles->fields, Tiles({}).fields);
    // 10 is the largest id 9 plus one, not the last id 4 plus one.
    EXPECT_EQ(AutoIncValue(*saved.tiles), 10);
    EXPECT_TRUE(shown_.isEmpty());
}

// The new file is written before the old one is moved aside: when it cannot
// be, the database stays where it was and stays marked as changed.
TEST_F(TdmCDSTest, CdbThatCannotBeConvertedStaysInPlace)
{
    const QString cdb = Path("tiles.cdb");
    WriteFile(cdb, ClientDataSetCodec::Encode(Tiles({1})));
    // A folder named tiles.xdb blocks writing the new file, so CloseDB throws before the .cdb is
    // moved.
    ASSERT_TRUE(QDir(env_.Path()).mkdir(QStringLiteral("tiles.xdb")));
    ASSERT_TRUE(db_.OpenDB(cdb));
    EXPECT_ANY_THROW(db_.CloseDB());
    EXPECT_TRUE(db_.Modified());
    EXPECT_TRUE(QFileInfo::exists(cdb));
    EXPECT_FALSE(QFileInfo::exists(cdb + QStringLiteral("-old")));
    EXPECT_EQ(db_.FileName(), cdb);
}

TEST_F(TdmCDSTest, UnchangedXdbIsNotRewritten)
{
    const QString path = WriteTilesXdb({1, 2});
    const QByteArray before = ReadFile(path);
    // A fixed old time stamp reveals any rewrite, even one with the same bytes.
    const QDateTime stamp = QDateTime(QDate(2014, 5, 3), QTime(9, 0), Qt::UTC);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(db_.OpenDB(path));
    EXPECT_EQ(db_.GetInfo(QStringLiteral("IDBAZY"), QStringLiteral("none")), QStringLiteral("none"));
    db_.CloseDB();
    EXPECT_EQ(ReadFile(path), before);
    // The empty INFO made on reading is not saved since nothing changed, unlike in
    // AutoIncrementFollowsTheLargestId.
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), stamp);
}

// The next number follows the largest id, not the last one; a new row takes
// it and moves it on, and the saved table keeps both.
TEST_F(TdmCDSTest, AutoIncrementFollowsTheLargestId)
{
    const QString path = WriteTilesXdb({3, 9, 4});
    ASSERT_TRUE(db_.OpenDB(path));
    TDataSet &tiles = *db_.FTiles;
    tiles.Append();
    tiles.SetFieldValue(QStringLiteral("Nazwa_Plytki"), QStringLiteral("new"));
    tiles.Post();
    // The largest of 3, 9 and 4 is 9, so the new row gets 10 and the next value becomes 11.
    EXPECT_EQ(tiles.FieldValue(QStringLiteral("ID")).toLongLong(), 10);
    EXPECT_TRUE(db_.Modified());
    db_.CloseDB();

    const ReadBack saved = ReadXdb(path);
    ASSERT_TRUE(saved.tiles);
    EXPECT_EQ(Ids(*saved.tiles), QList<qint64>({3, 9, 4, 10}));
    EXPECT_EQ(AutoIncValue(*saved.tiles), 11);
    // Created by the first reading, then saved with the table.
    EXPECT_EQ(saved.chunkNames, QByteArrayList({"PLYTKI", "INFO"}));
}

TEST_F(TdmCDSTest, StoredAutoIncValueIsKept)
{
    DataSet tiles = Tiles({3});
    // A stored 50 outranks the largest id plus one (4).
    tiles.properties = {Property::Integer("AUTOINCVALUE", 50)};
    const QString path = Path("tiles.xdb");
    WriteChunks(path, {{"PLYTKI", ClientDataSetCodec::Encode(tiles)}});
    ASSERT_TRUE(db_.OpenDB(path));
    db_.FTiles->Append();
    // The ID is assigned at Append and can be read before any Post.
    EXPECT_EQ(db_.FTiles->FieldValue(QStringLiteral("ID")).toLongLong(), 50);
}

TEST_F(TdmCDSTest, InfoKeysIgnoreLetterCase)
{
    const QString path = Path("tiles.xdb");
    WriteChunks(path, {{"PLYTKI", ClientDataSetCodec::Encode(Tiles({1}))},
                    {"INFO", ClientDataSetCodec::Encode(Info({{QStringLiteral("idbazy"), QStringLiteral("17")}}))}});
    ASSERT_TRUE(db_.OpenDB(path));
    EXPECT_EQ(db_.GetInfo(QStringLiteral("IDBAZY"), {}), QStringLiteral("17"));
    // Updates the existing row, which keeps its stored spelling "idbazy".
    db_.SetInfo(QStringLiteral("IdBazy"), QStringLiteral("18"));
    // A new key is stored in upper case, as PRODUCENT.
    db_.SetInfo(QStringLiteral("producent"), QStringLiteral("Ceramika"));
    db_.SetInfo(QStringLiteral("DATA"), QString());
    // An empty key is ignored, so three rows remain.
    db_.SetInfo(QString(), QStringLiteral("ignored"));
    db_.CloseDB();

    const ReadBack saved = ReadXdb(path);
    ASSERT_TRUE(saved.info);
    ASSERT_EQ(saved.info->rows.size(), 3);
    EXPECT_EQ(saved.info->rows[0].values, QVariantList({QStringLiteral("idbazy"), QStringLiteral("18")}));
    EXPECT_EQ(saved.info->rows[1].values, QVariantList({QStringLiteral("PRODUCENT"), QStringLiteral("Ceramika")}));
    // An empty value is kept as null.
    EXPECT_EQ(saved.info->rows[2].values[0], QStringLiteral("DATA"));
    EXPECT_TRUE(saved.info->rows[2].values[1].isNull());
}

TEST_F(TdmCDSTest, XdbWithoutInfoOpensWithAnEmptyOne)
{
    ASSERT_TRUE(db_.OpenDB(WriteTilesXdb({1})));
    EXPECT_TRUE(db_.FInfo->Active());
    EXPECT_EQ(db_.FInfo->RecordCount(), 0);
    EXPECT_EQ(db_.GetInfo(QStringLiteral("DATA"), QStringLiteral("d")), QStringLiteral("d"));
}

// Paths this engine does not take, silently.
TEST_F(TdmCDSTest, OtherExtensionsAreRefused)
{
    // The upper-case file exists, yet only lower-case .xdb and .cdb extensions are taken; the rest
    // return false with no message.
    WriteTilesXdb({1}, "TILES.XDB");
    for (const char *name : {"TILES.XDB", "tiles.Cdb", "tiles.mdb", "tiles"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(db_.OpenDB(Path(name)));
    }
    EXPECT_TRUE(shown_.isEmpty());
}

// Files that do not load: the error is shown and the result is false.
TEST_F(TdmCDSTest, FilesThatDoNotLoadAreShownAndRefused)
{
    const QByteArray tiles = ClientDataSetCodec::Encode(Tiles({1}));
    WriteChunks(Path("signature.xdb"), {{"PLYTKI", tiles}}, "xdc");
    WriteChunks(Path("notiles.xdb"), {{"INFO", ClientDataSetCodec::Encode(Info({}))}});
    // The packet loses its last three bytes.
    WriteChunks(Path("damaged.xdb"), {{"PLYTKI", tiles.left(tiles.size() - 3)}});
    WriteFile(Path("damaged.cdb"), "not a packet");
    const QString good = WriteTilesXdb({1});
    for (const char *name : {"missing.xdb", "missing.cdb", "signature.xdb", "notiles.xdb", "damaged.xdb", "damaged.cdb"}) {
        SCOPED_TRACE(name);
        // Nothing of a database opened before shows through.
        ASSERT_TRUE(db_.OpenDB(good));
        db_.SetInfo(QStringLiteral("DATA"), QStringLiteral("2014"));
        shown_.clear();
        EXPECT_FALSE(db_.OpenDB(Path(name)));
        EXPECT_FALSE(db_.FTiles->Active());
        EXPECT_EQ(shown_.size(), 1);
    }
}

TEST_F(TdmCDSTest, TablesWithoutSql)
{
    ASSERT_TRUE(db_.OpenDB(WriteTilesXdb({1})));
    QStringList names {QStringLiteral("old")};
    // The list is replaced, not appended to: "old" is gone and the two fixed names follow in lower
    // case.
    db_.GetTableNames(names, true);
    EXPECT_EQ(names, QStringList({QStringLiteral("plytki"), QStringLiteral("info")}));
    // OpenTable returns the engine's own data sets, matched by exact case, so PLYTKI finds
    // nothing.
    EXPECT_EQ(db_.OpenTable(QStringLiteral("plytki")).dataSet, db_.FTiles);
    EXPECT_EQ(db_.OpenTable(QStringLiteral("info")).dataSet, db_.FInfo);
    EXPECT_FALSE(db_.OpenTable(QStringLiteral("PLYTKI")));
    // Queries yield nullptr, while ExecuteCommand throws an Exception with the message below.
    EXPECT_EQ(db_.OpenQuery(QStringLiteral("SELECT * FROM plytki")), nullptr);
    try {
        db_.ExecuteCommand(QStringLiteral("DELETE FROM plytki"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("ExecuteCommand is not possible"));
    }
    QStringList kinds {QStringLiteral("kept")};
    db_.GetKinds(kinds);
    EXPECT_EQ(kinds, QStringList({QStringLiteral("kept")}));
}

// INFO keys are unique without regard to letter case and may not be empty;
// a refused post leaves the edit to be cancelled and nothing changed.
TEST_F(TdmCDSTest, InfoRowsKeepTheirKeyRules)
{
    ASSERT_TRUE(db_.OpenDB(WriteTilesXdb({1})));
    db_.SetInfo(QStringLiteral("IDBAZY"), QStringLiteral("1"));
    TDataSet &info = *db_.FInfo;
    // One key repeats IDBAZY in other case, the other is null; each Post is refused and Cancel
    // drops the pending row.
    for (const QVariant &key : {QVariant(QStringLiteral("idbazy")), QVariant()}) {
        SCOPED_TRACE(key.toString().toStdString());
        info.Append();
        info.SetFieldValue(QStringLiteral("Klucz"), key);
        EXPECT_THROW(info.Post(), EDatabaseError);
        info.Cancel();
        EXPECT_EQ(info.RecordCount(), 1);
    }
    db_.FTiles->First();
    db_.FTiles->Edit();
    db_.FTiles->SetFieldValue(QStringLiteral("Nazwa_Plytki"), QStringLiteral("renamed"));
    // The key rules bind only INFO; editing a tile row posts normally.
    EXPECT_NO_THROW(db_.FTiles->Post());
}

// Destroying the engine saves what changed.
TEST_F(TdmCDSTest, DestructionSavesChanges)
{
    const QString path = WriteTilesXdb({1});
    {
        // Made without a callback and inside a scope, so its destructor runs before the file is
        // read back.
        TdmCDS db;
        ASSERT_TRUE(db.OpenDB(path));
        db.FTiles->First();
        // Deleting the only row marks the database changed, so destruction writes an empty PLYTKI
        // table.
        db.FTiles->Delete();
    }
    const ReadBack saved = ReadXdb(path);
    ASSERT_TRUE(saved.tiles);
    EXPECT_TRUE(saved.tiles->rows.isEmpty());
}

} // namespace
