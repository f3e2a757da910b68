#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The 8-bit characters of an RTF document: the code page a document names
// (\ansicpg), the one a font's character set stands for (\fcharset, \cpg),
// and the symbol fonts, whose bytes are pictures rather than letters.
namespace rtf {

// Windows' number for the symbol fonts' "code page".
constexpr int kSymbolCodePage = 42;
// What a document that names no code page was written in: the agreements
// come from machines with the East European code page.
constexpr int kDefaultCodePage = 1250;

// The code pages the agreements are written in, checked byte by byte
// against Windows' own tables (10000 is Mac Roman). Any other number the
// system's converter knows is read as well.
constexpr std::array<int, 27> kSingleByteCodePages = {
    437,  737,  775,  819,  850,  852,  855,  857,  860,  861,  862,  863,  864,  865,
    866,  869,  874,  1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000};
constexpr std::array<int, 5> kDoubleByteCodePages = {932, 936, 949, 950, 1361};

// The code page of a font's character set; 0 when the set names none (the
// default set, or one this reader does not know), so the document's holds.
int CodePageOfCharset(int charset);

// Turns bytes into text by code page, the two-byte characters of the East
// Asian code pages included. A code page that the system cannot convert, or
// a number that names none, reads as the default one. A decoder reads each
// code page's table once and keeps it, whatever order a document names them
// in: there are no more tables than code pages the system's converter knows
// (some 150), and a converter stays open only for a two-byte code page, so a
// document that names thousands of numbers holds no more than that.
class ByteDecoder {
public:
    ByteDecoder();
    ~ByteDecoder();
    ByteDecoder(const ByteDecoder &) = delete;
    ByteDecoder &operator=(const ByteDecoder &) = delete;

    // Appends what `byte` completes to `out`: nothing for the first byte of a
    // pair. `symbolFont` says the symbol font's own table serves (the
    // Symbol font itself, not Wingdings and the like).
    void Decode(int codePage, bool symbolFont, uint8_t byte, QString &out);

    // How many converters the decoders of this process have opened so far,
    // and how many of them are open now.
    static int ConvertersOpened();
    static int ConvertersOpen();

private:
    struct Table;
    const Table &TableOf(int codePage);
    // Null when the system cannot convert the code page.
    static std::unique_ptr<Table> ReadTable(int codePage);

    std::vector<std::unique_ptr<Table>> tables_;
    // Every number met, a number the system does not know with the default
    // code page's table.
    std::unordered_map<int, const Table *> byCodePage_;
    int lastCodePage_ = 0;
    const Table *last_ = nullptr;
    int leadCodePage_ = 0;
    int lead_ = -1;
};

} // namespace rtf
