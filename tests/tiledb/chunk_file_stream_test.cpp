/*
 * Tests TChunkFileStream on .xdb files: a signature followed by chunks, each an 8-byte zero-padded
 * name, a 64-bit little-endian length and the data. Writing goes BeginChunk, Write, EndChunk for
 * each chunk, then WriteSignature and Commit. Reading goes ReadDirectory, then SelectChunk and
 * Read. The helpers build the expected bytes by hand, so layouts and offsets are checked against
 * the file itself.
 */
#include "tiledb/chunk_file_stream.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using testsupport::ReadFile;
using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

using Mode = TChunkFileStream::Mode;
using Chunk = std::pair<QByteArray, QByteArray>; // name as given, data

QByteArray Le64(qint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<qint64>(value, bytes.data());
    return bytes;
}

// One chunk as it lies in the file: name padded to 8 bytes, length, data.
QByteArray ChunkBytes(const QByteArray &name, qint64 length, const QByteArray &data)
{
    // The length is passed apart from the data, so a case can claim a length the data does not
    // have. "INFO" becomes INFO followed by four zero bytes.
    return name.left(8).leftJustified(8, '\0') + Le64(length) + data;
}

QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, '\0');
    // Byte i is seed + 7i, wrapping within char, so neighbouring bytes always differ.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

void WriteXdb(const QString &path, const std::vector<Chunk> &chunks)
{
    TChunkFileStream stream(path, Mode::Create);
    for (const auto &[name, data] : chunks) {
        stream.BeginChunk(name);
        // Written in two pieces: a chunk is whatever lies between its ends.
        const qsizetype half = data.size() / 2;
        ASSERT_EQ(stream.Write(data.constData(), half), half);
        ASSERT_EQ(stream.Write(data.constData() + half, data.size() - half), data.size() - half);
        stream.EndChunk();
    }
    // Written last, yet found at the start of the file, as the expected bytes of the first test
    // show.
    stream.WriteSignature("xdb");
    ASSERT_TRUE(stream.Commit());
}

QByteArray ReadRest(TChunkFileStream &stream)
{
    QByteArray all;
    char block[64];
    // Stops at the first Read that returns 0, the end of the selected chunk.
    while (qint64 got = stream.Read(block, sizeof block))
        all.append(block, got);
    return all;
}

