#include "ui/rtf_code_page.h"
#include "ui/rtf_text.h"

#include <QFile>
#include <QMap>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Bytes 0x80-0xFF of each single-byte code page from the reference table
// (see data/README.md); 0 where the code page defines no character.
using ReferencePage = std::array<char16_t, 128>;

QMap<int, ReferencePage> ReferencePages()
{
    QMap<int, ReferencePage> pages;
    QFile file(QStringLiteral(QUILLON_UI_DATA "/single_byte_code_pages.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return pages;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (line.startsWith('#') || fields.size() != 18)
            continue;
        ReferencePage &page = pages[fields[0].toInt()];
        const int row = fields[1].toInt(nullptr, 16);
        for (int i = 0; i < 16; ++i)
            page[size_t(row - 0x80 + i)] = char16_t(fields[2 + i] == "----" ? 0 : fields[2 + i].toUInt(nullptr, 16));
    }
    return pages;
}

QString Hex(char16_t unit)
{
    return QStringLiteral("U+%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Every byte of every single-byte code page, each followed by a letter as in
// running text, reads as the reference table has it; a byte the code page
// leaves undefined reads as Windows reads it, the C1 control of its number
// below 0xA0 and the replacement character above.
TEST(RtfCodePage, EveryByteOfEverySingleByteCodePageMatchesTheReference)
{
    const QMap<int, ReferencePage> pages = ReferencePages();
    ASSERT_EQ(size_t(pages.size()), rtf::kSingleByteCodePages.size());
    for (const int codePage : rtf::kSingleByteCodePages) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(pages.contains(codePage));
        QByteArray document = "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(codePage) + " ";
        for (int byte = 0x80; byte < 0x100; ++byte)
            document += "\\'" + QByteArray::number(byte, 16) + "a";
        document += "}";
        const QString text = rtf::Read(document).PlainText();
        ASSERT_EQ(text.size(), 256);
        int wrong = 0;
        for (int byte = 0x80; byte < 0x100; ++byte) {
            const char16_t reference = pages[codePage][size_t(byte - 0x80)];
            const char16_t expected = reference ? reference : byte < 0xA0 ? char16_t(byte) : char16_t(0xFFFD);
            const qsizetype at = 2 * (byte - 0x80);
            if (text.at(at).unicode() != expected || text.at(at + 1) != QLatin1Char('a')) {
                ++wrong;
                ADD_FAILURE() << "byte " << std::hex << byte << " reads " << Hex(text.at(at).unicode()).toStdString()
                              << ", not " << Hex(expected).toStdString();
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Windows reads a Hebrew or Vietnamese letter and the mark after it as two
// characters, where the system's converter would compose them; a letter at
// the very end of the text is not lost either.
TEST(RtfCodePage, ALetterAndItsCombiningMarkStayTwoCharacters)
{
    const struct {
        const char *rtf;
        const char16_t *text;
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1255 \\'e9\\'c4}", u"\u05d9\u05b4"},
        {"{\\rtf1\\ansi\\ansicpg1255 \\'f9\\'d1\\'d2x}", u"\u05e9\u05c1\u05c2x"},
        {"{\\rtf1\\ansi\\ansicpg1255 \\'e0}", u"\u05d0"},
        {"{\\rtf1\\ansi\\ansicpg1258 \\'c3\\'ec}", u"\u0102\u0301"},
        {"{\\rtf1\\ansi\\ansicpg1258 a\\'ecb}", u"a\u0301b"},
        {"{\\rtf1\\ansi\\ansicpg1258 \\'d5}", u"\u01a0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(rtf::Read(c.rtf).PlainText(), QString::fromUtf16(c.text));
    }
}

// Code pages beyond the agreements' own read as the system's converter reads
// them, under Windows' numbers; a number the converter does not know, or
// that names no code page, reads as the default one.
TEST(RtfCodePage, EveryCodePageTheSystemConvertsIsRead)
{
    const struct {
        int codePage;
        const char *byte;
        char16_t unit;
    } cases[] = {
        {858, "d5", 0x20AC},   {20866, "e9", 0x0418}, {21866, "a4", 0x0454}, {28592, "b1", 0x0105},
        {28595, "c8", 0x0428}, {10029, "88", 0x0105}, {1125, "f2", 0x0490},  {10007, "80", 0x0410},
        {720, "b9", 0x0105},   {99999, "b9", 0x0105}, {-852, "b9", 0x0105},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codePage);
        const QByteArray document =
            "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(c.codePage) + " \\'" + c.byte + "}";
        EXPECT_EQ(rtf::Read(document).PlainText(), QString(QChar(c.unit)));
    }
}

// A document may name a new code page before every byte: each one it names
// again is read from the table kept for it, a decoder holds a converter for
// none but the two-byte code pages it met last, and it closes them all.
TEST(RtfCodePage, ConvertersStayFewWhateverADocumentNames)
{
    QByteArray document = "{\\rtf1\\ansi ";
    for (int round = 0; round < 3; ++round) {
        for (const int codePage : rtf::kSingleByteCodePages)
            document += "\\ansicpg" + QByteArray::number(codePage) + "\\'e9";
        for (const int codePage : rtf::kDoubleByteCodePages)
            document += "\\ansicpg" + QByteArray::number(codePage) + "\\'81";
    }
    const int before = rtf::ByteDecoder::ConvertersOpened();
    rtf::Read(document);
    // the default code page is read without a converter
    EXPECT_EQ(rtf::ByteDecoder::ConvertersOpened() - before,
              int(rtf::kSingleByteCodePages.size() + rtf::kDoubleByteCodePages.size()) - 1);

    const int open = rtf::ByteDecoder::ConvertersOpen();
    int most = 0;
    {
        rtf::ByteDecoder decoder;
        QString text;
        for (int codePage = 20001; codePage < 40000; ++codePage) {
            for (const int twoBytes : rtf::kDoubleByteCodePages)
                decoder.Decode(twoBytes, false, 0x81, text);
            decoder.Decode(codePage, false, 0xE9, text);
            most = std::max(most, rtf::ByteDecoder::ConvertersOpen() - open);
        }
        // Japanese, after thousands of others.
        text.clear();
        decoder.Decode(932, false, 0x82, text);
        decoder.Decode(932, false, 0xA0, text);
        EXPECT_EQ(text, QString(QChar(0x3042)));
    }
    EXPECT_LE(most, int(rtf::kDoubleByteCodePages.size()));
    EXPECT_EQ(rtf::ByteDecoder::ConvertersOpen(), open);
}

// A document that goes round all the code pages the system knows, byte by
// byte, reads each one's table once however often it comes back to it: the
// work per byte stays what it is with one code page (each table read opens
// one converter, and the rounds after the first open none).
TEST(RtfCodePage, EachCodePageIsReadOnceHoweverManyADocumentGoesRound)
{
    rtf::ByteDecoder decoder;
    QString text;
    const auto round = [&decoder, &text] {
        for (int codePage = 1; codePage < 30000; ++codePage)
            decoder.Decode(codePage, false, 0xE9, text);
    };
    const int before = rtf::ByteDecoder::ConvertersOpened();
    round();
    const int known = rtf::ByteDecoder::ConvertersOpened() - before;
    // Far more than any document's own few.
    ASSERT_GT(known, 100);
    const QString once = text;
    text.clear();
    round();
    round();
    EXPECT_EQ(rtf::ByteDecoder::ConvertersOpened() - before, known);
    EXPECT_EQ(text, once + once);
}
