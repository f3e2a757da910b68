/*
 * These tests drive TRowDataSet through an in-memory subclass whose LoadRows hands over fixed
 * columns and rows, and whose write hooks append a line to `log` or throw EDatabaseError while
 * `failWrites` is set. Each test builds its own MemoryRows and calls Open before navigating,
 * reading or changing rows. The tests cover cursor movement and Locate matching, which fields a
 * Post writes, how a failed write leaves state until Cancel, and whether exact Locate stays
 * consistent after inserts, key edits and deletes.
 */
#include "tiledb/row_data_set.h"

#include <gtest/gtest.h>

namespace {

// Rows in memory; a write fails while `failWrites` is set.
class MemoryRows : public TRowDataSet {
public:
    // The names differ in letter case ("Alfa" against "beta") so case-sensitive and
    // case-insensitive Locate give different results, and the first row's OBRAZEK is null.
    QList<QVariantList> stored{{1, QStringLiteral("Alfa"), QVariant()}, {2, QStringLiteral("beta"), QByteArray("xy")}};
    QStringList log;
    bool failWrites = false;

protected:
    void LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows) override
    {
        // The true flag on OBRAZEK is what makes IsBlobField report it as a blob.
        columns = {{QStringLiteral("ID"), false}, {QStringLiteral("NAZWA"), false}, {QStringLiteral("OBRAZEK"), true}};
        rows = stored;
    }
    // The logged ID comes from oldRow, so an edit that changes the key still logs the value from
    // before the edit.
    void WriteUpdate(const TChange &change) override { Write(QStringLiteral("update %1").arg(change.oldRow[0].toInt()), change); }
    void WriteInsert(const TChange &change) override { Write(QStringLiteral("insert"), change); }
    void WriteDelete(const QVariantList &oldRow) override
    {
        // Delete refuses the same way as Write, so a failed Delete can be tested too.
        if (failWrites)
            throw EDatabaseError(QStringLiteral("refused"));
        log << QStringLiteral("delete %1").arg(oldRow[0].toInt());
    }

private:
    // Lists the columns whose `assigned` flag is set, indexing Columns() by the same position. For
    // example, editing only NAZWA on ID 1 logs "update 1 NAZWA".
    void Write(const QString &what, const TChange &change)
    {
        if (failWrites)
            throw EDatabaseError(QStringLiteral("refused"));
        QStringList assigned;
        for (int i = 0; i < change.assigned.size(); ++i)
            if (change.assigned[i])
                assigned << Columns()[i].name;
        log << what + QLatin1Char(' ') + assigned.join(u',');
    }
};

} // namespace

