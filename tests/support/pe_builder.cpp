/*
 * Assembles a minimal Windows executable in memory: MZ and PE headers, a one-byte .text section
 * and a .rsrc section whose resource tree may hold a VS_VERSIONINFO block. BuildVersionInfo turns
 * the options into a Block tree, and Serialize flattens that tree. ResourceSection places the
 * block after resource directories at fixed offsets and reports where it lies. BuildPeImage writes
 * the headers around the section, records the offsets in a PeImageFixture and applies any cut
 * last. File offsets and RVAs are constants; only the resource sizes vary with the options.
 */
#include "tests/support/pe_builder.h"

#include "tests/support/byte_writer.h"
#include "tests/support/test_environment.h"

#include <algorithm>

namespace testsupport {

namespace {

constexpr qsizetype kPeHeaderAt = 0x40;
constexpr qsizetype kOptionalHeaderAt = kPeHeaderAt + 24;
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kTextRva = 0x1000;
constexpr uint32_t kResourceRva = 0x2000;
constexpr uint32_t kTextAt = 0x200;
constexpr uint32_t kResourceAt = 0x400;
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtVersion = 16;


void PadTo(QByteArray &bytes, qsizetype alignment)
{
    // Rounds the size up to the next multiple, appending zeros: size 5 with alignment 4 becomes 8,
    // and an aligned size stays as it is.
    bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, '\0');
}

uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    // Same rounding on a number: a 0x1b0-byte resource section rounds up to 0x1000.
    return (value + alignment - 1) / alignment * alignment;
}

QByteArray Utf16z(const QString &text)
{
    QByteArray bytes;
    // Each UTF-16 code unit is put at the end, then a zero unit terminates the string, so "ab"
    // gives six bytes.
    for (const QChar c : text)
        Put16(bytes, bytes.size(), c.unicode());
    Put16(bytes, bytes.size(), 0);
    return bytes;
}

// One block of the VS_VERSIONINFO tree: header, key, value, children, each
// part 4-aligned from the block's start.
struct Block {
    QString key;
    uint16_t type = 1;  // 1 text, 0 binary
    QByteArray value;
    // Characters including the terminator for text values and bytes for binary ones; 0 for blocks
    // that only hold children.
    uint16_t valueLength = 0;
    QList<Block> children;
};

QByteArray Serialize(const Block &block)
{
    // Six zero bytes reserve the header; its three words are filled in at the end, once the length
    // covers the key, the value and every child.
    QByteArray bytes(6, '\0');
    bytes += Utf16z(block.key);
    PadTo(bytes, 4);
    bytes += block.value;
    // Padding goes before each child and never after the last, so a block's length does not count
    // trailing padding.
    for (const Block &child : block.children) {
        PadTo(bytes, 4);
        bytes += Serialize(child);
    }
    Put16(bytes, 0, bytes.size());
    Put16(bytes, 2, block.valueLength);
    Put16(bytes, 4, block.type);
    return bytes;
}

Block TextValue(const QString &name, const QString &text)
{
    return Block{name, 1, Utf16z(text), static_cast<uint16_t>(text.size() + 1), {}};
}

QString TableKey(const PeVersionOptions &options)
{
    if (!options.stringTableKey.isEmpty())
        return options.stringTableKey;
    if (!options.translation)
        return QStringLiteral("040904b0");
    // Hex of the translation padded to eight digits: 0x041504e2 prints as 41504e2 and becomes
    // 041504e2.
    return QString::number(*options.translation, 16).rightJustified(8, u'0');
}

Block FixedFileInfo()
{
    QByteArray fixed;
    Put32(fixed, 0, 0xfeef04bdu);   // signature
    Put32(fixed, 4, 0x00010000u);   // structure version
    Put32(fixed, 48, 0);            // dwFileDateLS, the last of the 52 bytes
    // The fixed info is binary (type 0), and its value length is its byte count.
    return Block{QStringLiteral("VS_VERSION_INFO"), 0, fixed, static_cast<uint16_t>(fixed.size()), {}};
}

// Directory of one resource level: a header and id entries.
void PutDirectory(QByteArray &section, qsizetype at, const QList<QPair<uint32_t, uint32_t>> &entries)
{
    // Only the id-entry count at offset 14 is set; entries of 8 bytes follow the 16-byte header.
    Put16(section, at + 14, entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Put32(section, at + 16 + 8 * i, entries[i].first);
        Put32(section, at + 20 + 8 * i, entries[i].second);
    }
}

