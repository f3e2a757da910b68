#include "ui/rtf_text.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// What an editor on a Polish Windows writes: the East European code page,
// a font and a colour table, a \* destination and a picture.
const QByteArray kAgreement =
    "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Tahoma;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Msftedit 5.41;}\\viewkind4\\uc1\\pard\\lang1045\\f0\\fs20"
    "\\b UMOWA LICENCYJNA\\b0\\par\r\n"
    "Za\\'bf\\'f3\\'b3\\'e6 g\\'eal\\'b9 ja\\'9f\\'f1 \\u321?\\i\\'d3d\\'9f\\i0 .\\par\r\n"
    "{\\pict\\wmetafile8\\picw10\\pich10 0a0b0c0d}{\\*\\unknown hidden}Koniec \\{\\}\\\\\\tab x\\line y\\par}";

TEST(RtfText, PolishLettersParagraphsBoldAndItalic)
{
    const rtf::Document doc = rtf::Read(kAgreement);
    EXPECT_FALSE(doc.truncated);
    EXPECT_EQ(doc.PlainText(), QStringLiteral("UMOWA LICENCYJNA\nZażółć gęlą jaźń ŁÓdź.\nKoniec {}\\\tx\ny"));
    ASSERT_EQ(doc.paragraphs.size(), 3u);
    ASSERT_EQ(doc.paragraphs[0].runs.size(), 1u);
    EXPECT_TRUE(doc.paragraphs[0].runs[0].bold);
    ASSERT_EQ(doc.paragraphs[1].runs.size(), 3u);
    EXPECT_TRUE(doc.paragraphs[1].runs[1].italic);
    EXPECT_EQ(doc.paragraphs[1].runs[1].text, QStringLiteral("Ódź"));
    EXPECT_EQ(doc.ToHtml().left(30), QStringLiteral("<p><b>UMOWA LICENCYJNA</b></p>"));
}

TEST(RtfText, UnicodeEscapesSkipTheirStandIns)
{
    struct Case {
        const char *rtf;
        const char16_t *text;
    } cases[] = {
        {"{\\rtf1 \\u379?a}", u"Ża"},
        {"{\\rtf1 \\uc2\\u-3913\\'3f\\'3fb}", u"\uF0B7b"},
        {"{\\rtf1 \\uc0\\u261\\u322 c}", u"ąłc"},
        {"{\\rtf1 {\\uc1\\u261}?d}", u"ą?d"},          // a group's end ends the skip
        {"{\\rtf1 \\u55357?\\u56832?}", u"\U0001F600"}, // a surrogate pair
        {"{\\rtf1 \\u-9313?x\\u56832?}", u"\uFFFDx\uFFFD"}, // halves of one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(rtf::Read(c.rtf).PlainText(), QString::fromUtf16(c.text));
    }
}

TEST(RtfText, TextIsEscapedInHtml)
{
    const rtf::Document doc = rtf::Read("{\\rtf1 <script>&amp;\\par}");
    EXPECT_EQ(doc.ToHtml(), QStringLiteral("<p>&lt;script&gt;&amp;amp;</p>"));
}

TEST(RtfText, DamagedAndHostileInputStaysBounded)
{
    QByteArray deep(100000, '{');
    deep += "x";
    EXPECT_TRUE(rtf::Read(deep).truncated);
    EXPECT_TRUE(rtf::Read(deep).PlainText().isEmpty());
    // Too deep to follow: the text inside is left out, the rest is read.
    const QByteArray nested = QByteArray(rtf::kMaxDepth + 5, '{') + "in" + QByteArray(rtf::kMaxDepth + 5, '}') + "out";
    EXPECT_EQ(rtf::Read(nested).PlainText(), QStringLiteral("out"));

    QByteArray big(rtf::kMaxInputBytes + 10, 'a');
    const rtf::Document doc = rtf::Read(big);
    EXPECT_TRUE(doc.truncated);
    EXPECT_LE(doc.PlainText().size(), rtf::kMaxTextChars);

    // Paragraph breaks count against the bound too: each is a block for the
    // view to lay out.
    QByteArray breaks;
    while (breaks.size() < rtf::kMaxInputBytes)
        breaks += "\\par\n";
    const rtf::Document paragraphs = rtf::Read(breaks);
    EXPECT_TRUE(paragraphs.truncated);
    EXPECT_LE(qsizetype(paragraphs.paragraphs.size()), rtf::kMaxTextChars / rtf::kParagraphCost + 1);

    for (const char *broken : {"", "}}}}", "\\", "{\\'", "{\\'4", "\\bin99999999 abc", "\\u", "{\\b1234567890123456 x"})
        EXPECT_NO_FATAL_FAILURE(rtf::Read(broken).ToHtml()) << broken;
    EXPECT_EQ(rtf::Read("{\\rtf1 \\bin3 \\'a}z}").PlainText(), QStringLiteral("z"));
}

} // namespace

