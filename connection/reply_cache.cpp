/*
 * Keeps server replies on disk between runs. Save XORs a reply with the one key byte before
 * writing it, or writes it plain to a "_de" copy when asked. Load reads back a bounded regular
 * file and undoes the XOR only when the first byte is neither '[' nor '<'. The static check keeps
 * that first-byte test sound.
 */
#include "connection/reply_cache.h"

#include "connection/server_reply.h"
#include "platform/cache_folders.h"

#include <QFile>
#include <QFileInfo>

namespace ReplyCache {

static_assert(kKey != 0 && (('[' ^ kKey) != '[') && (('[' ^ kKey) != '<') && (('<' ^ kKey) != '[')
                  && (('<' ^ kKey) != '<'),
              "the key must keep plain and scrambled replies apart");

void Scramble(QByteArray &bytes)
{
    for (char &b : bytes)
        b = char(b ^ kKey);
}

bool IsFileLocked(const QString &path)
{
    // Asking for zero bytes only probes whether the path opens as a regular file. Any status other
    // than Read counts as locked, Missing included.
    return platform::ReadKeptFile(path, 0).status != platform::FileRead::Read;
}

QByteArray Load(const QString &path)
{
    platform::RegularFile file = platform::ReadKeptFile(path, kMaxReplyBytes);
    const bool usable = file.status == platform::FileRead::Read && file.whole;
    // A missing file is the usual case before the first save, so only other refusals are logged. A
    // read cut short (not whole) is refused as well.
    if (!usable && file.status != platform::FileRead::Missing)
        qWarning("Not using the cached reply %s: %s", qUtf8Printable(path), qUtf8Printable(file.problem));
    if (!usable)
        return {};
    QByteArray &bytes = file.bytes;
    if (!bytes.isEmpty() && bytes[0] != '[' && bytes[0] != '<')
        Scramble(bytes);
    return bytes;
}

void Save(const QString &path, const QByteArray &reply, bool noDecode)
{
    // A file that exists but cannot be read is left alone instead of being written over.
    if (QFile::exists(path) && IsFileLocked(path))
        return;
    QByteArray bytes = reply;
    QString target = path;
    if (noDecode)
        target += QStringLiteral("_de");
    else
        Scramble(bytes);
    QString error;
    if (!platform::WriteKeptFile(target, bytes, &error))
        qWarning("Reply not cached in %s: %s", qUtf8Printable(target), qUtf8Printable(error));
}

} // namespace ReplyCache
