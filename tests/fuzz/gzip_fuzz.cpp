// Feeds arbitrary bytes to the gzip unpacker: it must end with a verdict,
// never write past its cap, and report exactly what it wrote.
#include "connection/gzip_stream.h"
#include "tests/fuzz/fuzz_support.h"

#include <QBuffer>

namespace {

// Small enough that a bomb hits it quickly, large enough for the seeds.
constexpr qint64 kCap = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray packed = fuzz::Bytes(data, size);
    QBuffer source(&packed);
    QByteArray unpacked;
    QBuffer target(&unpacked);
    fuzz::Check(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly));
    const GunzipResult result = GunzipDevice(source, target, kCap);
    fuzz::Check(result.bytes == unpacked.size() && unpacked.size() <= kCap);
    fuzz::Check(result.ok == result.error.isEmpty());
    return 0;
}
