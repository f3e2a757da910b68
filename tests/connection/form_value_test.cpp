#include "connection/form_value.h"

#include <gtest/gtest.h>

namespace {

// Both posted forms (usage report, installed databases) go out in the ANSI
// code page; a value never adds a parameter of its own.
TEST(FormValue, EncodesTheAnsiBytesAfterTheLetterRules)
{
    struct Case {
        const char *name;
        QString value;
        bool fold;
        QString expected;
    };
    const Case cases[] = {
        {"separators", QStringLiteral("a&b=c d"), false, QStringLiteral("a%26b%3Dc%20d")},
        {"quote doubled when folded", QStringLiteral("O'Neil"), true, QStringLiteral("O%27%27Neil")},
        {"quote kept otherwise", QStringLiteral("O'Neil"), false, QStringLiteral("O%27Neil")},
        {"other letter as its ANSI byte", QStringLiteral("\u00E9"), false, QStringLiteral("%E9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeFormValue(c.value, c.fold), c.expected);
    }
}

} // namespace
