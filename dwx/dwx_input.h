#pragma once

#include <QString>

#include <QtGlobal>

class QIODevice;

namespace dwx {

// Little-endian fields of a DWX file, read from a device that may hold
// anything. The first read that would pass the end of the data, and every
// count that the data left could not hold, marks the input failed; reads
// then give zeros, so a reader checks Ok() once at the end and every list it
// sized from a count stays within a fixed multiple of the file's size.
class DwxInput {
public:
    // Reads from the device's current position to its end.
    explicit DwxInput(QIODevice &device);

    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    qint64 Remaining() const { return remaining_; }

    quint8 U8();
    qint16 I16();
    qint32 I32();
    // An unsigned number of 1 to 4 bytes, zero-extended.
    quint32 Unsigned(int width);
    float F32();
    double F64();
    void Bytes(quint8 *out, qint64 size);
    void Skip(qint64 size);
    // The 32-byte name field: the text up to its first zero byte, or all 32
    // bytes when there is none, from the ANSI code page.
    QString NameField();

    // A count read from the file, accepted when `count` records of at least
    // `minRecordBytes` each fit in what is left; otherwise the input fails
    // and the count is 0.
    qsizetype Count(qint64 count, qint64 minRecordBytes);

private:
    bool Take(char *out, qint64 size);

    QIODevice &device_;
    qint64 remaining_;
    bool ok_ = true;
};

} // namespace dwx
