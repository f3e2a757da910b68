#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>

class QFileDevice;

// A file of named streams ("chunks") behind a three-byte signature: each
// chunk is an 8-byte name, a signed 64-bit little-endian length and its data,
// one after another up to the end of the file. The client-data-set engine
// keeps one table per chunk in its ".xdb" files.
//
// A chunk is written between BeginChunk and EndChunk with ordinary writes; a
// chunk selected for reading bounds every read at its end, so a table loader
// that reads to the end of the stream reads exactly its chunk.
//
// Misuse and failures to open raise std::runtime_error with the message the
// callers show.
class TChunkFileStream {
public:
    enum class Mode {
        OpenRead,
        // Writes go to a temporary file in the target's folder; Commit renames
        // it over the target, so an interrupted save leaves the old file.
        Create,
    };
    enum class SeekOrigin { Beginning, Current, End };

    struct TChunkInfo {
        QByteArray Name; // at most 8 bytes, no padding
        qint64 Length = 0;
        qint64 DataStart = 0;
        qint64 DataEnd = 0;
    };

    static constexpr int SignatureSize = 3;
    static constexpr int ExtraHeaderSize = 0;
    static constexpr int ChunkNameSize = 8;
    static constexpr int ChunkLengthSize = 8;
    static constexpr int ChunkHeaderSize = ChunkNameSize + ChunkLengthSize;

    TChunkFileStream(const QString &fileName, Mode mode);
    ~TChunkFileStream();
    TChunkFileStream(const TChunkFileStream &) = delete;
    TChunkFileStream &operator=(const TChunkFileStream &) = delete;

    // Reads the signature at the current position and, when it matches, the
    // chunk directory behind it. A chunk whose length is negative or runs past
    // the end of the file ends the directory.
    bool ReadDirectory(QByteArrayView signature);
    bool SelectChunk(QByteArrayView name);
    void BeginChunk(QByteArrayView name);
    void EndChunk();
    // Writes the signature at offset 0 and returns to the current position;
    // writers call it after their last chunk.
    void WriteSignature(QByteArrayView signature);
    // Create mode: replaces the target with what was written. False when any
    // write failed or the rename did; the target is then left as it was.
    bool Commit();

    qint64 Read(void *buffer, qint64 count);
    qint64 Write(const void *buffer, qint64 count);
    qint64 Seek(qint64 offset, SeekOrigin origin);
    qint64 Position() const;
    qint64 Size() const;

    const QList<TChunkInfo> &Chunks() const { return FChunks; }

private:
    bool ReadExact(void *buffer, qint64 count);
    bool ReadDirectoryEntry(qint64 fileSize);
    TChunkInfo *Current();

    std::unique_ptr<QFileDevice> file_;
    QList<TChunkInfo> FChunks;
    qsizetype FCurrent = -1;
};
