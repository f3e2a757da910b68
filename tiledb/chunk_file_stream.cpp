/*
 * Reads and writes a chunk file through a QFile for reading or a QSaveFile for writing, keeping
 * the list of chunks it found or wrote. A reader calls ReadDirectory, which walks every header
 * from the signature to the end of the file, then SelectChunk, after which Read stops at that
 * chunk's end. A writer puts its own writes between BeginChunk and EndChunk: BeginChunk leaves
 * room for the header, and EndChunk goes back to fill it with the measured length and then returns
 * to the end. The signature goes in last at offset 0, and Commit puts the file in the target's
 * place.
 */
#include "tiledb/chunk_file_stream.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

[[noreturn]] void Raise(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString OpenFailure(const char *verb, const QString &fileName, const QFileDevice &file)
{
    return QStringLiteral("Cannot %1 file \"%2\". %3")
        .arg(QLatin1String(verb), QDir::toNativeSeparators(fileName), file.errorString());
}

// A stored name ends at its first zero byte or after all eight bytes.
QByteArray NameFromField(QByteArrayView field)
{
    const qsizetype zero = field.indexOf('\0');
    return (zero < 0 ? field : field.first(zero)).toByteArray();
}

} // namespace

TChunkFileStream::TChunkFileStream(const QString &fileName, Mode mode)
{
    if (mode == Mode::Create) {
        auto file = std::make_unique<QSaveFile>(fileName);
        if (!file->open(QIODevice::WriteOnly))
            Raise(OpenFailure("create", fileName, *file));
        file_ = std::move(file);
        // Writing starts past the signature, at byte 3 with no extra header, so the first chunk
        // header lands where ReadDirectory looks; WriteSignature fills the gap later.
        Seek(SignatureSize + ExtraHeaderSize, SeekOrigin::Beginning);
    } else {
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::ReadOnly))
            Raise(OpenFailure("open", fileName, *file));
        file_ = std::move(file);
    }
}

TChunkFileStream::~TChunkFileStream() = default;

TChunkFileStream::TChunkInfo *TChunkFileStream::Current()
{
    // FCurrent is -1 while no chunk is open for writing or selected for reading, and then reads
    // are unbounded.
    return FCurrent < 0 ? nullptr : &FChunks[FCurrent];
}

bool TChunkFileStream::ReadExact(void *buffer, qint64 count)
{
    return Read(buffer, count) == count;
}

bool TChunkFileStream::ReadDirectory(QByteArrayView signature)
{
    FChunks.clear();
    FCurrent = -1;
    char found[SignatureSize];
    if (signature.size() != SignatureSize || !ReadExact(found, SignatureSize)
        || QByteArrayView(found, SignatureSize) != signature)
        return false;
    Seek(ExtraHeaderSize, SeekOrigin::Current);
    const qint64 fileSize = Size();
    // The loop stops at the first short or damaged header; the chunks before it stay listed and
    // the call still returns true.
    while (ReadDirectoryEntry(fileSize)) {
    }
    return true;
}

bool TChunkFileStream::ReadDirectoryEntry(qint64 fileSize)
{
    char header[ChunkHeaderSize];
    if (!ReadExact(header, ChunkHeaderSize))
        return false;
    TChunkInfo chunk;
    chunk.Name = NameFromField(QByteArrayView(header, ChunkNameSize));
    chunk.Length = qFromLittleEndian<qint64>(header + ChunkNameSize);
    chunk.DataStart = Position();
    // Each entry needs its full data inside the file, so a damaged length can
    // neither point backwards nor send later reads past the end.
    if (chunk.Length < 0 || chunk.Length > fileSize - chunk.DataStart)
        return false;
    // With the check above, a chunk never ends past the file: in a 50-byte file with data starting
    // at 19, a length of 31 is the most accepted.
    chunk.DataEnd = chunk.DataStart + chunk.Length;
    Seek(chunk.DataEnd, SeekOrigin::Beginning);
    FChunks.append(chunk);
    return true;
}

