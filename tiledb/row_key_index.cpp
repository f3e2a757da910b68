/*
 * Builds the byte keys that match rows and stores keys with their texts in a compact hash table.
 * AppendRowKey writes each value as bytes ending in a 0x1f byte; EncodeUnits and DecodeUnits pack
 * texts one UTF-16 unit at a time, and SameHeldText compares a packed text without decoding it.
 * TKeyIndex keeps keys end to end in arena_ with their starts in starts_, packed texts in texts_,
 * and a power-of-two slots_ table probed linearly, which Add grows before it can fill more than
 * half.
 */
#include "tiledb/row_key_index.h"

#include <algorithm>
#include <charconv>
#include <functional>

void AppendRowKey(std::string &key, const QVariant &value)
{
    if (value.isNull()) {
        // A null writes its own marker, apart from the 0x02 that opens every other value, so a
        // null never matches an empty text.
        key += "\x01\x1f";
        return;
    }
    const int type = value.metaType().id();
    if (type == QMetaType::Int) {
        // An int takes the qint64 path, so 5 as an int and as a qlonglong give the same digits.
        AppendRowKey(key, qint64(*static_cast<const int *>(value.constData())));
    } else if (type == QMetaType::LongLong) {
        AppendRowKey(key, *static_cast<const qlonglong *>(value.constData()));
    } else {
        key += '\x02';
        for (const QChar c : value.toString()) {
            const char16_t u = c.unicode();
            if (u < 0x80) {
                key += char(u);
            } else {
                key += '\xff';
                key += char(u >> 8);
                key += char(u & 0xff);
            }
        }
        key += '\x1f';
    }
}

void AppendRowKey(std::string &key, qint64 number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    key += '\x02';
    key.append(digits, end);
    key += '\x1f';
}

// Each UTF-16 unit on its own in one to three bytes, as UTF-8 writes a
// character of its value: lossless for any units, a lone surrogate too, and
// two bytes for a Polish letter where UTF-16 takes two as well but ASCII one.
void EncodeUnits(QStringView text, std::string &to)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            to += char(u);
        } else if (u < 0x800) {
            to += char(0xc0 | (u >> 6));
            to += char(0x80 | (u & 0x3f));
        } else {
            to += char(0xe0 | (u >> 12));
            to += char(0x80 | ((u >> 6) & 0x3f));
            to += char(0x80 | (u & 0x3f));
        }
    }
}

namespace {

// The UTF-16 unit that starts at `i`; `i` moves past it.
char16_t NextUnit(std::string_view bytes, size_t &i)
{
    const auto byte = [&](size_t at) { return char16_t(static_cast<unsigned char>(bytes[at])); };
    const char16_t lead = byte(i);
    if (lead < 0x80) {
        i += 1;
        return lead;
    }
    // The bytes must be EncodeUnits' output: a lead below 0xe0 starts a two-byte unit, any higher
    // lead a three-byte one.
    if (lead < 0xe0) {
        i += 2;
        return char16_t(((lead & 0x1f) << 6) | (byte(i - 1) & 0x3f));
    }
    i += 3;
    return char16_t(((lead & 0x0f) << 12) | ((byte(i - 2) & 0x3f) << 6) | (byte(i - 1) & 0x3f));
}

} // namespace

QString DecodeUnits(std::string_view bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (size_t i = 0; i < bytes.size();)
        text += QChar(NextUnit(bytes, i));
    return text;
}

namespace {

char16_t FoldedAZ(char16_t unit)
{
    return unit >= u'a' && unit <= u'z' ? char16_t(unit - u'a' + u'A') : unit;
}

} // namespace

bool SameHeldText(std::string_view held, QStringView text, bool foldAZ)
{
    size_t i = 0;
    for (const QChar c : text) {
        // The held text ran out first, so it is shorter than text.
        if (i >= held.size())
            return false;
        const char16_t unit = NextUnit(held, i);
        if (foldAZ ? FoldedAZ(unit) != FoldedAZ(c.unicode()) : unit != c.unicode())
            return false;
    }
    // Equal only when both end together; a held text with units left is longer.
    return i == held.size();
}

std::optional<std::string_view> TKeyIndex::FindHeld(std::string_view key) const
{
    if (slots_.empty())
        return std::nullopt;
    // Probing stops at the first free slot; Add keeps at least half the slots free, so one is
    // always reached.
    for (size_t slot = Hash(key) & mask_;; slot = (slot + 1) & mask_) {
        const quint32 entry = slots_[slot];
        if (entry == 0)
            return std::nullopt;
        if (KeyOf(entry - 1) == key) {
            // An index without texts answers a present key with an empty view.
            if (!withValues_)
                return std::string_view();
            const auto [start, length] = values_[entry - 1];
            return std::string_view(texts_).substr(start, length);
        }
    }
}

std::optional<QStringView> TKeyIndex::Find(std::string_view key) const
{
    const std::optional<std::string_view> held = FindHeld(key);
    if (!held)
        return std::nullopt;
    // The decoded text lives in found_, which the next Find overwrites.
    found_ = DecodeUnits(*held);
    return QStringView(found_);
}

void TKeyIndex::Add(std::string_view key, QStringView value, bool replace)
{
    // Grows when one more entry would fill more than half the slots, and an empty table grows to
    // 64 at the first Add; with 64 slots the 33rd entry first doubles them to 128.
    if ((starts_.size() + 1) * 2 > slots_.size())
        Grow();
    size_t slot = Hash(key) & mask_;
    const auto place = [&] {
        const size_t start = texts_.size();
        EncodeUnits(value, texts_);
        return std::pair<quint32, quint32> {quint32(start), quint32(texts_.size() - start)};
    };
    for (; slots_[slot] != 0; slot = (slot + 1) & mask_) {
        const quint32 entry = slots_[slot] - 1;
        if (KeyOf(entry) == key) {
            // The earlier text's room is not used again: replacing is rare
            // (a remote table without the rule's key as its primary key).
            if (replace && withValues_)
                values_[entry] = place();
            return;
        }
    }
    starts_.push_back(quint32(arena_.size()));
    arena_.append(key);
    if (withValues_)
        values_.push_back(place());
    slots_[slot] = quint32(starts_.size());
}

size_t TKeyIndex::Hash(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

std::string_view TKeyIndex::KeyOf(quint32 entry) const
{
    // A key runs to the next key's start, or to the arena's end for the last one.
    const size_t end = entry + 1 < starts_.size() ? starts_[entry + 1] : arena_.size();
    return std::string_view(arena_).substr(starts_[entry], end - starts_[entry]);
}

void TKeyIndex::Grow()
{
    const size_t size = std::max<size_t>(64, slots_.size() * 2);
    // Slots depend on the mask, so every entry is placed again; keys and texts stay where they
    // are.
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (quint32 entry = 0; entry < starts_.size(); ++entry) {
        size_t slot = Hash(KeyOf(entry)) & mask_;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask_;
        slots_[slot] = entry + 1;
    }
}
