#include "tiledb/name_list.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Every name comes back as it went in, in its order: ASCII, Polish letters,
// a character beyond the basic plane, a lone surrogate and an empty name.
TEST(NameList, NamesComeBackWholeInTheirOrder)
{
    const QStringList names{QStringLiteral("Płytka 12"), QString(), QStringLiteral("Kolekcja A"),
                            QString::fromUcs4(U"\U0001F600 x"), QString(QChar(0xd800)), QStringLiteral("ŻÓŁĆ")};
    TNameList list;
    EXPECT_TRUE(list.isEmpty());
    for (const QString &name : names)
        list << name;
    EXPECT_EQ(list.size(), names.size());
    EXPECT_EQ(list.toList(), names);
    EXPECT_EQ(list.at(3), names[3]);
    EXPECT_EQ(list.at(4), names[4]);
    QStringList walked;
    for (const QString &name : list)
        walked << name;
    EXPECT_EQ(walked, names);
    EXPECT_TRUE(list == names);
    EXPECT_FALSE(list == QStringList{QStringLiteral("Płytka 12")});
    EXPECT_TRUE((TNameList{QStringLiteral("a"), QStringLiteral("b")} == QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}
