#pragma once

#include <QVariant>

#include <string>
#include <string_view>
#include <vector>

// Adds a value to a row's key as AppendLocateKey does, in a form that makes
// no QString on the way and holds a short key without an allocation: every
// character below 0x80 as one byte, any other as 0xFF and its two UTF-16
// bytes, integers as their digits. Two keys are equal exactly when
// AppendLocateKey's texts of them are.
void AppendRowKey(std::string &key, const QVariant &value);

// Rows' keys, each with a value (the one a rule compares), in flat arrays:
// the keys' bytes one after another and an open-addressed table of their
// places, about a third of the memory of a node per key. An index made
// without values holds none at all.
class TKeyIndex {
public:
    explicit TKeyIndex(bool values) : withValues_(values) {}

    // The key's value (a null one in an index without values); nullptr for
    // a key that is not there.
    const QVariant *Find(std::string_view key) const;
    // The first value of a key stays, unless `replace`.
    void Add(std::string_view key, const QVariant &value, bool replace = false);

private:
    static size_t Hash(std::string_view key);
    std::string_view KeyOf(quint32 entry) const;
    void Grow();

    bool withValues_;
    std::string arena_;
    std::vector<quint32> starts_;
    std::vector<QVariant> values_;
    std::vector<quint32> slots_; // an entry's number + 1; 0 is a free slot
    size_t mask_ = 0;
    const QVariant none_;
};
