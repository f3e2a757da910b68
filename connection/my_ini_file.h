#pragma once

#include "platform/large_table_allocator.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// The ini parser of the server's replies and of some local ini files. Its
// tokenizing rules are its own (a "[" opens a section only at a line start,
// the byte after "]" is skipped, and so on): the replies were written against
// exactly these rules, so they are kept as they are. Lookups ignore letter
// case; sections are walked in name order, not in the order of the text.
//
// A database list holds tens of thousands of sections and is read key by
// key. The reply's bytes are kept as they came; sections are found by name
// through a hash table (the sections beside the last ones found are tried
// first, as replies are read in their order), a key by one pass over its
// section's bytes (a large section gets a table of its keys when first
// asked), and names and values become text only when asked for. Memory stays
// within a small multiple of the reply; the names are sorted in the locale's
// order only for a walk.
class TMyIniFile {
public:
    // The lines of one section, cut from the reply when asked for.
    class SectionBody {
    public:
        bool isEmpty() const { return Bytes().isEmpty(); }
        QStringList Lines() const;
        // A body finds its file through the page it lies in: a copy anywhere
        // else would find none.
        SectionBody(const SectionBody &) = delete;
        SectionBody &operator=(const SectionBody &) = delete;

    private:
        friend class TMyIniFile;
        // Only the file's pages hold bodies: one made anywhere else would
        // have no page to find its file through.
        SectionBody() = default;
        // The file is found through the page the body lies in (see
        // SectionPage), so a body is two places in the reply: the name from
        // nameBegin_ to the first "]", the body from the second byte after
        // that "]" to end_.
        const TMyIniFile &File() const;
        QByteArrayView Name() const;
        QByteArrayView Bytes() const;

        quint32 nameBegin_ = 0;
        quint32 end_ = 0;
    };

    TMyIniFile() = default;
    TMyIniFile(const TMyIniFile &) = delete;
    TMyIniFile &operator=(const TMyIniFile &) = delete;

    // Throws EFOpenError when the file cannot be opened, is no regular file
    // or holds more than 1 MiB (not read then); the content stays.
    void LoadFromFile(const QString &path);
    // Every byte one character of the ANSI code page; from the stream's start.
    void LoadFromStream(QIODevice &stream);
    void LoadFromBytes(const QByteArray &bytes);
    // Section names in the ANSI code page, section bodies in UTF-8.
    void LoadFromUtf8Stream(QIODevice &stream);
    void LoadFromUtf8Bytes(const QByteArray &bytes);

    // Valid until the next load; null when there is no such section.
    const SectionBody *GetSection(const QString &section) const;
    std::optional<QString> ReadValue(const QString &section, const QString &key) const;
    static std::optional<QString> ReadValueFromSection(const SectionBody *body, const QString &key);
    // Keys read together, each looked at once when the set is made.
    class KeySet {
    public:
        explicit KeySet(const QStringList &keys);
        size_t size() const { return keys_.size(); }

    private:
        friend class TMyIniFile;
        struct Key {
            QString text;
            bool ascii = true;
            bool possible = true; // names hold no "=", so a key with one is never found
        };
        static Key Of(const QString &text);
        std::vector<Key> keys_;
        // The ASCII keys by length, so that a line's name is held only
        // against keys of its own length: their numbers in `byLength_`
        // from lengthStart_[n] to lengthStart_[n + 1]. Every other key
        // (longer, or not ASCII) is in `others_`, held against every name.
        static constexpr size_t kLengths = 64;
        std::vector<quint32> byLength_;
        std::array<quint32, kLengths + 1> lengthStart_ {};
        std::vector<quint32> others_;
    };
    // The values of the set's keys in one section, `values[i]` as
    // ReadValueFromSection gives the value of the i-th key, in one pass over
    // a small section's lines: a package of a database list is read twenty
    // keys at once, most of them absent.
    static void ReadValuesFromSection(const SectionBody *body, const KeySet &keys, std::optional<QString> *values);
    // A value as ReadIntegerFromSection reads it: 0 for a missing section,
    // the default for a missing key or no number.
    static int IntegerOf(const std::optional<QString> &value, int defaultValue);

    // A missing section or key gives the empty text, not the default.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // A missing section gives 0; a missing key or no number gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // "yyyy-mm-dd hh:nn:ss" at fixed positions; the default when that fails.
    QDateTime ReadDateTime(const QString &section, const QString &key, const QDateTime &defaultValue) const;
    static QDateTime ReadDateTimeFromSection(const SectionBody *body, const QString &key, const QDateTime &defaultValue);
    // The same rules on a section body; a null body reads as a missing section.
    static QString ReadStringFromSection(const SectionBody *body, const QString &key, const QString &defaultValue);
    static int ReadIntegerFromSection(const SectionBody *body, const QString &key, int defaultValue);

