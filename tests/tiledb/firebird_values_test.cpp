#include "tests/tiledb/firebird_test_support.h"

#include "tiledb/firebird_connection.h"
#include "tiledb/firebird_values.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using testsupport::CreateTileDatabase;
using testsupport::TileSchema;

namespace {

// A VARCHAR column of `sqllen` bytes as the server fills it: the length word
// it sends, then the bytes.
struct CraftedVarchar {
    std::vector<char> buffer;
    ISC_SHORT indicator = 0;
    XSQLVAR var{};

    CraftedVarchar(short sqllen, unsigned short lengthWord, short charset)
    {
        buffer.assign(size_t(sqllen) + 2, 'x');
        std::memcpy(buffer.data(), &lengthWord, 2);
        var.sqltype = SQL_VARYING | 1;
        var.sqllen = sqllen;
        var.sqlsubtype = charset;
        var.sqldata = buffer.data();
        var.sqlind = &indicator;
    }
};

} // namespace

// The length word the server sends is checked against the column's room:
// a word past it fails the value with a clear error instead of reading past
// the buffer.
TEST(FirebirdValues, AVarcharLongerThanItsColumnIsRefused)
{
    const struct {
        const char *name;
        short sqllen;
        unsigned short word;
        short charset; // 4 UTF8, 1 OCTETS
        const char *expected; // empty when refused
    } cases[] = {
        {"exactly the column", 5, 5, 4, "xxxxx"},
        {"shorter", 5, 2, 4, "xx"},
        {"empty", 5, 0, 4, ""},
        {"one past the column", 5, 6, 4, nullptr},
        {"far past the column", 5, 0xffff, 4, nullptr},
        {"octets past the column", 3, 40, 1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CraftedVarchar crafted(c.sqllen, c.word, c.charset);
        if (c.expected) {
            const QVariant value = firebird::DecodeValue(crafted.var, QStringLiteral("NAZWA"), false);
            EXPECT_EQ(value.toString(), QString::fromLatin1(c.expected));
            continue;
        }
        try {
            firebird::DecodeValue(crafted.var, QStringLiteral("NAZWA"), false);
            ADD_FAILURE() << "a length past the column was read";
        } catch (const EDatabaseError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("The server sent %1 bytes for the column NAZWA, which holds at most %2")
                                           .arg(c.word)
                                           .arg(c.sqllen));
        }
    }
}

TEST(FirebirdValues, InvalidDatesAndTimesAreRefusedNotMadeUp)
{
    EXPECT_THROW(firebird::EncodeDate(QDate()), EDatabaseError);
    EXPECT_THROW(firebird::EncodeDate(QDate(10000, 1, 1)), EDatabaseError);
    EXPECT_THROW(firebird::EncodeDate(QDate(-1, 12, 31)), EDatabaseError);
    EXPECT_THROW(firebird::EncodeTime(QTime()), EDatabaseError);
    EXPECT_EQ(firebird::EncodeDate(QDate(1858, 11, 17)), 0);
    EXPECT_EQ(firebird::EncodeDate(QDate(1, 1, 1)), -678575);
    EXPECT_EQ(firebird::EncodeTime(QTime(0, 0, 1, 5)), ISC_TIME(10050));
}

namespace {

class FirebirdValuesTest : public FirebirdTest {
protected:
    void SetUp() override
    {
        path_ = DatabasePath(QStringLiteral("values.fdb"));
        CreateTileDatabase(path_, TileSchema::Current,
                           QStringLiteral("COMMIT;\nCREATE TABLE T (ID INTEGER, TS TIMESTAMP, TM TIME, D DATE);\nCOMMIT;\n"
                                          "INSERT INTO T VALUES (1, '2024-02-01 10:11:12.1234', '23:59:59.9999', '2024-02-01');\n"));
        connection_.OpenPath(path_, TFirebirdSettings::Defaults(), QString());
    }

    // Row `id` as Firebird writes it.
    QString Row(int id)
    {
        const auto rows = connection_.Select(
            QStringLiteral("SELECT COALESCE(CAST(TS AS VARCHAR(30)), 'NULL') || ' ' || COALESCE(CAST(TM AS VARCHAR(20)), 'NULL') "
                           "|| ' ' || COALESCE(CAST(D AS VARCHAR(20)), 'NULL') AS V FROM T WHERE ID = ?"),
            {id});
        return rows->Fetch() ? rows->Value(0).toString() : QStringLiteral("<no row>");
    }

    QString path_;
    TFirebirdConnection connection_;
};

} // namespace

