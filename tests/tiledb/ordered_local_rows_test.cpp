/*
 * Checks MergeOrder, which takes the rule's key columns, the local and remote primary-key columns
 * and a test of whether each rule key holds whole numbers, and returns the rule-key indexes to
 * merge by, or nullopt when the tables must go by look-up. Column names match regardless of letter
 * case, as the lowercase remote case shows.
 */
#include "tiledb/ordered_local_rows.h"

#include <gtest/gtest.h>

// Which tables the update merges in key order, and in which order of the
// rule's keys.
TEST(MergeOrder, OnlyOneWholeNumberPrimaryKeyOnBothSidesIsMerged)
{
    const QStringList keys{QStringLiteral("PLYTKA_ID"), QStringLiteral("LANG_ID")};
    const auto all = [](int) { return true; };
    const auto firstOnly = [](int key) { return key == 0; };
    const struct {
        const char *name;
        QStringList local, remote;
        // Called with a rule-key index; firstOnly marks LANG_ID (index 1) as text, which alone
        // rules out merging.
        std::function<bool(int)> wholeNumbers;
        // Indexes into keys in primary-key order: {1, 0} means LANG_ID first, then PLYTKA_ID.
        std::optional<QList<int>> order;
    } cases[] = {
        {"the rule's order", keys, keys, all, QList<int>{0, 1}},
        {"another order on both sides", {QStringLiteral("LANG_ID"), QStringLiteral("PLYTKA_ID")},
         {QStringLiteral("lang_id"), QStringLiteral("plytka_id")}, all, QList<int>{1, 0}},
        {"the sides in other orders", keys, {QStringLiteral("LANG_ID"), QStringLiteral("PLYTKA_ID")}, all, std::nullopt},
        {"a key that is text", keys, keys, firstOnly, std::nullopt},
        {"no primary key locally", {}, keys, all, std::nullopt},
        {"no primary key remotely", keys, {}, all, std::nullopt},
        {"a primary key of fewer columns", {QStringLiteral("PLYTKA_ID")}, {QStringLiteral("PLYTKA_ID")}, all, std::nullopt},
        {"a primary key of another column", {QStringLiteral("PLYTKA_ID"), QStringLiteral("ID")},
         {QStringLiteral("PLYTKA_ID"), QStringLiteral("ID")}, all, std::nullopt},
        {"a column twice", {QStringLiteral("PLYTKA_ID"), QStringLiteral("PLYTKA_ID")},
         {QStringLiteral("PLYTKA_ID"), QStringLiteral("PLYTKA_ID")}, all, std::nullopt},
    };
    for (const auto &c : cases) {
        // All cases share one test, so the case name tells which one failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MergeOrder(keys, c.local, c.remote, c.wholeNumbers), c.order);
    }
}
