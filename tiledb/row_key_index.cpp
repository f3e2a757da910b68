#include "tiledb/row_key_index.h"

#include <algorithm>
#include <charconv>
#include <functional>

void AppendRowKey(std::string &key, const QVariant &value)
{
    if (value.isNull()) {
        key += "\x01\x1f";
        return;
    }
    key += '\x02';
    const int type = value.metaType().id();
    if (type == QMetaType::Int || type == QMetaType::LongLong) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.toLongLong()).ptr;
        key.append(digits, end);
    } else {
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
    }
    key += '\x1f';
}

std::optional<QStringView> TKeyIndex::Find(std::string_view key) const
{
    if (slots_.empty())
        return std::nullopt;
    for (size_t slot = Hash(key) & mask_;; slot = (slot + 1) & mask_) {
        const quint32 entry = slots_[slot];
        if (entry == 0)
            return std::nullopt;
        if (KeyOf(entry - 1) == key) {
            if (!withValues_)
                return QStringView();
            const auto [start, length] = values_[entry - 1];
            return QStringView(texts_.data() + start, qsizetype(length));
        }
    }
}

void TKeyIndex::Add(std::string_view key, QStringView value, bool replace)
{
    if ((starts_.size() + 1) * 2 > slots_.size())
        Grow();
    size_t slot = Hash(key) & mask_;
    const auto place = [&] {
        const std::pair<quint32, quint32> at {quint32(texts_.size()), quint32(value.size())};
        texts_.append(reinterpret_cast<const char16_t *>(value.utf16()), size_t(value.size()));
        return at;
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
    const size_t end = entry + 1 < starts_.size() ? starts_[entry + 1] : arena_.size();
    return std::string_view(arena_).substr(starts_[entry], end - starts_[entry]);
}

void TKeyIndex::Grow()
{
    const size_t size = std::max<size_t>(64, slots_.size() * 2);
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (quint32 entry = 0; entry < starts_.size(); ++entry) {
        size_t slot = Hash(KeyOf(entry)) & mask_;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask_;
        slots_[slot] = entry + 1;
    }
}
