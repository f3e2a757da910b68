#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <vector>

// The tree of one registry root and its .reg text form. Values are kept as
// Windows keeps them, type code and raw bytes (strings as UTF-16LE with their
// terminator), so every value a file can express survives a rewrite.
namespace platform {

// Value type codes, as the .reg syntax names them in hex(N).
inline constexpr quint32 kRegNone = 0;
inline constexpr quint32 kRegSz = 1;
inline constexpr quint32 kRegExpandSz = 2;
inline constexpr quint32 kRegBinary = 3;
inline constexpr quint32 kRegDword = 4;

// The limits Windows sets. Holding the file to them also bounds recursion
// over the tree.
inline constexpr int kMaxKeyNameLength = 255;
inline constexpr int kMaxValueNameLength = 16383;
inline constexpr int kMaxKeyDepth = 512;

struct RegistryValue {
    quint32 type = kRegNone;
    QByteArray data;
    bool operator==(const RegistryValue &) const = default;
};

// Entries in the order first written, found without regard to letter case;
// an entry keeps the spelling it was first written with.
template <typename T>
class NamedList {
public:
    struct Entry {
        QString name;
        T item;
    };

    const T *Find(const QString &name) const
    {
        const auto it = index_.constFind(name.toCaseFolded());
        return it == index_.cend() ? nullptr : &entries_[*it].item;
    }
    T *Find(const QString &name)
    {
        return const_cast<T *>(static_cast<const NamedList *>(this)->Find(name));
    }

    T &FindOrAdd(const QString &name)
    {
        const QString folded = name.toCaseFolded();
        const auto it = index_.constFind(folded);
        if (it != index_.cend())
            return entries_[*it].item;
        index_.insert(folded, entries_.size());
        entries_.push_back(Entry{name, T{}});
        return entries_.back().item;
    }

    bool Remove(const QString &name)
    {
        const auto it = index_.find(name.toCaseFolded());
        if (it == index_.end())
            return false;
        const std::size_t position = *it;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t &other : index_) {
            if (other > position)
                --other;
        }
        return true;
    }

    const std::vector<Entry> &Entries() const { return entries_; }
    QStringList Names() const
    {
        QStringList names;
        for (const Entry &entry : entries_)
            names.append(entry.name);
        return names;
    }

private:
    std::vector<Entry> entries_;
    QHash<QString, std::size_t> index_;
};

struct RegistryKey {
    NamedList<RegistryValue> values;
    NamedList<std::unique_ptr<RegistryKey>> subkeys;

    // The key at that path below this one (empty path: this key), or null.
    RegistryKey *Find(const QStringList &path);
    // The same, creating missing keys on the way.
    RegistryKey &Create(const QStringList &path);
};

// REG_SZ data: UTF-16LE with a terminator. Read back up to the first NUL, as
// Windows programs see it.
QByteArray ToRegistryString(const QString &text);
QString FromRegistryString(const QByteArray &data);

// Names the file can hold: no line breaks or other control characters (a tab
// excepted), valid UTF-16, within the Windows lengths; key names also
// non-empty and without a backslash.
bool IsValidKeyName(const QString &name);
bool IsValidValueName(const QString &name);

// Reads the text of the file of the root `rootName` (e.g. "HKEY_CURRENT_USER")
// into `root`, which should be empty. On failure returns false with a reason
// "line N: ..." in `error`; `root` then holds whatever was read before.
bool ParseRegistryText(const QByteArray &text, const QString &rootName, RegistryKey *root,
                       QString *error);

QByteArray SerializeRegistry(const RegistryKey &root, const QString &rootName);

} // namespace platform
