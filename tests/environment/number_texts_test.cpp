/*
 * Checks two number routines under a switched default QLocale: FormatFileSize, which picks B, KB,
 * MB or GB and writes the locale's decimal mark, and TextToFloatDef, which accepts either mark in
 * any locale and otherwise returns the given default.
 */
#include "environment/number_texts.h"

#include <QLocale>

#include <gtest/gtest.h>

class InLocale {
public:
    explicit InLocale(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
    // Restores the C locale, not the default seen before, so each test assumes C outside its own
    // scope.
    ~InLocale() { QLocale::setDefault(QLocale::c()); }
};

TEST(FormatFileSize, DecimalCommaLocale)
{
    InLocale polish(QLocale::Polish);
    // Each unit holds up to and including 1024 of itself: 1048576 bytes stays 1024 KB, one byte
    // more is 1,00 MB, and 1536000 / 1048576 gives 1,46 MB.
    const std::pair<int64_t, const char *> cases[] = {
        {0, "0 B"},
        {-5, "-5 B"},
        {1024, "1024 B"},
        {1025, "1,00 KB"},
        {1048576, "1024,00 KB"},
        {1048577, "1,00 MB"},
        {1536000, "1,46 MB"},
        {1073741825, "1,00 GB"},
        {int64_t(123456789) * 1073741824, "1,23457E+08 GB"},
    };
    for (const auto &[size, text] : cases)
        EXPECT_EQ(FormatFileSize(size), QString::fromUtf8(text)) << size;
}

TEST(FormatFileSize, DecimalPointLocaleHasNoGroupSeparator)
{
    InLocale english(QLocale::English);
    EXPECT_EQ(FormatFileSize(int64_t(5000) * 1073741824), QStringLiteral("5000.00 GB"));
    EXPECT_EQ(FormatFileSize(int64_t(123456789) * 1024), QStringLiteral("117.74 GB"));
}

TEST(TextToFloatDef, EitherSeparatorInAnyLocale)
{
    for (auto language : {QLocale::Polish, QLocale::English}) {
        InLocale locale(language);
        const std::pair<const char *, float> cases[] = {
            {"12,5", 12.5f}, {"12.5", 12.5f}, {" 7 ", 7.0f}, {"-1e3", -1000.0f}, {",5", 0.5f},
            {"1.234,5", -1.0f}, {"", -1.0f}, {"abc", -1.0f}, {"1e39", -1.0f}, {"inf", -1.0f}, {"12,5x", -1.0f},
        };
        for (const auto &[text, expected] : cases)
            EXPECT_FLOAT_EQ(TextToFloatDef(QString::fromUtf8(text), -1.0f), expected) << text;
    }
}
