#pragma once

#include "tiledb/firebird_statement.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The local rows of a table whose key is whole numbers and unique (its
// primary key), read in the order of that key, for remote rows read in the
// same order: each remote key finds its local row by walking forward, so no
// row but the current one is held, whatever the table's size. Whole numbers
// compare in our code as the engine orders them.
class TOrderedLocalRows {
public:
    // `rows` is a select already run whose first `keyCount` columns are the
    // key in the order it sorts by, and whose next column, if `compared`,
    // the value the rule compares.
    TOrderedLocalRows(std::unique_ptr<TFirebirdStatement> rows, int keyCount, bool compared, const QString &table);

    // Passes by the local rows of smaller keys; whether a local row has this
    // key. The keys asked must ascend, as the local ones do: a key that does
    // not (a sort we cannot trust) fails the update rather than miss a row.
    bool Seek(const std::vector<qint64> &key);
    // The value the rule compares of the row Seek found.
    QVariant Compared() const;

private:
    void Next();
    [[noreturn]] void OutOfOrder(const char *side) const;

    std::unique_ptr<TFirebirdStatement> rows_;
    int keyCount_;
    bool compared_;
    QString table_;
    bool atRow_ = false;        // rows_ stands on a row not yet passed by
    std::vector<qint64> local_; // its key
    std::vector<qint64> asked_; // the key Seek was given last
};
