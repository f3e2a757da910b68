// An RTF document that names a new code page before every byte, through the RTF reader, side by
// side with iconv alone doing the same bytes' conversion.
// Usage: bench_rtf_code_pages [megabytes=1] [rounds=5] [code pages=65]
//
// The document cycles through that many single-byte code pages the system's converter knows
// ("\ansicpg<n> \'<byte>" again and again, bytes 0xA0 to 0xFF in turn). The peer is iconv with one
// converter per code page, opened once, given each byte alone as the reader gives it (it does not
// read the RTF around it: it is the least the conversion itself costs). Both sides must give the
// same text: the peer's, read before the rounds. Each side runs in a child of its own, taking
// turns going first.
#include "bench/bench_support.h"
#include "ui/rtf_text.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <iconv.h>

namespace {

struct Byte {
    int codePage;
    unsigned char byte;
};

iconv_t OpenConverter(int codePage)
{
    return iconv_open("UTF-16LE", ("CP" + std::to_string(codePage)).c_str());
}

// One byte alone through the converter, flushed after it: the UTF-16 units it gives, or -1 when
// the converter refused it (`error` says why).
int ConvertByte(iconv_t converter, unsigned char byte, char16_t (&units)[8], int &error)
{
    char in = char(byte);
    char *from = &in;
    size_t inLeft = 1;
    char *to = reinterpret_cast<char *>(units);
    size_t outLeft = sizeof units;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &from, &inLeft, &to, &outLeft) == size_t(-1)
        || iconv(converter, nullptr, nullptr, &to, &outLeft) == size_t(-1)) {
        error = errno;
        return -1;
    }
    return int((sizeof units - outLeft) / sizeof(char16_t));
}

// Whether every byte of the code page converts alone (no two-byte code page).
bool SingleByte(iconv_t converter)
{
    for (int byte = 0x80; byte < 0x100; ++byte) {
        char16_t units[8];
        int error = 0;
        if (ConvertByte(converter, static_cast<unsigned char>(byte), units, error) < 0 && error == EINVAL)
            return false;
    }
    return true;
}

// The first `count` single-byte code pages the converter knows by "CP" and their number.
std::vector<int> KnownCodePages(size_t count)
{
    std::vector<int> pages;
    for (int codePage = 1; codePage < 30000 && pages.size() < count; ++codePage) {
        const iconv_t converter = OpenConverter(codePage);
        if (converter == iconv_t(-1))
            continue;
        if (SingleByte(converter))
            pages.push_back(codePage);
        iconv_close(converter);
    }
    return pages;
}

// The peer: each byte through its code page's converter, flushed after it; a byte the code page
// leaves undefined reads as the reader reads it.
bool ConvertAlone(const std::vector<Byte> &bytes, QString &text)
{
    std::map<int, iconv_t> converters;
    bool ok = true;
    text.reserve(qsizetype(bytes.size()));
    for (const Byte &b : bytes) {
        iconv_t &converter = converters[b.codePage];
        if (!converter)
            converter = OpenConverter(b.codePage);
        if (converter == iconv_t(-1)) {
            ok = false;
            break;
        }
        char16_t units[8];
        int error = 0;
        const int count = ConvertByte(converter, b.byte, units, error);
        if (count == 1)
            text.append(QChar(units[0]));
        else
            text.append(QChar(b.byte < 0xA0 ? char16_t(b.byte) : char16_t(0xFFFD)));
    }
    for (const auto &[codePage, converter] : converters) {
        if (converter && converter != iconv_t(-1))
            iconv_close(converter);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // The reader's documents are at most a few megabytes.
    if (argc < 2)
        setenv("QUILLON_BENCH_MB", "1", 0);
    const size_t pageCount = argc > 3 ? size_t(std::strtoul(argv[3], nullptr, 10)) : 65;
    return bench::RunBenchmark(argc, argv, 64, [pageCount](const bench::Settings &settings, const QString &) {
        const std::vector<int> pages = KnownCodePages(pageCount);
        if (pages.size() != pageCount || pageCount == 0) {
            std::fprintf(stderr, "the converter knows %zu single-byte code pages, not %zu\n", pages.size(), pageCount);
            return false;
        }
        QByteArray document = "{\\rtf1\\ansi ";
        std::vector<Byte> bytes;
        for (size_t i = 0; document.size() < settings.Bytes(); ++i) {
            const Byte b {pages[i % pages.size()], static_cast<unsigned char>(0xA0 + i % 0x60)};
            document += "\\ansicpg" + QByteArray::number(b.codePage) + " \\'" + QByteArray::number(b.byte, 16);
            bytes.push_back(b);
        }
        document += "}";
        QString expected;
        if (!ConvertAlone(bytes, expected)) {
            std::fprintf(stderr, "iconv could not open a converter\n");
            return false;
        }
        std::printf("document: %lld bytes, %zu converted bytes, %zu code pages (CP%d to CP%d)\n",
                    static_cast<long long>(document.size()), bytes.size(), pages.size(), pages.front(), pages.back());
        bench::Comparison comparison {"RTF bytes, code page changing every byte", "iconv alone", {}, {}};
        for (int round = 0; round < settings.rounds; ++round) {
            bench::Measured ours, theirs;
            bench::InTurn(
                round,
                [&] { ours = bench::MeasureInChild([&] { return rtf::Read(document).PlainText() == expected; }); },
                [&] {
                    theirs = bench::MeasureInChild([&] {
                        QString text;
                        return ConvertAlone(bytes, text) && text == expected;
                    });
                });
            if (!comparison.Add(ours, theirs))
                return false;
        }
        comparison.PrintSummary(document.size());
        comparison.PrintProcessorTime();
        return true;
    });
}
