#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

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
// key, so sections and keys are found through hash tables, and the parsed
// text is kept as one string that the sections point into: lookups take
// constant time and memory stays a small multiple of the reply.
class TMyIniFile {
public:
    // The lines of one section, cut from the parsed text when asked for.
    class SectionBody {
    public:
        bool isEmpty() const { return begin_ == end_; }
        QStringList Lines() const;

    private:
        friend class TMyIniFile;
        QStringView Name() const;
        QStringView Text() const;

        const TMyIniFile *file_ = nullptr;
        // In the file's text: the name at [nameBegin_, begin_), the body at
        // [begin_, end_).
        qsizetype nameBegin_ = 0;
        qsizetype begin_ = 0;
        qsizetype end_ = 0;
    };

    TMyIniFile() = default;
    TMyIniFile(const TMyIniFile &) = delete;
    TMyIniFile &operator=(const TMyIniFile &) = delete;

    // Throws EFOpenError when the file cannot be opened; the content stays.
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
    int SectionCount() const { return int(sections_.size()); }
    QString SectionName(int i) const { return SectionAt(i)->Name().toString(); }
    const SectionBody *SectionAt(int i) const;

private:
    void Parse(const QByteArray &bytes, bool utf8Bodies);
    const std::vector<size_t> &SortedOrder() const;
    void IndexSections();
    void IndexKeys();
    size_t SectionSlot(QStringView name, size_t hash) const;
    size_t KeyHash(const SectionBody &body, QStringView key) const;
    size_t KeySlot(const SectionBody &body, QStringView key, size_t hash) const;
    std::optional<QString> FindValue(const SectionBody &body, const QString &key) const;

    // Names and bodies of the sections, one after the other, in text order.
    QString text_;
    // In text order; positions in this list are the section numbers.
    std::vector<SectionBody> sections_;
    // Section numbers sorted by name, made once per load when first asked
    // for; the lock lets threads that share a parsed reply walk it.
    mutable std::mutex sortLock_;
    mutable std::vector<size_t> sorted_;
    // Open addressing, linear probing: section numbers by name, and the
    // text positions of the keys by section and key.
    std::vector<quint64> sectionSlots_;
    std::vector<quint64> keySlots_;
};

// Delphi's StrToInt on a whole text: blanks in front, a sign and decimal
// digits, nothing after them, within 32 bits.
std::optional<int> TextToInt(const QString &text);
