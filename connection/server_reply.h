#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

class TRuvDM;

// The server's offer replies (index, database list, settings) are small ini
// texts held in memory. A reply or a cached copy beyond this size is no such
// text, so it is refused rather than read.
constexpr qint64 kMaxReplyBytes = qint64(64) << 20;

// A memory buffer that refuses to grow past a cap; a write beyond it fails,
// which ends the transfer that feeds it.
class CappedBuffer : public QBuffer {
public:
    explicit CappedBuffer(qint64 cap = kMaxReplyBytes) : cap_(cap) {}

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    qint64 cap_;
};

struct FetchedReply {
    bool ok = false;
    QByteArray bytes;  // also after a failure: whatever arrived
};

// A reply fetched with the module's client, not silently (a failure may ask
// the user to retry).
FetchedReply FetchReply(TRuvDM &dm, const QString &url);

// The cached copy of a reply, plain; empty when there is no usable copy.
QByteArray LoadCachedReply(const QString &path);

// Keeps the reply in the cache, scrambled or, with the no-decode switch, as
// a plain "_de" copy.
void SaveCachedReply(TRuvDM &dm, const QString &path, const QByteArray &reply);
