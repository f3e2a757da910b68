/*
 * Reads the first version resource of a PE32 or PE32+ file through a seekable device. PeImage
 * reads the DOS header, the PE file header, the resource entry of the data directory and the
 * section table, and maps relative virtual addresses to file offsets through the sections' raw
 * data. ReadVersionResource then walks the three directory levels (type, first name, first
 * language) to a data entry and reads its bytes, which VersionInfoBlock::FromBytes turns into the
 * result. Every read is bounded by the device's size, so a bad offset ends the lookup with
 * nullopt.
 */
#include "platform/pe_version_resource.h"

#include "platform/little_endian.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QList>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

constexpr qint64 kDosHeaderSize = 64;
constexpr qint64 kNewHeaderPointer = 0x3c;
constexpr qint64 kSignatureAndFileHeaderSize = 24;
constexpr qint64 kSectionHeaderSize = 40;
constexpr uint16_t kPe32Magic = 0x10b;
constexpr uint16_t kPe64Magic = 0x20b;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr qint64 kDirectoryHeaderSize = 16;
constexpr qint64 kDirectoryEntrySize = 8;
constexpr qint64 kDataEntrySize = 16;
// The high bit of a directory entry's OffsetToData: set when it points at another directory, clear
// when it points at a data entry; the remaining bits are relative to the start of the resource
// data.
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr uint32_t kRtVersion = 16;

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

// Where the optional header keeps NumberOfRvaAndSizes and the data directory.
struct DirectoryLayout {
    qint64 countAt = 0;
    qint64 directoriesAt = 0;
};

std::optional<DirectoryLayout> LayoutFor(uint16_t magic)
{
    // PE32+ has its count and data directory 16 bytes further on than PE32, because some of its
    // optional-header fields are 64-bit.
    if (magic == kPe32Magic)
        return DirectoryLayout{92, 96};
    if (magic == kPe64Magic)
        return DirectoryLayout{108, 112};
    return std::nullopt;
}

// The parts of a PE image the resource lookup needs, read range by range.
class PeImage {
public:
    explicit PeImage(QIODevice &device) : device_(device), size_(device.size()) {}

    bool ReadHeaders();
    uint32_t ResourceRva() const { return resourceRva_; }

    std::optional<QByteArray> ReadAt(qint64 offset, qint64 length)
    {
        // Compares length with size_ - offset instead of adding offset and length, so no sum can
        // overflow.
        if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset)
            return std::nullopt;
        if (!device_.seek(offset))
            return std::nullopt;
        QByteArray bytes = device_.read(length);
        if (bytes.size() != length)
            return std::nullopt;
        return bytes;
    }

    // Bytes at a relative virtual address, from the raw data of the section
    // that holds it; nullopt when they do not lie wholly in that raw data.
    std::optional<QByteArray> ReadRva(qint64 rva, qint64 length)
    {
        for (const Section &section : sections_) {
            const qint64 delta = rva - section.virtualAddress;
            // A section spans the larger of its two sizes, so an address in a zero-filled tail
            // past the raw data still finds its section and then fails the raw-size check below,
            // instead of being looked for in a later section.
            const qint64 span = std::max(section.virtualSize, section.rawSize);
            if (delta < 0 || delta >= span)
                continue;
            if (length > qint64(section.rawSize) - delta)
                return std::nullopt;
            return ReadAt(qint64(section.rawOffset) + delta, length);
        }
        return std::nullopt;
    }

private:
    bool ReadSections(qint64 at, uint16_t count);

    QIODevice &device_;
    qint64 size_ = 0;
    uint32_t resourceRva_ = 0;
    QList<Section> sections_;
};

bool PeImage::ReadHeaders()
{
    const std::optional<QByteArray> dos = ReadAt(0, kDosHeaderSize);
    if (!dos || !dos->startsWith("MZ"))
        return false;
    // e_lfanew may point anywhere; ReadAt rejects a value outside the file.
    const qint64 peAt = ReadLe32(*dos, kNewHeaderPointer);
    const std::optional<QByteArray> fileHeader = ReadAt(peAt, kSignatureAndFileHeaderSize);
    if (!fileHeader || !fileHeader->startsWith(QByteArrayView("PE\0\0", 4)))
        return false;
    // After the 4-byte signature come the section count at 6 and SizeOfOptionalHeader at 20.
    const uint16_t sectionCount = ReadLe16(*fileHeader, 6);
    const uint16_t optionalSize = ReadLe16(*fileHeader, 20);
    const qint64 optionalAt = peAt + kSignatureAndFileHeaderSize;
    const std::optional<QByteArray> optional = ReadAt(optionalAt, optionalSize);
    if (!optional)
        return false;
    const std::optional<DirectoryLayout> layout = LayoutFor(ReadLe16(*optional, 0));
    // The resource entry is index 2, so at least three directories must be declared.
    if (!layout || ReadLe32(*optional, layout->countAt) <= kResourceDirectoryIndex)
        return false;
    // Each data-directory entry is 8 bytes, RVA then size; for PE32 this gives 96 + 16 = 112.
    const qint64 resourceAt = layout->directoriesAt + 8 * qint64(kResourceDirectoryIndex);
    if (!HasRange(*optional, resourceAt, 8))
        return false;
    resourceRva_ = ReadLe32(*optional, resourceAt);
    // The section table starts right after the optional header.
    return resourceRva_ != 0 && ReadSections(optionalAt + optionalSize, sectionCount);
}

