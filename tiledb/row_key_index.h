#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

#include <string>
#include <string_view>
#include <vector>

// Adds a value to a row's key as AppendLocateKey does, in a form that makes
// no QString on the way and holds a short key without an allocation: every
// character below 0x80 as one byte, any other as 0xFF and its two UTF-16
// bytes, integers as their digits. Two keys are equal exactly when
// AppendLocateKey's texts of them are.
void AppendRowKey(std::string &key, const QVariant &value);
// The same for a whole number (an int or a qlonglong value).
void AppendRowKey(std::string &key, qint64 number);

// Each UTF-16 unit of the text on its own in one to three bytes, as UTF-8
// writes a character of its value (lossless, a lone surrogate too), appended
// to `to`; DecodeUnits gives the text back.
void EncodeUnits(QStringView text, std::string &to);
QString DecodeUnits(std::string_view bytes);

// Whether a text the index holds (`held`, as FindHeld gives it) is `text`,
// the letters a to z taken for A to Z where `foldAZ`; no QString is made.
bool SameHeldText(std::string_view held, QStringView text, bool foldAZ);

// Rows' keys, each with a text (the form of the value a rule compares), in
// flat arrays: the keys' bytes one after another, the texts likewise (each
// UTF-16 unit in one to three bytes), and an open-addressed table of their places; a table of a hundred
// thousand rows holds some 60 bytes a row. An index made without texts
// holds none at all.
class TKeyIndex {
public:
    explicit TKeyIndex(bool values) : withValues_(values) {}

    // The key's text (an empty one in an index without texts); nothing for a
    // key that is not there. Valid until the next Find or Add.
    std::optional<QStringView> Find(std::string_view key) const;
    // The same text as the index holds it, each UTF-16 unit in one to three
    // bytes (a unit below 0x80 as its one byte), without decoding it. Valid
    // until the next Add.
    std::optional<std::string_view> FindHeld(std::string_view key) const;
    // The first text of a key stays, unless `replace`.
    void Add(std::string_view key, QStringView value, bool replace = false);

private:
    static size_t Hash(std::string_view key);
    std::string_view KeyOf(quint32 entry) const;
    void Grow();

    bool withValues_;
    std::string arena_;
    std::vector<quint32> starts_;
    std::string texts_;
    std::vector<std::pair<quint32, quint32>> values_; // a text's place in texts_ and its length
    mutable QString found_; // the text Find gave last
    std::vector<quint32> slots_; // an entry's number + 1; 0 is a free slot
    size_t mask_ = 0;
};