// The resource section at kResourceRva; *versionAt receives the offset of
// the version block inside it.
QByteArray ResourceSection(const PeVersionOptions &options, qsizetype *versionAt)
{
    // Every directory and data entry is a multiple of 8 bytes, so the
    // version block that follows them is 4-aligned.
    constexpr uint32_t kIconDirectory = 0x20;
    // The offsets follow from the sizes: the two-entry type directory ends at 0x20 and the empty
    // icon directory at 0x30. The one-entry name and language directories end at 0x48 and 0x60,
    // and the 16-byte data entry ends at 0x70.
    constexpr uint32_t kNameDirectory = 0x30;
    constexpr uint32_t kLanguageDirectory = 0x48;
    constexpr uint32_t kDataEntry = 0x60;
    constexpr uint32_t kVersionBlock = 0x70;
    QByteArray section;
    // RT_ICON is always listed, with an empty subdirectory; the high bit marks an entry that
    // points to another directory rather than to data.
    QList<QPair<uint32_t, uint32_t>> types{{kRtIcon, kSubdirectory | kIconDirectory}};
    if (options.versionResource)
        types.append({kRtVersion, kSubdirectory | kNameDirectory});
    PutDirectory(section, 0, types);
    PutDirectory(section, kIconDirectory, {});
    *versionAt = 0;
    // A versionAt of 0 tells the caller there is no version block; the section then ends with the
    // empty icon directory.
    if (!options.versionResource)
        return section;
    // The language is the high half of the translation, e.g. 0x0415; without a translation the
    // entry uses id 0.
    const uint32_t language = options.translation ? *options.translation >> 16 : 0;
    PutDirectory(section, kNameDirectory, {{1, kSubdirectory | kLanguageDirectory}});
    PutDirectory(section, kLanguageDirectory, {{language, kDataEntry}});
    const QByteArray version = BuildVersionInfo(options);
    // The data entry holds the block's RVA rather than its section offset: 0x2000 + 0x70 = 0x2070.
    Put32(section, kDataEntry, kResourceRva + kVersionBlock);
    Put32(section, kDataEntry + 4, version.size());
    // Pads the directories out to 0x70, so the block lands where the data entry says.
    section.resize(kVersionBlock, '\0');
    section += version;
    *versionAt = kVersionBlock;
    return section;
}

void PutSectionHeader(QByteArray &image, qsizetype at, const char *name, uint32_t virtualSize,
                      uint32_t rva, uint32_t rawSize, uint32_t rawAt, uint32_t characteristics)
{
    PutLe(image, at, 0, 8);
    // Copies at most eight bytes into the zeroed name field; a full-length name has no terminator.
    for (int i = 0; name[i] != 0 && i < 8; ++i)
        image[at + i] = name[i];
    Put32(image, at + 8, virtualSize);
    Put32(image, at + 12, rva);
    Put32(image, at + 16, rawSize);
    Put32(image, at + 20, rawAt);
    Put32(image, at + 36, characteristics);
}

// The optional header; returns its size.
qsizetype PutOptionalHeader(QByteArray &image, bool pe64, uint32_t resourceSize,
                            uint32_t resourceRawSize)
{
    const qsizetype o = kOptionalHeaderAt;
    // PE32+ widens the image base and the four stack and heap sizes to 8 bytes, shifting every
    // later field.
    const int wide = pe64 ? 8 : 4;
    Put16(image, o, pe64 ? 0x20b : 0x10b);
    PutLe(image, o + 2, 14, 1);  // linker version
    Put32(image, o + 4, kFileAlignment);       // size of code
    Put32(image, o + 8, resourceRawSize);      // size of initialised data
    Put32(image, o + 16, kTextRva);            // entry point
    Put32(image, o + 20, kTextRva);            // base of code
    // PE32+ uses all 8 bytes at 24 for the image base, while PE32 keeps a base-of-data field there
    // and a 4-byte image base at 28.
    if (pe64) {
        PutLe(image, o + 24, 0x140000000ull, 8);
    } else {
        Put32(image, o + 24, kResourceRva);    // base of data
        Put32(image, o + 28, 0x400000);
    }
    Put32(image, o + 32, kSectionAlignment);
    Put32(image, o + 36, kFileAlignment);
    Put16(image, o + 40, 6);                   // operating system version
    Put16(image, o + 48, 6);                   // subsystem version
    // The image size is the resource RVA plus the section rounded to whole pages: a 0x1b0-byte
    // section gives 0x3000.
    Put32(image, o + 56, kResourceRva + AlignUp(resourceSize, kSectionAlignment));
    Put32(image, o + 60, kTextAt);             // size of headers
    Put16(image, o + 68, 2);                   // Windows GUI
    Put16(image, o + 70, 0x8140);
    // Stack reserve and commit, then heap reserve and commit, each `wide` bytes long.
    const qsizetype stack = o + 72;
    PutLe(image, stack, 0x100000, wide);
    PutLe(image, stack + wide, 0x1000, wide);
    PutLe(image, stack + 2 * wide, 0x100000, wide);
    PutLe(image, stack + 3 * wide, 0x1000, wide);
    // Skips the 4-byte loader-flags field to reach the directory count.
    const qsizetype count = stack + 4 * wide + 4;
    Put32(image, count, 16);
    const qsizetype directories = count + 4;
    // Directory index 2 is the resource table; its size is the unpadded section size.
    Put32(image, directories + 2 * 8, kResourceRva);
    Put32(image, directories + 2 * 8 + 4, resourceSize);
    // Size from the header's start: 224 bytes for PE32 and 240 for PE32+, ending after 16
    // directories of 8 bytes.
    return directories + 16 * 8 - o;
}

} // namespace

