#pragma once

#include "tiledb/client_data_set.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The binary data packet of the VCL's client data sets (MIDAS), as public
// descriptions of the format give it. All numbers little-endian:
//
//   header, 24 bytes: magic BD E0 19 96 (stored 96 19 E0 BD), version 1.0
//   (two 16-bit numbers), 32-bit size of the header (24: the run-time that
//   reads our packets takes it; packets of ours before said 18, which this
//   reader ignores), 16-bit field count, 32-bit record
//   count, 32-bit packet flags (1: field descriptors included, 2: the next
//   number is the offset of the records), 16-bit offset of the records;
//   per field: 8-bit name length, name, 16-bit size, 16-bit type, 16-bit
//   attributes, 16-bit parameter count, parameters;
//   16-bit count of the data set's parameters, parameters;
//   a parameter: 8-bit name length, name, 16-bit size, 16-bit type, value;
//   per record: status byte, two bits per field (0 value, 1 null, 2 unchanged)
//   packed four to a byte from the low bits, then the values of the fields
//   that have one, a varying value behind its length of `size` bytes.
//
// Packets are untrusted input: every length is checked against the bytes
// that are there, and whatever does not fit gives an error, never a read
// outside the packet.
class ClientDataSetCodec {
public:
    static constexpr uint32_t kMagic = 0xBDE01996u;

    // Nothing, with the reason in *error, for a packet that is not one or is
    // damaged, or that holds nested structures (ADT, array, embedded table,
    // reference fields), which tile tables never have.
    static std::optional<cds::DataSet> Decode(QByteArrayView packet, QString *error = nullptr);
    // Throws std::invalid_argument when a row does not fit the fields (a
    // value longer than its length field can say, a fixed value of the wrong
    // size) or a field is of a nested type.
    static QByteArray Encode(const cds::DataSet &dataSet);
};
