#include "ui/rtf_text.h"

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