// Firebird keeps tenths of a millisecond; read exactly and written back, a
// time keeps them all.
TEST_F(FirebirdValuesTest, TimesReadExactlyAreWrittenToTheTenthOfAMillisecond)
{
    const auto rows = connection_.Select(QStringLiteral("SELECT TS, TM, D FROM T WHERE ID = 1"));
    ASSERT_TRUE(rows->Fetch());
    const QVariantList exact{rows->Value(0, TFirebirdStatement::TRead::Exact), rows->Value(1, TFirebirdStatement::TRead::Exact),
                             rows->Value(2, TFirebirdStatement::TRead::Exact)};
    EXPECT_EQ(exact[0].metaType(), QMetaType::fromType<TFirebirdTimestamp>());
    EXPECT_EQ(exact[1].metaType(), QMetaType::fromType<TFirebirdTime>());
    // Read as Qt's values, to the millisecond.
    EXPECT_EQ(rows->Value(0).toDateTime(), QDateTime(QDate(2024, 2, 1), QTime(10, 11, 12, 123), Qt::UTC));
    EXPECT_EQ(rows->Value(1).toTime(), QTime(23, 59, 59, 999));
    rows->CloseCursor();

    connection_.Execute(QStringLiteral("INSERT INTO T VALUES (2, ?, ?, ?)"), exact);
    EXPECT_EQ(Row(2), QStringLiteral("2024-02-01 10:11:12.1234 23:59:59.9999 2024-02-01"));
    // Exact values go into columns of another type as Firebird converts them.
    connection_.Execute(QStringLiteral("INSERT INTO T (ID, TS, TM) VALUES (3, ?, ?)"), {exact[0], exact[0]});
    EXPECT_EQ(Row(3), QStringLiteral("2024-02-01 10:11:12.1234 10:11:12.1234 NULL"));
}

// An invalid date or time is never written as some other day or as
// midnight: the statement is refused and nothing is written.
TEST_F(FirebirdValuesTest, InvalidDatesAndTimesAreNotWritten)
{
    const QString insert = QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?)");
    const QVariant day(QDate(2024, 2, 1));
    const QVariant time(QTime(1, 2, 3));
    const struct {
        const char *name;
        QVariantList values;
    } cases[] = {
        {"invalid date", {4, QVariant(), time, QVariant(QDate())}},
        {"invalid time", {5, QVariant(), QVariant(QTime()), day}},
        {"invalid timestamp", {6, QVariant(QDateTime()), time, day}},
        {"date past year 9999", {8, QVariant(), time, QVariant(QDate(12000, 1, 1))}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(connection_.Execute(insert, c.values), EDatabaseError);
    }
    // A null of a date's type is NULL.
    connection_.Execute(insert, {9, QVariant(QMetaType::fromType<QDateTime>()), QVariant(QMetaType::fromType<QTime>()),
                                 QVariant(QMetaType::fromType<QDate>())});
    connection_.Commit();
    const auto count = connection_.Select(QStringLiteral("SELECT COUNT(*) FROM T"));
    ASSERT_TRUE(count->Fetch());
    EXPECT_EQ(count->Value(0).toInt(), 2);
    EXPECT_EQ(Row(9), QStringLiteral("NULL NULL NULL"));
}

// A whole number comes from the row as it stands, whatever its width; a
// null, a scaled number and a text give nothing, and are read as values.
TEST_F(FirebirdValuesTest, WholeNumbersAreReadAsTheyStand)
{
    const auto rows = connection_.Select(
        QStringLiteral("SELECT CAST(-7 AS SMALLINT), CAST(2147483647 AS INTEGER), CAST(-9223372036854775808 AS BIGINT), "
                       "CAST(NULL AS INTEGER), CAST(1.50 AS NUMERIC(9,2)), CAST('12' AS VARCHAR(5)) FROM RDB$DATABASE"));
    ASSERT_TRUE(rows->Fetch());
    EXPECT_EQ(rows->WholeNumber(0), std::optional<qint64>(-7));
    EXPECT_EQ(rows->WholeNumber(1), std::optional<qint64>(2147483647));
    EXPECT_EQ(rows->WholeNumber(2), std::optional<qint64>(std::numeric_limits<qint64>::min()));
    for (int column : {3, 4, 5})
        EXPECT_FALSE(rows->WholeNumber(column).has_value()) << column;
}

// A statement that took one source's row as it was checks a row of another
// source, or other columns, anew: what no longer fits is refused, not
// written.
TEST_F(FirebirdValuesTest, ARowOfAnotherSourceIsCheckedBeforeItIsTaken)
{
    TFirebirdStatement &insert = connection_.Prepared(QStringLiteral("INSERT INTO T (ID, D) VALUES (?, ?)"));
    const auto source = [&](const char *sql) {
        auto rows = connection_.Select(QString::fromLatin1(sql));
        EXPECT_TRUE(rows->Fetch());
        return rows;
    };
    const auto fitting = source("SELECT CAST(ID + 10 AS INTEGER), D FROM T WHERE ID = 1");
    insert.ExecuteWithRowOf(*fitting, {0, 1});
    const auto other = source("SELECT CAST(ID + 20 AS INTEGER), TS FROM T WHERE ID = 1");
    EXPECT_THROW(insert.ExecuteWithRowOf(*other, {0, 1}), EDatabaseError);
    EXPECT_THROW(insert.ExecuteWithRowOf(*fitting, {1, 0}), EDatabaseError);
    const auto alike = source("SELECT CAST(ID + 30 AS INTEGER), D FROM T WHERE ID = 1");
    insert.ExecuteWithRowOf(*alike, {0, 1});
    connection_.Commit();
    EXPECT_EQ(Row(11), QStringLiteral("NULL NULL 2024-02-01"));
    EXPECT_EQ(Row(21), QStringLiteral("<no row>"));
    EXPECT_EQ(Row(31), QStringLiteral("NULL NULL 2024-02-01"));
}