    // The section index in its sorted order. Sorting tens of thousands of
    // names by the locale costs more than parsing them, and lookups by name
    // do not need it, so the order is made on the first walk.
    int SectionCount() const { return int(sectionCount_); }
    QString SectionName(int i) const;
    const SectionBody *SectionAt(int i) const;

private:
    // The sections lie in pages of 4 KiB, each beginning with its file and
    // the number of its first section: a body finds its file by the page it
    // lies in and needs no pointer of its own, which halves the list of a
    // reply of tens of thousands of sections.
    static constexpr size_t kPageBytes = 4096;
    struct PageHead {
        const TMyIniFile *file;
        quint32 first;
    };
    static constexpr size_t kPerPage = (kPageBytes - sizeof(PageHead)) / sizeof(SectionBody);
    struct alignas(kPageBytes) SectionPage {
        PageHead head;
        SectionBody bodies[kPerPage];
    };
    static_assert(sizeof(SectionPage) == kPageBytes);
    static const SectionPage &PageOf(const SectionBody &body)
    {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&body);
        return *reinterpret_cast<const SectionPage *>(at & ~std::uintptr_t(kPageBytes - 1));
    }
    static quint32 NumberOf(const SectionBody &body)
    {
        const SectionPage &page = PageOf(body);
        return page.head.first + quint32(&body - page.bodies);
    }
    const SectionBody &Section(quint32 number) const { return pages_[number / kPerPage].bodies[number % kPerPage]; }

    void Parse(const QByteArray &bytes, bool utf8Bodies);
    const std::vector<quint32> &SortedOrder() const;
    void IndexSections();
    size_t HomeSlot(quint64 hash, size_t slots) const;
    void InsertSection(quint32 number, quint64 hash);
    void InsertSmallSection(quint32 number, quint64 hash);
    bool SameNames(quint32 a, quint32 b) const;
    bool IsNamed(const SectionBody &body, QStringView name) const;
    // Notes the section as the last found and gives it.
    const SectionBody *Found(quint32 number, const SectionBody &body) const;
    // Bodies' text in the loader's encoding; `startsBody` for a piece at a
    // body's start.
    QString Decode(QByteArrayView bytes, bool startsBody = false) const;
    // `set`, when given, holds `keys`; without it every key is held
    // against every line.
    void FindValues(const SectionBody &body, const KeySet::Key *keys, size_t count, const KeySet *set,
                    std::optional<QString> *values) const;
    std::optional<QString> FindInLargeBody(const SectionBody &body, QByteArrayView text, const QString &key) const;
    const std::vector<quint64> &KeyTable(const SectionBody &body) const;

    // The reply as it came; the sections point into it.
    QByteArray bytes_;
    // This load's number, which no other load of any file has.
    quint64 load_ = 0;
    bool utf8Bodies_ = false;
    // In text order; positions in this list are the section numbers.
    std::vector<SectionPage, platform::LargeTableAllocator<SectionPage>> pages_;
    size_t sectionCount_ = 0;
    // Section numbers by name: open addressing, linear probing, each slot
    // the number and above it the top half of the name's hash. A reply of
    // fewer than 65,535 sections has slots of half the size instead, the
    // number in the low 16 bits and 16 other bits of the hash above it
    // (0xffff there, all bits set, marks a free slot).
    std::vector<quint64, platform::LargeTableAllocator<quint64>> sectionSlots_;
    std::vector<quint32> smallSlots_;
    // Sections whose name an earlier section has already.
    std::vector<bool> repeated_;
    // The last two sections found by name, the latest first.
    static constexpr quint32 kNoSection = UINT32_MAX;
    mutable std::array<std::atomic<quint32>, 2> recent_ {kNoSection, kNoSection};
    // Made when first asked for; the lock lets threads that share a parsed
    // reply walk it and look in its large sections.
    mutable std::mutex lazyLock_;
    // Section numbers sorted by name.
    mutable std::vector<quint32> sorted_;
    // The keys of large sections by section number: the hash of each name
    // above its place in the reply, sorted.
    mutable std::map<quint32, std::vector<quint64>> keyTables_;
};

inline const TMyIniFile &TMyIniFile::SectionBody::File() const
{
    return *PageOf(*this).head.file;
}

// Delphi's StrToInt on a whole text: blanks in front, a sign and decimal
// digits, nothing after them, within 32 bits.
std::optional<int> TextToInt(const QString &text);
