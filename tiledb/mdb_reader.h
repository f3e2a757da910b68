#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// Reads Access (.mdb) files through mdbtools' library: the user tables, their
// columns and their rows as Qt values. The library finds the rows; the values
// are decoded here from the row bytes, so that no locale or character-set
// setting of the machine changes them.
//
// Values: text and memo as QString, Yes/No as bool, whole numbers as int,
// currency and floating numbers as double, dates as QDateTime (the wall-clock
// time Access stores, in UTC so that no daylight-saving gap moves it), binary and OLE as QByteArray, NULL as a null QVariant.
// Replication ids and decimals, which tile databases do not use, read as
// null.
//
// The file is damaged input: every long value and the number of rows are
// bounded, and a row that the library cannot take apart is left out.
// Reading only; Access files are not written.
class MdbReader {
public:
    struct Column {
        QString name;
        int type = 0;  // the format's column type (mdbtools' MDB_* codes)
        int size = 0;  // bytes, 0 for memo and OLE
    };
    struct Limits {
        qint64 maxRows = 2'000'000;
        qint64 maxLongValueBytes = 16 * 1024 * 1024;
    };

    MdbReader();
    explicit MdbReader(const Limits &limits);
    ~MdbReader();
    MdbReader(const MdbReader &) = delete;
    MdbReader &operator=(const MdbReader &) = delete;

    // False when the file cannot be opened or has no readable catalog;
    // ErrorText says why. Opening again closes the earlier file.
    bool Open(const QString &path);
    void Close();
    bool IsOpen() const;
    QString ErrorText() const { return error_; }

    // Names of the user tables in catalog order; system tables too when asked.
    QStringList TableNames(bool systemTables = false) const;
    // Table names are matched without regard to letter case, as Access does.
    bool HasTable(const QString &table) const;
    // Nothing when the table is missing or its definition is unreadable.
    std::optional<QList<Column>> Columns(const QString &table);

    // The rows of a table in storage order, each with one value per asked
    // column in the asked order; a column that the table lacks reads as null
    // in every row. Column names are matched without regard to letter case.
    // Nothing (with ErrorText) when the table is missing or unreadable, or
    // holds more rows than the limit.
    std::optional<QList<QVariantList>> ReadRows(const QString &table, const QStringList &columns);
    // All columns, in the order Columns gives.
    std::optional<QList<QVariantList>> ReadRows(const QString &table);

private:
    struct State;
    std::unique_ptr<State> state_;
    Limits limits_;
    QString error_;
};
