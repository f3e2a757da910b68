#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The ini parser of the server's replies and of some local ini files. Its
// tokenizing rules are its own (a "[" opens a section only at a line start,
// the byte after "]" is skipped, and so on): the replies were written against
// exactly these rules, so they are kept as they are. Lookups ignore letter
// case; sections are walked in name order, not in the order of the text.
class TMyIniFile {
public:
    using SectionBody = QStringList;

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

    // The section index in its sorted order.
    int SectionCount() const { return int(index_.size()); }
    QString SectionName(int i) const { return index_[size_t(i)].name; }
    const SectionBody *SectionAt(int i) const { return index_[size_t(i)].body; }

private:
    struct IndexEntry {
        QString name;
        const SectionBody *body;
    };
    void Parse(const QByteArray &bytes, bool utf8Bodies);
    void CloseSection(const QString &name, const QByteArray &body, bool utf8Body);

    std::vector<std::unique_ptr<SectionBody>> sections_;
    std::vector<IndexEntry> index_;
};

// Delphi's StrToInt on a whole text: blanks in front, a sign and decimal
// digits, nothing after them, within 32 bits.
std::optional<int> TextToInt(const QString &text);
