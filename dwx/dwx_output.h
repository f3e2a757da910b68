#pragma once

#include <QByteArray>
#include <QString>

#include <QtGlobal>

namespace dwx {

// Builds a DWX file in memory, little-endian field by field, so that nothing
// reaches the disk before the whole file is known to be writable.
class DwxOutput {
public:
    void Raw(QByteArrayView bytes) { data_.append(bytes); }
    void Zeros(qsizetype count) { data_.append(count, '\0'); }
    void U8(quint8 value) { data_.append(char(value)); }
    void I16(qint16 value) { Unsigned(quint16(value), 2); }
    void I32(qint32 value) { Unsigned(quint32(value), 4); }
    // The low `width` bytes (1 to 4) of the value.
    void Unsigned(quint32 value, int width);
    void F32(float value);
    void F64(double value);
    // The name in the ANSI code page, cut to 31 bytes so that the field
    // always holds its ending zero, padded with zeros to 32 bytes.
    void NameField(const QString &name);

    const QByteArray &Data() const { return data_; }

private:
    QByteArray data_;
};

} // namespace dwx
