#include "connection/usage_counter_store.h"

#include "platform/text_lines_file.h"
#include "platform/exceptions.h"
#include "platform/file_version.h"
#include "platform/little_endian.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

namespace ZORVDBUseCounter {

namespace {

constexpr qsizetype kRecordHeader = 10;   // key and record length
constexpr qsizetype kPayloadHeader = 4;   // unpacked length

} // namespace

QString DefaultStorePath()
{
    return QFileInfo(GetOwnModuleFileName()).absolutePath() + QStringLiteral("/Temp/cdb.ms");
}

CounterManager::CounterManager() : StorePath(DefaultStorePath()) {}

void CounterManager::LoadKey(int key)
{
    QByteArray bytes;
    if (!ReadStore(bytes))
        return;
    SplitRecords(bytes);
    ExtractRecord(key);
}

void CounterManager::Clear()
{
    Names.clear();
    Dates.clear();
    Counts.clear();
    Records.clear();
}

void CounterManager::DeleteStore()
{
    QFile::remove(StorePath);
}

// A store above the cap is refused whole rather than read in part: the
// report deletes the store once sent, which would lose the records past the
// cap. Refused, it stays on disk untouched.
bool CounterManager::ReadStore(QByteArray &bytes)
{
    platform::RegularFile file = platform::ReadRegularFile(StorePath, kMaxStoreBytes);
    if (file.status == platform::FileRead::Missing) {
        QDir().mkpath(QFileInfo(StorePath).absolutePath());
        QFile(StorePath).open(QIODevice::WriteOnly);
        return false;
    }
    if (file.status != platform::FileRead::Read || !file.whole) {
        const QString message = QStringLiteral("Cannot read the usage store \"%1\": %2").arg(StorePath, file.problem);
        qWarning("%s", qUtf8Printable(message));
        throw Exception(message);
    }
    bytes = std::move(file.bytes);
    return true;
}

// A record that is shorter than its own header or runs past the end of the
// store ends the reading: the records before it still count.
void CounterManager::SplitRecords(const QByteArray &bytes)
{
    qsizetype offset = 0;
    while (bytes.size() - offset >= kRecordHeader) {
        const auto key = static_cast<int16_t>(platform::ReadLe16(bytes, offset));
        const auto length = static_cast<int64_t>(platform::ReadLe64(bytes, offset + 2));
        if (length < kRecordHeader + kPayloadHeader || length > bytes.size() - offset)
            return;
        Records[key] = bytes.mid(offset, qsizetype(length));
        offset += qsizetype(length);
    }
}

void CounterManager::ExtractRecord(int key)
{
    const auto found = Records.find(static_cast<int16_t>(key));
    if (found == Records.end())
        return;
    const QStringList lines = TextLinesFromBytes(ZDecompress(found->second.mid(kRecordHeader)));
    const qsizetype n = lines.size() / 3;
    for (qsizetype i = 0; i < n; ++i) {
        Names.append(lines[i]);
        Dates.append(lines[n + i]);
        Counts.append(lines[2 * n + i]);
    }
}

QByteArray ZDecompress(const QByteArray &body)
{
    if (body.size() < kPayloadHeader)
        return {};
    const uint32_t length = platform::ReadLe32(body, 0);
    if (length == 0 || length > kMaxPayload)
        return {};
    QByteArray payload(qsizetype(length), '\0');
    uLongf produced = length;
    const int rc = uncompress(reinterpret_cast<Bytef *>(payload.data()), &produced,
                              reinterpret_cast<const Bytef *>(body.constData() + kPayloadHeader),
                              uLong(body.size() - kPayloadHeader));
    if (rc != Z_OK || produced != length)
        return {};
    return payload;
}

} // namespace ZORVDBUseCounter
