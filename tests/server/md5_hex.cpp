/*
 * Hashes with Qt's QCryptographicHash and prints the digest with toHex, which gives lower-case
 * digits. The file variant lets addData read the opened QFile, and a failed open or read gives
 * nullopt.
 */
#include "tests/server/md5_hex.h"

#include <QCryptographicHash>
#include <QFile>


namespace testserver {

std::string Md5Hex(std::string_view bytes)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return hash.result().toHex().toStdString();
}

std::optional<std::string> Md5HexOfFile(const std::filesystem::path &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result().toHex().toStdString();
}

} // namespace testserver