bool PeImage::ReadSections(qint64 at, uint16_t count)
{
    // count is at most 65535, so count * 40 cannot overflow; a table past the end of the file
    // fails in ReadAt.
    const std::optional<QByteArray> table = ReadAt(at, count * kSectionHeaderSize);
    if (!table)
        return false;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 base = i * kSectionHeaderSize;
        Section section;
        section.virtualSize = ReadLe32(*table, base + 8);
        section.virtualAddress = ReadLe32(*table, base + 12);
        section.rawSize = ReadLe32(*table, base + 16);
        section.rawOffset = ReadLe32(*table, base + 20);
        sections_.append(section);
    }
    return true;
}

std::optional<qint64> ResourceRva(const PeImage &image, uint32_t offset)
{
    // Drops the subdirectory flag and adds the resource RVA: resource RVA 0x3000 with OffsetToData
    // 0x80000018 gives 0x3018. A sum past 32 bits cannot be an RVA.
    const qint64 rva = qint64(image.ResourceRva()) + (offset & ~kSubdirectoryFlag);
    if (rva > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return rva;
}

// OffsetToData of the first entry of a resource directory with the given id,
// or of its first entry of any name when no id is asked for.
std::optional<uint32_t> FindEntry(PeImage &image, uint32_t directoryOffset,
                                  std::optional<uint32_t> id)
{
    const std::optional<qint64> rva = ResourceRva(image, directoryOffset);
    const std::optional<QByteArray> header =
        rva ? image.ReadRva(*rva, kDirectoryHeaderSize) : std::nullopt;
    if (!header)
        return std::nullopt;
    // Named entries and id entries are counted separately at 12 and 14; every entry is 8 bytes,
    // name or id first, OffsetToData second.
    const qint64 count = qint64(ReadLe16(*header, 12)) + ReadLe16(*header, 14);
    const std::optional<QByteArray> entries =
        image.ReadRva(*rva + kDirectoryHeaderSize, count * kDirectoryEntrySize);
    if (!entries)
        return std::nullopt;
    for (qint64 i = 0; i < count; ++i) {
        const uint32_t name = ReadLe32(*entries, i * kDirectoryEntrySize);
        if (!id || name == *id)
            return ReadLe32(*entries, i * kDirectoryEntrySize + 4);
    }
    return std::nullopt;
}

std::optional<uint32_t> FindSubdirectory(PeImage &image, uint32_t directoryOffset,
                                         std::optional<uint32_t> id)
{
    const std::optional<uint32_t> target = FindEntry(image, directoryOffset, id);
    // Only an entry flagged as a subdirectory leads to the next level.
    if (!target || !(*target & kSubdirectoryFlag))
        return std::nullopt;
    return *target;
}

std::optional<QByteArray> ReadVersionResource(PeImage &image)
{
    const std::optional<uint32_t> names = FindSubdirectory(image, 0, kRtVersion);
    const std::optional<uint32_t> languages =
        names ? FindSubdirectory(image, *names, std::nullopt) : std::nullopt;
    const std::optional<uint32_t> data =
        languages ? FindEntry(image, *languages, std::nullopt) : std::nullopt;
    // The language level must end in a data entry, not a further directory.
    if (!data || (*data & kSubdirectoryFlag))
        return std::nullopt;
    const std::optional<qint64> entryRva = ResourceRva(image, *data);
    const std::optional<QByteArray> entry =
        entryRva ? image.ReadRva(*entryRva, kDataEntrySize) : std::nullopt;
    if (!entry)
        return std::nullopt;
    // The data entry holds a plain RVA at 0, not relative to the resource data like directory
    // offsets, and the size at 4.
    const qint64 size = ReadLe32(*entry, 4);
    if (size > VersionInfoBlock::kMaxSize)
        return std::nullopt;
    return image.ReadRva(ReadLe32(*entry, 0), size);
}

} // namespace

std::optional<VersionInfoBlock> ReadVersionInfo(QIODevice &device)
{
    // The reader seeks back and forth, which a sequential device cannot do.
    if (!device.isOpen() || device.isSequential())
        return std::nullopt;
    PeImage image(device);
    if (!image.ReadHeaders())
        return std::nullopt;
    std::optional<QByteArray> bytes = ReadVersionResource(image);
    if (!bytes)
        return std::nullopt;
    return VersionInfoBlock::FromBytes(std::move(*bytes));
}

std::optional<VersionInfoBlock> ReadVersionInfo(const QString &path)
{
    // Only regular files: opening a FIFO or a device could block or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadVersionInfo(file);
}

} // namespace platform