bool TChunkFileStream::SelectChunk(QByteArrayView name)
{
    for (qsizetype i = 0; i < FChunks.size(); ++i) {
        // Names compare as exact bytes, and the first of two chunks with the same name is the one
        // selected.
        if (FChunks[i].Name == name) {
            FCurrent = i;
            Seek(FChunks[i].DataStart, SeekOrigin::Beginning);
            return true;
        }
    }
    return false;
}

void TChunkFileStream::BeginChunk(QByteArrayView name)
{
    // Chunks cannot nest: a second BeginChunk before EndChunk raises.
    if (Current())
        Raise(QStringLiteral("BeginChunk Error EndChunk() not called"));
    TChunkInfo chunk;
    // The name is cut to eight bytes and at its first zero byte, as a reader would see it.
    chunk.Name = NameFromField(name.first(std::min<qsizetype>(name.size(), ChunkNameSize)));
    // These header bytes are skipped now and written by EndChunk once the length is known.
    Seek(ChunkHeaderSize, SeekOrigin::Current);
    chunk.DataStart = Position();
    FChunks.append(chunk);
    FCurrent = FChunks.size() - 1;
}

void TChunkFileStream::EndChunk()
{
    TChunkInfo *chunk = Current();
    if (!chunk)
        Raise(QStringLiteral("EndChunk Error BeginChunk() not called"));
    chunk->DataEnd = Position();
    chunk->Length = chunk->DataEnd - chunk->DataStart;

    // The header is zero-filled, so a name shorter than eight bytes is padded with zeros, which
    // NameFromField strips on reading.
    char header[ChunkHeaderSize] = {};
    std::copy(chunk->Name.cbegin(), chunk->Name.cend(), header);
    qToLittleEndian<qint64>(chunk->Length, header + ChunkNameSize);
    Seek(chunk->DataStart - ChunkHeaderSize, SeekOrigin::Beginning);
    file_->write(header, ChunkHeaderSize);
    // Returning to the end lets the next BeginChunk follow this chunk's data.
    Seek(0, SeekOrigin::End);
    FCurrent = -1;
}

void TChunkFileStream::WriteSignature(QByteArrayView signature)
{
    const qint64 resume = Position();
    Seek(0, SeekOrigin::Beginning);
    file_->write(signature.data(), std::min<qsizetype>(signature.size(), SignatureSize));
    Seek(resume, SeekOrigin::Beginning);
}

bool TChunkFileStream::Commit()
{
    auto *saveFile = dynamic_cast<QSaveFile *>(file_.get());
    // A stream opened for reading holds a plain QFile, so Commit returns false.
    return saveFile && saveFile->commit();
}

qint64 TChunkFileStream::Read(void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    if (const TChunkInfo *chunk = Current()) {
        const qint64 position = Position();
        if (position > chunk->DataEnd)
            Raise(QStringLiteral("Beyond end of stream ERROR"));
        // Reads stop at the chunk's end: at position 90 of a chunk ending at 100, a request for 50
        // bytes reads 10, and a read at 100 returns 0.
        count = std::min(count, chunk->DataEnd - position);
        if (count == 0)
            return 0;
    }
    const qint64 got = file_->read(static_cast<char *>(buffer), count);
    // A device error (-1) is reported as zero bytes read.
    return std::max<qint64>(got, 0);
}

qint64 TChunkFileStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    return std::max<qint64>(file_->write(static_cast<const char *>(buffer), count), 0);
}

qint64 TChunkFileStream::Seek(qint64 offset, SeekOrigin origin)
{
    qint64 base = 0;
    if (origin == SeekOrigin::Current)
        base = Position();
    else if (origin == SeekOrigin::End)
        base = Size();
    // A base and offset whose sum would overflow give -1 instead of wrapping.
    if (offset > 0 && base > std::numeric_limits<qint64>::max() - offset)
        return -1;
    const qint64 target = base + offset;
    if (target < 0 || !file_->seek(target))
        return -1;
    return target;
}

qint64 TChunkFileStream::Position() const
{
    return file_->pos();
}

qint64 TChunkFileStream::Size() const
{
    return file_->size();
}
