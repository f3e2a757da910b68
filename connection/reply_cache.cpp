#include "connection/reply_cache.h"

#include <QFile>
#include <QSaveFile>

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
    QFile file(path);
    return !file.open(QIODevice::ReadOnly);
}

QByteArray Load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && bytes[0] != '[' && bytes[0] != '<')
        Scramble(bytes);
    return bytes;
}

void Save(const QString &path, const QByteArray &reply, bool noDecode)
{
    if (QFile::exists(path) && IsFileLocked(path))
        return;
    QByteArray bytes = reply;
    QString target = path;
    if (noDecode)
        target += QStringLiteral("_de");
    else
        Scramble(bytes);
    QSaveFile file(target);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

} // namespace ReplyCache
