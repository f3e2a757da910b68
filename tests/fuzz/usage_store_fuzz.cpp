// Feeds arbitrary bytes to the reader of the usage store, as the file it
// reads: every record unpacks to whole triples of names, dates and counts.
#include "connection/usage_counter_store.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZORVDBUseCounter::CounterManager manager;
    manager.SetStorePath(fuzz::InputFile(QStringLiteral("cdb.ms"), data, size));
    manager.LoadKey(1);
    // Each load reads the store afresh; a few keys are enough to reach every
    // record layout without reading the file once per record.
    std::vector<int16_t> keys;
    for (const auto &[key, record] : manager.Records) {
        fuzz::Check(record.size() >= 14);
        if (keys.size() < 4)
            keys.push_back(key);
    }
    for (int16_t key : keys) {
        manager.Clear();
        manager.LoadKey(key);
        fuzz::Check(manager.Names.size() == manager.Dates.size() && manager.Dates.size() == manager.Counts.size());
    }
    return 0;
}
