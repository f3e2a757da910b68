#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TFirebirdConnection;

// A blob of a row, by the id the row holds; read when asked for, in the
// transaction that read the row.
struct TFirebirdBlobId {
    quint32 high = 0;
    quint32 low = 0;
    // The connection's transaction the id was read in (see
    // TFirebirdConnection::TransactionSerial).
    quint64 transaction = 0;
};
Q_DECLARE_METATYPE(TFirebirdBlobId)

// A TIMESTAMP and a TIME as Firebird keeps them, to the tenth of a
// millisecond that QTime cannot hold: copied between bases unchanged.
struct TFirebirdTimestamp {
    qint32 day = 0;   // days since 17 November 1858
    quint32 time = 0; // tenths of a millisecond since midnight
};
Q_DECLARE_METATYPE(TFirebirdTimestamp)
struct TFirebirdTime {
    quint32 time = 0; // tenths of a millisecond since midnight
};
Q_DECLARE_METATYPE(TFirebirdTime)

// One statement prepared on a connection through Firebird's own client
// library, run again with new values as often as needed, and, for a select,
// walked forward-only through its cursor.
//
// Values read:
//   texts                 QString (a CHAR without its padding; OCTETS as
//                         QByteArray)
//   integers              int or qlonglong
//   fixed-point numbers   decimal text ("10.50"), so no digit goes through a
//                         double
//   floating point        double
//   TIMESTAMP             a wall-clock QDateTime in UTC; no daylight-saving
//                         rule of the local zone shifts or voids it
//                         (TFirebirdTimestamp when read exactly)
//   DATE, TIME            QDate, QTime (TFirebirdTime when read exactly)
//   blobs                 QByteArray (a text blob QString), or only the id
//                         when the caller asks for ids
//   BOOLEAN               bool
// Values written are converted by Firebird from what they are: a text goes
// as a text (so a price goes to a fixed-point column without a double on the
// way), a QDateTime as the wall-clock time it shows, a QByteArray to a blob
// column as a new blob, a TFirebirdTimestamp or TFirebirdTime as it is. A
// null QVariant writes NULL; an invalid date or time is refused, never
// written as some other day or as midnight.
//
// Failures raise EDatabaseError with Firebird's own text
// (EDatabaseLockConflict for a row another transaction holds), or ours for
// a value the server sends that does not fit its column.
class TFirebirdStatement {
public:
    struct TColumn {
        QString name;      // the alias, else the column's name
        bool blob = false; // a binary blob (text blobs read as texts)
        // A whole number (SMALLINT, INTEGER, BIGINT without a scale): equal
        // to a value only where it holds that very value.
        bool integer = false;
        // A DATE or a TIMESTAMP: each value is a day, or null.
        bool date = false;
    };

    // Prepares the SQL text in the connection's transaction; "?" marks the
    // values.
    TFirebirdStatement(TFirebirdConnection &connection, const QString &sql);
    ~TFirebirdStatement();
    TFirebirdStatement(const TFirebirdStatement &) = delete;
    TFirebirdStatement &operator=(const TFirebirdStatement &) = delete;

    const QList<TColumn> &Columns() const;
    int ParameterCount() const;

    // Runs the statement with the values, one per "?" in order; a select's
    // cursor is opened, an earlier one closed first.
    void Execute(const QVariantList &values = {});
    // Whether every parameter takes the source's column of its place in
    // `columns` as fetched: the same type, length, scale and character set,
    // and no blob (a blob's id means nothing in another base).
    bool TakesColumnsOf(const TFirebirdStatement &source, const std::vector<int> &columns) const;
    // Runs the statement with the source's current row: parameter i gets
    // the bytes of column columns[i] as they were fetched, with no
    // conversion on either side. Only where TakesColumnsOf holds.
    void ExecuteWithRowOf(const TFirebirdStatement &source, const std::vector<int> &columns);
    // The next row of the cursor; false past the last (or for a statement
    // without rows).
    bool Fetch();
    enum class TRead {
        Values,  // blobs read whole, times to the millisecond
        BlobIds, // a blob as its TFirebirdBlobId
        Exact,   // times as Firebird keeps them (TFirebirdTimestamp, TFirebirdTime)
    };
    // The current row's value.
    QVariant Value(int column, TRead read = TRead::Values) const;
    // The current row's value of a whole-number column (SMALLINT, INTEGER,
    // BIGINT without a scale) as it stands, without a QVariant on the way;
    // nothing for a null or a column of another type.
    std::optional<qint64> WholeNumber(int column) const;
    bool IsNull(int column) const;
    // Closes the cursor, keeping the statement prepared.
    void CloseCursor() noexcept;

private:
    struct TImpl;
    std::unique_ptr<TImpl> d_;
};