QString ThrownText(const std::function<void()> &action)
{
    // Returns the message of a std::runtime_error, or an empty string when nothing is thrown;
    // other exceptions pass through.
    try {
        action();
    } catch (const std::runtime_error &error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

class ChunkFileStreamTest : public ::testing::Test {
protected:
    TestEnvironment env;
    // Built from env, which is declared before it, so the folder exists first.
    QString path = env.FilePath(QStringLiteral("tiles.xdb"));
    const QByteArray tiles = Pattern(1000, 'a');
    const QByteArray info = Pattern(40, 'K');
};

TEST_F(ChunkFileStreamTest, TwoChunksLayOutBehindTheSignature)
{
    WriteXdb(path, {{"PLYTKI", tiles}, {"INFO", info}});

    // 3 bytes of signature and 16 bytes of header per chunk: 3 + 16 + 1000 + 16 + 40 = 1075.
    const QByteArray expected = "xdb" + ChunkBytes("PLYTKI", 1000, tiles) + ChunkBytes("INFO", 40, info);
    ASSERT_EQ(expected.size(), 1075);
    EXPECT_EQ(ReadFile(path), expected);

    TChunkFileStream stream(path, Mode::OpenRead);
    ASSERT_TRUE(stream.ReadDirectory("xdb"));
    ASSERT_EQ(stream.Chunks().size(), 2);
    const auto &first = stream.Chunks()[0];
    const auto &second = stream.Chunks()[1];
    EXPECT_EQ(first.Name, "PLYTKI");
    EXPECT_EQ(first.Length, 1000);
    // The first data starts after the signature and header at 3 + 16 = 19 and ends at 19 + 1000 =
    // 1019; the second header fills 1019 to 1035.
    EXPECT_EQ(first.DataStart, 19);
    EXPECT_EQ(first.DataEnd, 1019);
    EXPECT_EQ(second.Name, "INFO");
    EXPECT_EQ(second.Length, 40);
    EXPECT_EQ(second.DataStart, 1035);
    EXPECT_EQ(second.DataEnd, 1075);
}

TEST_F(ChunkFileStreamTest, ReadsStopAtTheSelectedChunksEnd)
{
    WriteXdb(path, {{"PLYTKI", tiles}, {"INFO", info}});
    TChunkFileStream stream(path, Mode::OpenRead);
    ASSERT_TRUE(stream.ReadDirectory("xdb"));

    ASSERT_TRUE(stream.SelectChunk("INFO"));
    QByteArray buffer(100, '\0');
    // A 100-byte read returns 40, capped at the end of the chunk, and the next read returns 0.
    ASSERT_EQ(stream.Read(buffer.data(), 100), 40);
    EXPECT_EQ(buffer.left(40), info);
    EXPECT_EQ(stream.Read(buffer.data(), 100), 0);

    // The first chunk ends where the second one's header begins.
    ASSERT_TRUE(stream.SelectChunk("PLYTKI"));
    EXPECT_EQ(ReadRest(stream), tiles);

    // One past DataEnd 1019 is position 1020, where a read throws.
    stream.Seek(1, TChunkFileStream::SeekOrigin::Current);
    EXPECT_EQ(ThrownText([&] { stream.Read(buffer.data(), 1); }), "Beyond end of stream ERROR");

    EXPECT_FALSE(stream.SelectChunk("MISSING"));
    EXPECT_EQ(stream.Position(), 1020) << "a failed selection changes nothing";
}

TEST_F(ChunkFileStreamTest, NamesAreCutToEightCharacters)
{
    WriteXdb(path, {{"TENCHARSXY", info}});
    // Bytes 3 to 10 follow the 3-byte signature. The name is stored cut, so only the cut name
    // selects the chunk.
    EXPECT_EQ(ReadFile(path).mid(3, 8), "TENCHARS");

    TChunkFileStream stream(path, Mode::OpenRead);
    ASSERT_TRUE(stream.ReadDirectory("xdb"));
    EXPECT_FALSE(stream.SelectChunk("TENCHARSXY"));
    ASSERT_TRUE(stream.SelectChunk("TENCHARS"));
    EXPECT_EQ(ReadRest(stream), info);
}

TEST_F(ChunkFileStreamTest, MisuseRaisesItsMessage)
{
    TChunkFileStream stream(path, Mode::Create);
    // EndChunk and BeginChunk must alternate, starting with BeginChunk; each break of that order
    // throws.
    EXPECT_EQ(ThrownText([&] { stream.EndChunk(); }), "EndChunk Error BeginChunk() not called");
    stream.BeginChunk("A");
    EXPECT_EQ(ThrownText([&] { stream.BeginChunk("B"); }), "BeginChunk Error EndChunk() not called");
    stream.EndChunk();
    EXPECT_EQ(ThrownText([&] { stream.EndChunk(); }), "EndChunk Error BeginChunk() not called");
}

TEST_F(ChunkFileStreamTest, DirectoryTakesOnlyWholeChunks)
{
    const QByteArray good = ChunkBytes("GOOD", 4, "abcd");
    struct Case {
        const char *what;
        QByteArray file;
        bool signatureMatches;
        QList<QByteArray> names;
    };
    const Case cases[] = {
        {"signature only", "xdb", true, {}},
        {"wrong signature", "xdc" + good, false, {}},
        {"shorter than the signature", "xd", false, {}},
        {"name cut short", "xdb" + good + "NEXT", true, {"GOOD"}},
        {"length cut short", "xdb" + good + "NEXT\0\0\0\0" + Le64(0).left(5), true, {"GOOD"}},
        {"empty chunk", "xdb" + ChunkBytes("EMPTY", 0, {}) + good, true, {"EMPTY", "GOOD"}},
        {"negative length", "xdb" + good + ChunkBytes("NEG", -16, {}) + good, true, {"GOOD"}},
        {"length past the end", "xdb" + good + ChunkBytes("LONG", 5, "abcd"), true, {"GOOD"}},
        {"largest length", "xdb" + good + ChunkBytes("HUGE", INT64_MAX, "x"), true, {"GOOD"}},
        {"name without zero", "xdb" + ChunkBytes("EIGHTCHR", 1, "z"), true, {"EIGHTCHR"}},
    };
    // The directory lists only chunks that are whole. A zero length is listed, while a negative
    // length, a length past the end of the file and INT64_MAX are not, and the GOOD chunk after
    // NEG is dropped too. A wrong signature lists nothing, and an eight-byte name without a
    // terminator is kept whole.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.file);
        TChunkFileStream stream(path, Mode::OpenRead);
        EXPECT_EQ(stream.ReadDirectory("xdb"), c.signatureMatches);
        QList<QByteArray> names;
        for (const auto &chunk : stream.Chunks())
            names.append(chunk.Name);
        EXPECT_EQ(names, c.names);
        // No case lists ANY, so selection fails every time.
        EXPECT_FALSE(stream.SelectChunk("ANY"));
    }
}

TEST_F(ChunkFileStreamTest, UncommittedWriteLeavesTheOldFile)
{
    WriteFile(path, "old content");
    {
        TChunkFileStream stream(path, Mode::Create);
        stream.BeginChunk("PLYTKI");
        stream.Write(tiles.constData(), tiles.size());
        // Destroyed before EndChunk and Commit: the save failed part-way.
    }
    EXPECT_EQ(ReadFile(path), "old content");
    // Only the target file is in the folder: the abandoned write leaves nothing behind.
    EXPECT_EQ(QDir(env.Path()).entryList(QDir::Files), QStringList{QStringLiteral("tiles.xdb")});

    // A later committed write replaces the old file.
    WriteXdb(path, {{"INFO", info}});
    EXPECT_EQ(ReadFile(path), "xdb" + ChunkBytes("INFO", 40, info));
}

TEST_F(ChunkFileStreamTest, OpenFailuresRaiseTheirMessage)
{
    const QString missing = env.FilePath(QStringLiteral("missing.xdb"));
    // The message quotes the path, then gives the reason.
    EXPECT_TRUE(ThrownText([&] { TChunkFileStream(missing, Mode::OpenRead); })
                    .startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)));
    const QString noFolder = env.FilePath(QStringLiteral("no/such/folder.xdb"));
    EXPECT_TRUE(ThrownText([&] { TChunkFileStream(noFolder, Mode::Create); })
                    .startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(noFolder)));
}

} // namespace
