#pragma once

#include "tiledb/firebird_statement.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The order two tables can be merged in: where the primary key of both is
// the rule's keys (`keys`, in any letter case) in one order, and each key is
// a whole number on both sides (`wholeNumbers`, asked with a place in
// `keys`), the places in `keys` in the primary key's order; else nothing.
// Text keys order by their collation, and without a unique key the engine's
// order among rows of one key is not the order the update's rules count on
// (the first local row gives the compared value, a later remote row finds
// an earlier one).
std::optional<QList<int>> MergeOrder(const QStringList &keys, const QStringList &localKey, const QStringList &remoteKey,
                                     const std::function<bool(int)> &wholeNumbers);

// The local rows of a table whose key is whole numbers and unique (its
// primary key), read in the order of that key, for remote rows that come in
// the same order: each remote key finds its local row by walking forward, so
// no row but the current one is held, whatever the table's size. Whole
// numbers compare in our code as the engine orders them.
class TOrderedLocalRows {
public:
    // `rows` is a select already run whose first columns are the key in the
    // order it sorts by, and whose next column, if `compared`, the value the
    // rule compares; `remoteKey` are the remote rows' columns of that key in
    // the same order.
    TOrderedLocalRows(std::unique_ptr<TFirebirdStatement> rows, std::vector<int> remoteKey, bool compared,
                      const QString &table);

    // Passes by the local rows of keys below the remote row's; whether a
    // local row has its key. Nothing, and nothing passed by, for a remote
    // key that does not ascend: the walk cannot go on. Local keys that do
    // not ascend (a sort we cannot trust) fail the update rather than miss
    // a row.
    std::optional<bool> Seek(const TFirebirdStatement &remote);
    // The value the rule compares of the row Seek found.
    QVariant Compared() const;

private:
    void Next();
    // The whole numbers of a row's `columns` into `key`.
    void ReadKey(const TFirebirdStatement &row, const std::vector<int> &columns, std::vector<qint64> &key) const;

    std::unique_ptr<TFirebirdStatement> rows_;
    std::vector<int> remoteKey_;
    std::vector<int> localKey_; // 0, 1, ...
    bool compared_;
    QString table_;
    bool atRow_ = false;        // rows_ stands on a row not yet passed by
    std::vector<qint64> local_; // its key
    std::vector<qint64> asked_; // the remote key Seek was given last
    std::vector<qint64> read_;  // a key being read
};