QByteArray BuildVersionInfo(const PeVersionOptions &options)
{
    // The table's children follow the order of the options' strings; an empty list leaves a table
    // with no values.
    Block table{TableKey(options), 1, {}, 0, {}};
    for (const auto &[name, text] : options.strings)
        table.children.append(TextValue(name, text));
    Block root = FixedFileInfo();
    root.children.append(Block{QStringLiteral("StringFileInfo"), 1, {}, 0, {table}});
    // VarFileInfo holds the translation as two words, language first, then code page; without a
    // translation only StringFileInfo is present.
    if (options.translation) {
        QByteArray words;
        Put16(words, 0, *options.translation >> 16);
        Put16(words, 2, *options.translation & 0xffff);
        const Block var{QStringLiteral("Translation"), 0, words, 4, {}};
        root.children.append(Block{QStringLiteral("VarFileInfo"), 1, {}, 0, {var}});
    }
    return Serialize(root);
}

PeImageFixture BuildPeImage(const PeVersionOptions &options)
{
    PeImageFixture fixture;
    qsizetype versionAt = 0;
    QByteArray resources = ResourceSection(options, &versionAt);
    // The unpadded size serves as the virtual and directory size, and the padded size as the raw
    // size.
    const uint32_t resourceSize = resources.size();
    PadTo(resources, kFileAlignment);

    QByteArray image;
    Put16(image, 0, 0x5a4d);  // "MZ"
    Put32(image, 0x3c, kPeHeaderAt);
    Put32(image, kPeHeaderAt, 0x4550);  // "PE\0\0"
    Put16(image, kPeHeaderAt + 4, options.pe64 ? 0x8664 : 0x14c);
    Put16(image, kPeHeaderAt + 6, 2);
    const qsizetype optionalSize = PutOptionalHeader(image, options.pe64, resourceSize, resources.size());
    Put16(image, kPeHeaderAt + 20, optionalSize);
    Put16(image, kPeHeaderAt + 22, options.pe64 ? 0x0022 : 0x0102);
    const qsizetype sections = kOptionalHeaderAt + optionalSize;
    PutSectionHeader(image, sections, ".text", 1, kTextRva, kFileAlignment, kTextAt, 0x60000020u);
    PutSectionHeader(image, sections + 40, ".rsrc", resourceSize, kResourceRva, resources.size(),
                     kResourceAt, 0x40000040u);
    // Two 40-byte section headers end the table.
    fixture.headersEnd = sections + 80;
    // Zero-fills the headers up to the file offset of .text, where a single ret byte is the whole
    // code and the entry point.
    image.resize(kTextAt, '\0');
    image += '\xc3';  // ret
    // Pads .text to its 0x200 raw size, so the resource section starts at file offset 0x400.
    image.resize(kResourceAt, '\0');
    image += resources;

    fixture.resourceOffset = kResourceAt;
    // Offsets describe the full image even when the bytes are cut below; without a version
    // resource both are 0.
    fixture.versionOffset = options.versionResource ? kResourceAt + versionAt : 0;
    // Rebuilding reads only the options, so it gives the same bytes that were placed in the
    // section.
    fixture.versionSize = options.versionResource ? BuildVersionInfo(options).size() : 0;
    // A negative cut gives an empty image, and a cut past the end keeps the image whole.
    fixture.bytes = options.truncateTo ? image.left(std::max<qsizetype>(0, *options.truncateTo)) : image;
    return fixture;
}

QByteArray BuildPeWithVersion(const PeVersionOptions &options)
{
    return BuildPeImage(options).bytes;
}

void WritePeWithVersion(const QString &path, const PeVersionOptions &options)
{
    WriteFile(path, BuildPeWithVersion(options));
}

} // namespace testsupport
