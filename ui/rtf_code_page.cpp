// The code pages of RTF documents: a font's character set to its code page, bytes to text through
// iconv (the East Asian code pages' two-byte characters too), the Symbol font's own table. Any code
// page the system's converter knows is read; one it does not know, or a number above 65535, reads
// as Windows-1250. A decoder keeps the tables of the last kMostTables code pages it met, and a
// converter open only for a two-byte code page among them.
#include "ui/rtf_code_page.h"

#include "platform/ansi_codepage.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <string>
#include <utility>

#include <iconv.h>

namespace rtf {

namespace {

struct CharsetCodePage {
    int charset;
    int codePage;
};

// The character sets of the font table and their Windows code pages.
constexpr std::array<CharsetCodePage, 19> kCharsets = {{
    {0, 1252},   {2, kSymbolCodePage}, {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
    {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
    {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850},
}};

// The Symbol font, bytes 0x20 to 0xFF; 0 where the font has no character
// of its own, which Windows reads as a private-use one (U+F000 + the byte).
constexpr std::array<char16_t, 224> kSymbol = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0,      0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

constexpr char16_t kReplacement = 0xFFFD;

std::atomic<int> convertersOpened{0};
std::atomic<int> convertersOpen{0};

// Windows' numbers above 65535 name no code page.
constexpr int kHighestCodePage = 65535;

// The code pages a decoder keeps read at once; a document that names more
// in turn reads the one it named longest ago again when it comes back.
constexpr size_t kMostTables = 64;

// Code pages Windows numbers apart from the name the system's converter
// knows them by ("CP" and the number serves the rest).
struct NamedCodePage {
    int codePage;
    const char *name;
};
constexpr std::array<NamedCodePage, 15> kSystemNames = {{
    {10000, "MACINTOSH"},  {10029, "MAC-CENTRALEUROPE"}, {20866, "KOI8-R"},     {21866, "KOI8-U"},
    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},        {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},        {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},       {28605, "ISO-8859-15"},
}};

std::string IconvName(int codePage)
{
    for (const NamedCodePage &named : kSystemNames) {
        if (named.codePage == codePage)
            return named.name;
    }
    return "CP" + std::to_string(codePage);
}

struct ByteCharacter {
    int codePage;
    uint8_t byte;
    char16_t unit;
};

// Where the system's converter reads a byte otherwise than Windows does:
// Mac Roman's increment sign (not the Greek capital delta) and Apple logo.
constexpr std::array<ByteCharacter, 2> kWindowsReadings = {{
    {10000, 0xC6, 0x2206},
    {10000, 0xF0, 0xF8FF},
}};

// One call of iconv on `bytes`: the UTF-16 units, or an error number. The
// converters of the Hebrew and Vietnamese code pages hold a letter back in
// case a combining mark follows; the closing call gives it out.
int Convert(iconv_t converter, const char *bytes, size_t size, QString &out)
{
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char16_t units[8];
    char *in = const_cast<char *>(bytes);
    char *to = reinterpret_cast<char *>(units);
    size_t inLeft = size, outLeft = sizeof units;
    if (iconv(converter, &in, &inLeft, &to, &outLeft) == size_t(-1) ||
        iconv(converter, nullptr, nullptr, &to, &outLeft) == size_t(-1))
        return errno;
    out.append(reinterpret_cast<const QChar *>(units), qsizetype((sizeof units - outLeft) / sizeof(char16_t)));
    return 0;
}

} // namespace

// A code page's single bytes, read once; its converter stays open only for
// the pairs of a two-byte code page.
struct ByteDecoder::Table {
    explicit Table(int page) : codePage(page) {}
    ~Table()
    {
        if (converter != iconv_t(-1)) {
            iconv_close(converter);
            --convertersOpen;
        }
    }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    int codePage;
    std::array<char16_t, 256> units{};
    std::bitset<256> lead;
    iconv_t converter = iconv_t(-1);
};

int CodePageOfCharset(int charset)
{
    for (const CharsetCodePage &entry : kCharsets) {
        if (entry.charset == charset)
            return entry.codePage;
    }
    return 0;
}

ByteDecoder::ByteDecoder() = default;

ByteDecoder::~ByteDecoder() = default;

int ByteDecoder::ConvertersOpened()
{
    return convertersOpened.load();
}

int ByteDecoder::ConvertersOpen()
{
    return convertersOpen.load();
}

// The table of a code page, read once while the decoder keeps it; the one
// used longest ago goes when a new one would pass kMostTables.
const ByteDecoder::Table &ByteDecoder::TableOf(int codePage)
{
    const auto found = std::find_if(tables_.begin(), tables_.end(),
                                    [codePage](const std::unique_ptr<Table> &table) { return table->codePage == codePage; });
    if (found != tables_.end()) {
        std::rotate(tables_.begin(), found, found + 1);
        return *tables_.front();
    }
    if (tables_.size() >= kMostTables)
        tables_.pop_back();
    tables_.insert(tables_.begin(), ReadTable(codePage));
    return *tables_.front();
}

// Single bytes once per code page; a byte the code page leaves undefined
// reads as Windows reads it, the C1 control of its number below 0xA0. A code
// page that the system cannot convert reads as the default one.
std::unique_ptr<ByteDecoder::Table> ByteDecoder::ReadTable(int codePage)
{
    static const QString ansi = platform::FromAnsi(QByteArray::fromHex("808182838485868788898a8b8c8d8e8f"
                                                                       "909192939495969798999a9b9c9d9e9f"
                                                                       "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
                                                                       "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
                                                                       "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
                                                                       "d0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
                                                                       "e0e1e2e3e4e5e6e7e8e9eaebecedeeef"
                                                                       "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    auto table = std::make_unique<Table>(codePage);
    for (int byte = 0; byte < 0x80; ++byte)
        table->units[size_t(byte)] = char16_t(byte);
    if (codePage != kDefaultCodePage) {
        table->converter = iconv_open("UTF-16LE", IconvName(codePage).c_str());
        if (table->converter != iconv_t(-1)) {
            ++convertersOpened;
            ++convertersOpen;
        }
    }
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char16_t &unit = table->units[size_t(byte)];
        if (table->converter == iconv_t(-1)) {
            unit = ansi.at(byte - 0x80).unicode();
            continue;
        }
        const char single = char(byte);
        QString text;
        const int error = Convert(table->converter, &single, 1, text);
        if (error == EINVAL)
            table->lead.set(size_t(byte));
        unit = text.size() == 1 ? text.at(0).unicode() : byte < 0xA0 ? char16_t(byte) : kReplacement;
    }
    for (const ByteCharacter &reading : kWindowsReadings) {
        if (reading.codePage == codePage)
            table->units[reading.byte] = reading.unit;
    }
    if (table->lead.none() && table->converter != iconv_t(-1)) {
        iconv_close(std::exchange(table->converter, iconv_t(-1)));
        --convertersOpen;
    }
    return table;
}

void ByteDecoder::Decode(int codePage, bool symbolFont, uint8_t byte, QString &out)
{
    if (codePage == kSymbolCodePage) {
        lead_ = -1;
        const char16_t symbol = symbolFont && byte >= 0x20 ? kSymbol[byte - 0x20] : 0;
        out.append(QChar(symbol ? symbol : char16_t(0xF000 + byte)));
        return;
    }
    if (lead_ < 0 && byte < 0x80) {
        out.append(QChar(char16_t(byte)));
        return;
    }
    if (codePage <= 0 || codePage > kHighestCodePage)
        codePage = kDefaultCodePage;
    const Table &table = TableOf(codePage);
    if (lead_ >= 0 && leadCodePage_ == codePage) {
        const char pair[2] = {char(lead_), char(byte)};
        lead_ = -1;
        if (Convert(table.converter, pair, 2, out) != 0)
            out.append(QChar(kReplacement));
        return;
    }
    lead_ = -1;
    if (table.lead.test(byte)) {
        lead_ = byte;
        leadCodePage_ = codePage;
        return;
    }
    out.append(QChar(table.units[byte]));
}

} // namespace rtf
