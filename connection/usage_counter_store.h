#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

// The store of usage counters that the design programs leave in
// "Temp/cdb.ms" of our folder: records of a 16-bit key, a 64-bit record
// length, the unpacked payload length and a zlib stream of text lines
// (names, then dates, then counts). We only read it, and create it empty.
namespace ZORVDBUseCounter {

// A record's payload may unpack to at most this many bytes.
constexpr uint32_t kMaxPayload = 16u << 20;
// The store holds a few kilobytes of packed counters; a larger one than
// this is no store of ours and is not read.
constexpr qint64 kMaxStoreBytes = qint64(64) << 20;

class CounterManager {
public:
    CounterManager();

    void SetStorePath(const QString &path) { StorePath = path; }
    // Reads the store afresh and appends the entries of that key's record.
    // Throws Exception when the store exists but cannot be read, is no
    // regular file or is larger than kMaxStoreBytes.
    void LoadKey(int key);
    void Clear();
    void DeleteStore();

    QString StorePath;
    QStringList Names;
    QStringList Dates;
    QStringList Counts;
    std::map<int16_t, QByteArray> Records;

private:
    bool ReadStore(QByteArray &bytes);
    void SplitRecords(const QByteArray &bytes);
    void ExtractRecord(int key);
};

// The payload of a record body (the bytes from the payload length on); empty
// when it does not unpack to exactly the length it announces.
QByteArray ZDecompress(const QByteArray &body);

// "Temp/cdb.ms" in the folder of our executable.
QString DefaultStorePath();

} // namespace ZORVDBUseCounter
