/*
 * Merges local rows with remote rows in the ascending order of their whole-number primary key.
 * MergeOrder allows this only when both tables' primary keys name the rule's keys, each once and
 * in the same order, and every key is a whole number on both sides. TOrderedLocalRows reads a
 * local select sorted by that key one row at a time. Each Seek moves forward past smaller local
 * keys, comparing key vectors lexicographically.
 */
#include "tiledb/ordered_local_rows.h"

#include "tiledb/data_set.h"

#include <numeric>
#include <utility>

std::optional<QList<int>> MergeOrder(const QStringList &keys, const QStringList &localKey, const QStringList &remoteKey,
                                     const std::function<bool(int)> &wholeNumbers)
{
    // An empty key or a size mismatch gives nothing. For keys {A,B} and both primary keys {b,a},
    // the result is {1,0}.
    if (localKey.isEmpty() || localKey.size() != keys.size() || remoteKey.size() != keys.size())
        return std::nullopt;
    QList<int> order;
    for (qsizetype i = 0; i < localKey.size(); ++i) {
        int key = 0;
        while (key < keys.size() && keys[key].compare(localKey[i], Qt::CaseInsensitive) != 0)
            ++key;
        // order.contains rejects a key named twice in the primary key.
        if (key == keys.size() || order.contains(key) || localKey[i].compare(remoteKey[i], Qt::CaseInsensitive) != 0
            || !wholeNumbers(key))
            return std::nullopt;
        order << key;
    }
    return order;
}

TOrderedLocalRows::TOrderedLocalRows(std::unique_ptr<TFirebirdStatement> rows, std::vector<int> remoteKey, bool compared,
                                     const QString &table)
    : rows_(std::move(rows)), remoteKey_(std::move(remoteKey)), localKey_(remoteKey_.size()), compared_(compared),
      table_(table)
{
    // The select's first columns are the key, so for a key of two the local columns are {0,1}.
    std::iota(localKey_.begin(), localKey_.end(), 0);
    // Fetches the first local row before any Seek compares with it.
    Next();
}

std::optional<bool> TOrderedLocalRows::Seek(const TFirebirdStatement &remote)
{
    ReadKey(remote, remoteKey_, read_);
    // A remote key that is equal to or lower than the previous one returns nothing, so repeated
    // keys also end the merge.
    if (!asked_.empty() && !(asked_ < read_))
        return std::nullopt;
    std::swap(asked_, read_);
    while (atRow_ && local_ < asked_)
        Next();
    return atRow_ && local_ == asked_;
}

QVariant TOrderedLocalRows::Compared() const
{
    return compared_ ? rows_->Value(int(localKey_.size())) : QVariant();
}

void TOrderedLocalRows::Next()
{
    const bool hadRow = atRow_;
    atRow_ = rows_->Fetch();
    if (!atRow_)
        return;
    ReadKey(*rows_, localKey_, read_);
    // Equal local keys throw as well, because the key must rise strictly.
    if (hadRow && !(local_ < read_))
        throw EDatabaseError(QStringLiteral("Table %1: the local rows did not come in the order of their whole-number "
                                            "keys; the update is taken back")
                                 .arg(table_));
    std::swap(local_, read_);
}

void TOrderedLocalRows::ReadKey(const TFirebirdStatement &row, const std::vector<int> &columns,
                                std::vector<qint64> &key) const
{
    key.clear();
    for (const int column : columns) {
        // A primary key holds no null; a value that is none is no key we can order.
        const std::optional<qint64> number = row.WholeNumber(column);
        if (!number)
            throw EDatabaseError(QStringLiteral("Table %1: a key of its primary key is no whole number").arg(table_));
        key.push_back(*number);
    }
}