TEST(RowDataSet, WalksRowsAndLocatesByTextOrNumber)
{
    MemoryRows rows;
    // Before Open there are no rows to count, and the call throws.
    EXPECT_THROW(rows.RecordCount(), EDatabaseError);
    rows.Open();
    EXPECT_EQ(rows.RecNo(), 1);
    EXPECT_TRUE(rows.IsBlobField(QStringLiteral("obrazek")));
    EXPECT_TRUE(rows.IsNull(QStringLiteral("OBRAZEK")));
    rows.Next();
    rows.Next();
    // Two Next calls over two rows run past the end.
    EXPECT_TRUE(rows.Eof());
    // Past the end the last row is still the current one.
    EXPECT_EQ(rows.RecNo(), 2);
    // Field names match regardless of case.
    EXPECT_EQ(rows.FieldText(QStringLiteral("nazwa")), QStringLiteral("beta"));

    struct Case {
        QString field;
        QVariant value;
        bool caseInsensitive;
        int found; // RecNo, 0 when not found
    };
    // Case-sensitive "alfa" misses "Alfa". ID matches both 2LL and the text "2". No row has ID 3.
    const Case cases[] = {
        {QStringLiteral("NAZWA"), QStringLiteral("alfa"), false, 0},
        {QStringLiteral("NAZWA"), QStringLiteral("alfa"), true, 1},
        {QStringLiteral("ID"), 2LL, false, 2},
        {QStringLiteral("ID"), QStringLiteral("2"), false, 2},
        {QStringLiteral("ID"), 3, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        rows.First();
        EXPECT_EQ(rows.Locate({c.field}, {c.value}, c.caseInsensitive), c.found != 0);
        // A failed Locate leaves the cursor where First put it, so RecNo stays 1.
        EXPECT_EQ(rows.RecNo(), c.found ? c.found : 1);
    }
    EXPECT_THROW(rows.FieldValue(QStringLiteral("MISSING")), EDatabaseError);
}

TEST(RowDataSet, PostedChangesWriteOnlyTheAssignedFields)
{
    MemoryRows rows;
    rows.Open();
    rows.Edit();
    rows.SetFieldValue(QStringLiteral("NAZWA"), QStringLiteral("Gamma"));
    // The pending value is readable before Post.
    EXPECT_EQ(rows.FieldText(QStringLiteral("NAZWA")), QStringLiteral("Gamma"));
    rows.Post();
    rows.Append();
    rows.SetFieldValue(QStringLiteral("ID"), 3);
    rows.Post();
    // The appended row becomes the current record, third after the two loaded ones.
    EXPECT_EQ(rows.RecNo(), 3);
    rows.First();
    rows.Delete();
    // Only assigned fields reach the log. The appended row set just ID, so it logs "insert ID".
    EXPECT_EQ(rows.log, (QStringList{QStringLiteral("update 1 NAZWA"), QStringLiteral("insert ID"), QStringLiteral("delete 1")}));
    EXPECT_EQ(rows.RecordCount(), 2);
    // Deleting the first row moves the cursor to what was the second row.
    EXPECT_EQ(rows.FieldText(QStringLiteral("ID")), QStringLiteral("2"));
    // With no edit or insert pending, Post throws.
    EXPECT_THROW(rows.Post(), EDatabaseError);
}

TEST(RowDataSet, FailedWriteKeepsTheRowsAndTheEditUntilCancel)
{
    MemoryRows rows;
    rows.Open();
    rows.failWrites = true;
    rows.Edit();
    rows.SetFieldValue(QStringLiteral("NAZWA"), QStringLiteral("Gamma"));
    EXPECT_THROW(rows.Post(), EDatabaseError);
    // The failed write leaves the edit pending, not rolled back.
    EXPECT_EQ(rows.GetState(), TDataSet::State::Edit);
    rows.Cancel();
    EXPECT_EQ(rows.FieldText(QStringLiteral("NAZWA")), QStringLiteral("Alfa"));
    rows.Append();
    EXPECT_THROW(rows.Post(), EDatabaseError);
    rows.Cancel();
    EXPECT_THROW(rows.Delete(), EDatabaseError);
    EXPECT_EQ(rows.RecordCount(), 2);
    // SetFieldValue outside Edit or Append state throws.
    EXPECT_THROW(rows.SetFieldValue(QStringLiteral("ID"), 1), EDatabaseError);
}

// Exact lookups go through a key index; it must answer as the row-by-row
// search does after every kind of change.
TEST(RowDataSet, ExactLocateFindsTheFirstMatchingRowAcrossChanges)
{
    MemoryRows rows;
    // ID 1 occurs twice and the last ID is null, so Locate must return the first match.
    rows.stored = {{1, QStringLiteral("a"), QVariant()}, {2, QStringLiteral("b"), QVariant()},
                   {1, QStringLiteral("c"), QVariant()}, {QVariant(), QStringLiteral("d"), QVariant()}};
    rows.Open();
    const auto foundAt = [&rows](const QVariant &id) {
        return rows.Locate({QStringLiteral("ID")}, {id}, false) ? rows.FieldText(QStringLiteral("NAZWA")) : QString();
    };
    EXPECT_EQ(foundAt(1), QStringLiteral("a"));
    EXPECT_EQ(foundAt(QStringLiteral("1")), QStringLiteral("a"));
    EXPECT_EQ(foundAt(1.0), QStringLiteral("a"));
    EXPECT_EQ(foundAt(QVariant()), QStringLiteral("d"));
    // The text "1" and the double 1.0 both match the integer 1. A null matches the null ID. " 1"
    // with a leading space matches nothing.
    EXPECT_EQ(foundAt(QStringLiteral(" 1")), QString());
    EXPECT_EQ(rows.Locate({QStringLiteral("ID"), QStringLiteral("NAZWA")}, {1, QStringLiteral("c")}, false), true);
    EXPECT_EQ(rows.RecNo(), 3);

    // An appended duplicate does not hide the first row; a new key is found.
    rows.Append();
    rows.SetFieldValue(QStringLiteral("ID"), 2);
    rows.SetFieldValue(QStringLiteral("NAZWA"), QStringLiteral("e"));
    rows.Post();
    rows.Append();
    rows.SetFieldValue(QStringLiteral("ID"), 7);
    rows.SetFieldValue(QStringLiteral("NAZWA"), QStringLiteral("f"));
    rows.Post();
    // The appended row with ID 2 sits fifth, behind "b".
    EXPECT_EQ(foundAt(2), QStringLiteral("b"));
    EXPECT_EQ(foundAt(7), QStringLiteral("f"));

    // A changed key moves the row; a rewrite of the same key does not.
    ASSERT_EQ(foundAt(2), QStringLiteral("b"));
    rows.Edit();
    rows.SetFieldValue(QStringLiteral("ID"), 9);
    rows.Post();
    // Once "b" moves to ID 9, the appended "e" is the first row with ID 2.
    EXPECT_EQ(foundAt(2), QStringLiteral("e"));
    EXPECT_EQ(foundAt(9), QStringLiteral("b"));
    rows.Edit();
    rows.SetFieldValue(QStringLiteral("ID"), 9);
    rows.SetFieldValue(QStringLiteral("NAZWA"), QStringLiteral("g"));
    rows.Post();
    EXPECT_EQ(foundAt(9), QStringLiteral("g"));

    ASSERT_EQ(foundAt(1), QStringLiteral("a"));
    rows.Delete();
    // With "a" deleted, "c" is the first ID 1, and the later row with ID 7 is still found.
    EXPECT_EQ(foundAt(1), QStringLiteral("c"));
    EXPECT_EQ(foundAt(7), QStringLiteral("f"));
}
