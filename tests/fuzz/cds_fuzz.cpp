// Feeds arbitrary bytes to the client-data-set codec: a packet it takes must
// write again without complaint, and what it writes must read back as the
// same fields and parameters and write again as the same bytes.
#include "tests/fuzz/fuzz_support.h"
#include "tiledb/client_data_set_codec.h"
#include "tiledb/client_data_set_table.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    QString error;
    const std::optional<cds::DataSet> decoded = ClientDataSetCodec::Decode(input, &error);
    if (!decoded) {
        fuzz::Check(!error.isEmpty());
        return 0;
    }
    QByteArray written;
    try {
        written = ClientDataSetCodec::Encode(*decoded);
    } catch (const std::invalid_argument &) {
        fuzz::Check(false);
    }
    // Rows are compared by their bytes: a NaN read back is no equal of itself.
    const std::optional<cds::DataSet> again = ClientDataSetCodec::Decode(written);
    fuzz::Check(again.has_value() && again->fields == decoded->fields && again->properties == decoded->properties
                && again->rows.size() == decoded->rows.size());
    fuzz::Check(ClientDataSetCodec::Encode(*again) == written);
    // The engine's table takes the packet, merges its log and saves it in a
    // form that reads back with the same fields.
    TClientDataSet table;
    table.LoadFromPacket(*decoded);
    table.Close();
    table.Open();
    try {
        const std::optional<cds::DataSet> saved = ClientDataSetCodec::Decode(ClientDataSetCodec::Encode(table.SavePacket()));
        fuzz::Check(saved.has_value() && saved->fields == decoded->fields && saved->rows.size() == table.RecordCount());
    } catch (const std::invalid_argument &) {
        fuzz::Check(false);
    }
    return 0;
}
