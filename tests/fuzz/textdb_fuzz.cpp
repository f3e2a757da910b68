// Feeds arbitrary bytes to the text library's database reader. What it
// accepts must encode again and read back to the same texts.
#include "environment/textlib/text_database_format.h"
#include "tests/fuzz/fuzz_support.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::map<int32_t, std::string> texts;
    if (!textdb::Decode(bytes, "Quillon", 1, &texts)) {
        fuzz::Check(texts.empty());
        return 0;
    }
    std::vector<textdb::Record> records;
    for (const auto &[number, text] : texts)
        records.push_back({"Quillon", 1, number, text});
    std::map<int32_t, std::string> again;
    fuzz::Check(textdb::Decode(textdb::Encode(records), "Quillon", 1, &again) && again == texts);
    return 0;
}
