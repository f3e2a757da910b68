/*
 * Fetches a server reply into a capped memory buffer, and loads and saves cached copies through
 * ReplyCache, saving plain when the no-decode hook returns true.
 */
#include "connection/server_reply.h"

#include "connection/reply_cache.h"
#include "connection/ruv_dm.h"


qint64 CappedBuffer::writeData(const char *data, qint64 length)
{
    // Compared against the room left, cap_ minus pos(), so the sum cannot overflow; returning -1
    // fails the write.
    if (length > cap_ - pos()) {
        setErrorString(QStringLiteral("the reply exceeds %1 bytes").arg(cap_));
        return -1;
    }
    return QBuffer::writeData(data, length);
}

FetchedReply FetchReply(TRuvDM &dm, const QString &url)
{
    CappedBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    FetchedReply reply;
    reply.ok = dm.GetFile(url, &buffer, nullptr, false);
    // Whatever arrived is kept even when GetFile failed.
    reply.bytes = buffer.data();
    return reply;
}

QByteArray LoadCachedReply(const QString &path)
{
    return ReplyCache::Load(path);
}

void SaveCachedReply(TRuvDM &dm, const QString &path, const QByteArray &reply)
{
    const auto &noDecode = dm.Hooks().noDecode;
    ReplyCache::Save(path, reply, noDecode && noDecode());
}