namespace {

// The code page of a byte: the font's own (\cpg, then \fcharset), else the
// document's (\ansicpg, \pc), else the East European one of the agreements.
TEST(RtfText, BytesReadInTheirFontsAndDocumentsCodePage)
{
    struct Case {
        const char *rtf;
        const char16_t *text;
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1252 \\'e0 la cr\\'e8me}", u"\u00e0 la cr\u00e8me"},
        {"{\\rtf1\\ansi \\'b3\\'ea}", u"\u0142\u0119"},
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f0\\'e8{\\f1\\'e8}\\'e8}",
         u"\u00e8\u010d\u00e8"},
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 Arial;}}\\f0\\'cf\\'f0}", u"\u041f\u0440"},
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0\\cpg1253 Arial;}}\\f0\\'e1}", u"\u03b1"},
        {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0\\'82\\'a0\\'82\\'a2x}", u"\u3042\u3044x"},
        {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 B;}}\\f1\\'e0\\plain\\'e0}",
         u"\u0430\u00e0"},
        // Symbol's own characters; another symbol font's stay its private ones.
        {"{\\rtf1{\\fonttbl{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset2 Wingdings;}}{\\f1\\'b7\\'61}{\\f2\\'a7}}",
         u"\u2022\u03b1\uf0a7"},
        {"{\\rtf1{\\fonttbl{\\f3\\fnil\\fcharset2{\\*\\panose 05050102010706020507}Symbol{\\*\\falt Webdings};}}\\f3\\'b7}",
         u"\u2022"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rtf);
        EXPECT_EQ(rtf::Read(c.rtf).PlainText(), QString::fromUtf16(c.text));
    }
}

// LibreOffice's test document in the PC code page (see data/README.md).
TEST(RtfText, PcCodePageDocument)
{
    QFile file(QStringLiteral(QUILLON_UI_DATA "/fdo85889-pc.rtf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(rtf::Read(file.readAll()).PlainText(), QStringLiteral("\u00b1\u2265\u2264"));
}

// What WordPad writes for a bulleted list in a Western document, and a table
// of two rows whose cells hold a nested table.
TEST(RtfText, ListsAndTables)
{
    const QByteArray list = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}"
                            "\\viewkind4\\uc1\\pard\\f0\\fs20 Caf\\'e9:\\par\r\n"
                            "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 cr\\'e8me\\par\r\n"
                            "{\\pntext\\f1\\'B7\\tab}th\\'e9\\par\r\n}";
    EXPECT_EQ(rtf::Read(list).PlainText(), QStringLiteral("Caf\u00e9:\n\u2022\tcr\u00e8me\n\u2022\tth\u00e9"));

    const QByteArray table = "{\\rtf1\\ansi Before\\par\\trowd\\cellx1000\\cellx2000\\cellx3000"
                             "\\pard\\intbl A\\cell B\\cell C\\cell\\row"
                             "\\trowd\\cellx1000\\cellx2000\\pard\\intbl 1\\cell \\itap2 x\\nestcell y\\nestcell"
                             "{\\*\\nesttableprops\\trowd\\nestrow}\\cell\\row After\\par}";
    EXPECT_EQ(rtf::Read(table).PlainText(), QStringLiteral("Before\nA\tB\tC\n1\tx\ty\t\nAfter"));

    // A literal tab in the text is a tab.
    EXPECT_EQ(rtf::Read("{\\rtf1 a\tb}").PlainText(), QStringLiteral("a\tb"));
}

} // namespace
