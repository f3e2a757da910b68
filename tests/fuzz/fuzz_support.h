#pragma once

// What the fuzz targets share. A broken property aborts, so that libFuzzer
// keeps the input that broke it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// One folder for the whole process, on tmpfs when there is one: the targets
// that read files write every input to it.
inline const QTemporaryDir &Folder()
{
    static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                          ? QStringLiteral("/dev/shm/quillon_fuzz-XXXXXX")
                                          : QDir::tempPath() + QStringLiteral("/quillon_fuzz-XXXXXX"));
    Check(folder.isValid());
    return folder;
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
}

// The input as the file `name` of the folder; the same path for every input.
inline QString InputFile(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = Folder().filePath(name);
    WriteFile(path, Bytes(data, size));
    return path;
}

} // namespace fuzz
