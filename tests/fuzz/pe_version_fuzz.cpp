// Feeds arbitrary bytes to the version reader, both as an executable image
// and as a bare version block: queries must stay inside the bytes.
#include "platform/pe_version_resource.h"
#include "tests/fuzz/fuzz_support.h"

#include <QBuffer>

namespace {

void Query(const platform::VersionInfoBlock &block)
{
    const std::optional<uint32_t> translation = block.QueryTranslation();
    const QString table = QStringLiteral("\\StringFileInfo\\%1\\").arg(translation.value_or(0x040904b0u), 8, 16, QLatin1Char('0'));
    for (const char *key : {"FileVersion", "ProductName", "CompanyName"})
        block.QueryString(table + QLatin1String(key));
    block.QueryString(QStringLiteral("\\StringFileInfo"));
    block.QueryString(QStringLiteral("\\"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = fuzz::Bytes(data, size);
    QBuffer image(&bytes);
    fuzz::Check(image.open(QIODevice::ReadOnly));
    if (const auto block = platform::ReadVersionInfo(image))
        Query(*block);
    if (const auto block = platform::VersionInfoBlock::FromBytes(bytes))
        Query(*block);
    return 0;
}
