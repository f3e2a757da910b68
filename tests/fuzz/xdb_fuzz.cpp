// Feeds arbitrary bytes to the .xdb container as a file on disk: the
// directory must take only chunks that lie inside the file, a selected chunk
// must read back exactly its length, and writing the chunks again must give
// the canonical layout.
#include "tiledb/chunk_file_stream.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray ReadChunk(TChunkFileStream &stream)
{
    QByteArray data;
    char block[97];
    while (qint64 got = stream.Read(block, sizeof block)) {
        Check(got > 0 && got <= qint64(sizeof block));
        data.append(block, got);
    }
    return data;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The round trip commits a file per input; on tmpfs that costs no sync.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/xdb_fuzz-XXXXXX")
                                                                           : QDir::tempPath() + QStringLiteral("/xdb_fuzz-XXXXXX"));
    const QString input = folder.filePath(QStringLiteral("input.xdb"));
    const QString output = folder.filePath(QStringLiteral("output.xdb"));
    WriteFile(input, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    TChunkFileStream stream(input, TChunkFileStream::Mode::OpenRead);
    if (!stream.ReadDirectory("xdb"))
        return 0;
    QList<QByteArray> contents;
    QSet<QByteArray> seen;
    for (const TChunkFileStream::TChunkInfo &chunk : stream.Chunks()) {
        Check(chunk.DataStart >= 19 && chunk.DataEnd <= qint64(size) && chunk.Name.size() <= 8);
        Check(stream.SelectChunk(chunk.Name));
        // Names may repeat; the selection finds the first of them.
        const QByteArray content = ReadChunk(stream);
        char past;
        Check(stream.Read(&past, 1) == 0);
        if (!seen.contains(chunk.Name))
            Check(content.size() == chunk.Length);
        seen.insert(chunk.Name);
        contents.append(content);
    }
    Check(!stream.SelectChunk("NINECHARS"));

    {
        TChunkFileStream copy(output, TChunkFileStream::Mode::Create);
        for (qsizetype i = 0; i < contents.size(); ++i) {
            copy.BeginChunk(stream.Chunks()[i].Name);
            const QByteArray &content = contents[i];
            Check(copy.Write(content.constData(), content.size()) == content.size());
            copy.EndChunk();
        }
        copy.WriteSignature("xdb");
        Check(copy.Commit());
    }
    TChunkFileStream reread(output, TChunkFileStream::Mode::OpenRead);
    Check(reread.ReadDirectory("xdb") && reread.Chunks().size() == stream.Chunks().size());
    QFile written(output);
    Check(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    qsizetype at = 3;
    for (qsizetype i = 0; i < reread.Chunks().size(); ++i) {
        Check(reread.Chunks()[i].Name == stream.Chunks()[i].Name);
        Check(reread.Chunks()[i].DataStart == at + 16 && reread.Chunks()[i].Length == contents[i].size());
        Check(bytes.mid(at + 16, contents[i].size()) == contents[i]);
        at += 16 + contents[i].size();
    }
    Check(at == bytes.size());
    return 0;
}
