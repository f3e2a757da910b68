// The program's own sentences: each written in every language, with the
// arguments the English form has, and Russian in its own letters.
#include "environment/own_texts.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QSet<QString> Arguments(const QString &text)
{
    static const QRegularExpression argument(QStringLiteral("%\\d"));
    QSet<QString> found;
    for (auto match = argument.globalMatch(text); match.hasNext();)
        found.insert(match.next().captured());
    return found;
}

constexpr int kRussian = 5;

} // namespace

TEST(OwnTexts, EverySentenceIsWrittenInEveryLanguageWithItsArguments)
{
    for (int row = 0; row < int(EOwnText::Count); ++row) {
        const auto text = EOwnText(row);
        const QString english = EnglishText(text);
        ASSERT_FALSE(english.isEmpty()) << row;
        for (int language = 0; language < kOwnTextLanguages; ++language) {
            const QString own = OwnText(text, language);
            SCOPED_TRACE(testing::Message() << "sentence " << row << ", language " << language << ": "
                                            << own.toStdString());
            EXPECT_EQ(Arguments(own), Arguments(english));
            if (language != kEnglishLanguage) {
                EXPECT_NE(own, english) << "left in English";
            }
        }
        // Russian in Cyrillic letters: no Latin letter but in the names of
        // protocols, formats, sums and libraries.
        QString russian = OwnText(text, kRussian);
        russian.remove(QRegularExpression(QStringLiteral("HTTP|https?|gzip|MD5|CRC|libcurl")));
        EXPECT_FALSE(russian.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << russian.toStdString();
    }
}

TEST(OwnTexts, ALanguageWithoutItsOwnSentencesGetsEnglish)
{
    for (const int language : {-1, kOwnTextLanguages, 20})
        EXPECT_EQ(OwnText(EOwnText::NoAnswer, language), QStringLiteral("no answer")) << language;
    EXPECT_EQ(OwnText(EOwnText::NoAnswer, 3), QStringLiteral("keine Antwort"));
}
