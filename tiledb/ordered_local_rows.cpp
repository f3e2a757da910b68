#include "tiledb/ordered_local_rows.h"

#include "tiledb/data_set.h"

#include <utility>

TOrderedLocalRows::TOrderedLocalRows(std::unique_ptr<TFirebirdStatement> rows, int keyCount, bool compared,
                                     const QString &table)
    : rows_(std::move(rows)), keyCount_(keyCount), compared_(compared), table_(table)
{
    local_.reserve(size_t(keyCount));
    Next();
}

bool TOrderedLocalRows::Seek(const std::vector<qint64> &key)
{
    if (!asked_.empty() && !(asked_ < key))
        OutOfOrder("remote");
    asked_ = key;
    while (atRow_ && local_ < key)
        Next();
    return atRow_ && local_ == key;
}

QVariant TOrderedLocalRows::Compared() const
{
    return compared_ ? rows_->Value(keyCount_) : QVariant();
}

void TOrderedLocalRows::Next()
{
    const bool hadRow = atRow_;
    atRow_ = rows_->Fetch();
    if (!atRow_)
        return;
    bool ascends = !hadRow;
    for (int i = 0; i < keyCount_; ++i) {
        const std::optional<qint64> number = rows_->WholeNumber(i);
        // A primary key holds no null; a value that is none is no key we can order.
        if (!number)
            OutOfOrder("local");
        if (!hadRow) {
            local_.push_back(*number);
        } else if (!ascends) {
            // The first column that differs from the row before decides.
            if (*number < local_[size_t(i)])
                OutOfOrder("local");
            ascends = *number > local_[size_t(i)];
        }
        if (hadRow)
            local_[size_t(i)] = *number;
    }
    if (!ascends)
        OutOfOrder("local");
}

void TOrderedLocalRows::OutOfOrder(const char *side) const
{
    throw EDatabaseError(QStringLiteral("Table %1: the %2 rows did not come in the order of their whole-number keys; "
                                        "the update is taken back")
                             .arg(table_, QLatin1String(side)));
}
