#include "connection/my_ini_file.h"

#include "platform/ansi_codepage.h"
#include "platform/exceptions.h"

#include <QCollator>
#include <QFile>
#include <QHashFunctions>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A slot holds a position below 2^40 (a section number or a place in the
// text) and above it the top bits of the hash it went in with, so most
// probes settle without looking at the text.
constexpr int kPositionBits = 40;
constexpr quint64 kFree = ~quint64(0);

quint64 Slot(size_t hash, qsizetype position)
{
    return quint64(hash) >> kPositionBits << kPositionBits | quint64(position);
}

bool SameTag(quint64 slot, size_t hash)
{
    return (slot ^ quint64(hash)) >> kPositionBits == 0;
}

qsizetype Position(quint64 slot)
{
    return qsizetype(slot & ((quint64(1) << kPositionBits) - 1));
}

// The next line of `text` from `at` on; lines end at CR, LF or CR LF, and a
// final line break adds no empty line.
bool NextLine(QStringView text, qsizetype &at, QStringView &line)
{
    if (at >= text.size())
        return false;
    qsizetype end = at;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    line = text.sliced(at, end - at);
    at = end;
    if (at < text.size())
        at += text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
    return true;
}

// Hashes `text` folded unit by unit as QString::compare folds it without
// regard to case, so texts that compare equal hash equal. The seed is the
// process's own, so a reply cannot be made of colliding names.
size_t FoldedHash(QStringView text, size_t salt)
{
    QVarLengthArray<char16_t, 64> folded(text.size());
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            folded[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
        else if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous))
            folded[i] = QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(previous, unit)));
        else
            folded[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
        previous = unit;
    }
    return qHash(QStringView(folded.constData(), folded.size()), QHashSeed::globalSeed() ^ salt);
}

bool SameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Room for twice the entries, in a power of two.
std::vector<quint64> EmptySlots(size_t entries)
{
    return std::vector<quint64>(entries ? std::bit_ceil(entries * 2) : 0, kFree);
}

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

int FieldValue(const QString &text, int from, int length)
{
    return TextToInt(text.mid(from - 1, length)).value_or(0);
}

} // namespace

std::optional<int> TextToInt(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > qint64(INT32_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

QStringView TMyIniFile::SectionBody::Name() const
{
    return QStringView(file_->text_).sliced(nameBegin_, begin_ - nameBegin_);
}

QStringView TMyIniFile::SectionBody::Text() const
{
    return QStringView(file_->text_).sliced(begin_, end_ - begin_);
}

QStringList TMyIniFile::SectionBody::Lines() const
{
    QStringList lines;
    QStringView line;
    for (qsizetype at = 0; NextLine(Text(), at, line);)
        lines.append(line.toString());
    return lines;
}

void TMyIniFile::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    LoadFromStream(file);
}

void TMyIniFile::LoadFromStream(QIODevice &stream)
{
    stream.seek(0);
    Parse(stream.readAll(), false);
}

void TMyIniFile::LoadFromBytes(const QByteArray &bytes)
{
    Parse(bytes, false);
}

void TMyIniFile::LoadFromUtf8Stream(QIODevice &stream)
{
    stream.seek(0);
    Parse(stream.readAll(), true);
}

void TMyIniFile::LoadFromUtf8Bytes(const QByteArray &bytes)
{
    Parse(bytes, true);
}

// The ANSI text has one character per byte, so the sections are gathered in
// place, each moved down behind the one before: a section never needs more
// room than its own bytes, UTF-8 bodies included.
void TMyIniFile::Parse(const QByteArray &bytes, bool utf8Bodies)
{
    sections_.clear();
    {
        const std::lock_guard lock(sortLock_);
        sorted_.clear();
    }
    sectionSlots_.clear();
    keySlots_.clear();
    text_ = platform::FromAnsi(bytes);
    qsizetype gathered = 0;
    const auto moveDown = [&](qsizetype from, qsizetype length) {
        std::memmove(text_.data() + gathered, text_.constData() + from, size_t(length) * sizeof(QChar));
        gathered += length;
    };
    const auto close = [&](qsizetype nameBegin, qsizetype nameEnd, qsizetype bodyBegin, qsizetype bodyEnd) {
        if (nameBegin >= nameEnd || bodyBegin >= bodyEnd)
            return;
        SectionBody section;
        section.file_ = this;
        section.nameBegin_ = gathered;
        moveDown(nameBegin, nameEnd - nameBegin);
        section.begin_ = gathered;
        const QByteArrayView bodyBytes = QByteArrayView(bytes).sliced(bodyBegin, bodyEnd - bodyBegin);
        // ASCII reads the same in both encodings.
        if (utf8Bodies && !IsAscii(bodyBytes)) {
            const QString body = QString::fromUtf8(bodyBytes);
            std::memcpy(text_.data() + gathered, body.constData(), size_t(body.size()) * sizeof(QChar));
            gathered += body.size();
        } else {
            moveDown(bodyBegin, bodyEnd - bodyBegin);
        }
        section.end_ = gathered;
        sections_.push_back(section);
    };

    bool atLineStart = true;
    bool inName = false;
    qsizetype nameBegin = 0, nameEnd = 0, bodyBegin = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (atLineStart && !inName && b == '[') {
            close(nameBegin, nameEnd, bodyBegin, i);
            nameBegin = i + 1;
            inName = true;
        } else if (inName && b == ']') {
            nameEnd = i;
            inName = false;
            ++i; // the byte after "]" is skipped unseen
            bodyBegin = std::min(i + 1, bytes.size());
        } else {
            atLineStart = b == '\n' || (atLineStart && b == ' ');
        }
    }
    if (!inName)
        close(nameBegin, nameEnd, bodyBegin, bytes.size());
    text_.truncate(gathered);
    IndexSections();
    IndexKeys();
}

// In the order of the user's locale, letter case ignored; sections of equal
// names keep the order of the text.
const std::vector<size_t> &TMyIniFile::SortedOrder() const
{
    const std::lock_guard lock(sortLock_);
    if (sorted_.size() != sections_.size()) {
        sorted_.resize(sections_.size());
        for (size_t i = 0; i < sorted_.size(); ++i)
            sorted_[i] = i;
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(sorted_.begin(), sorted_.end(), [&](size_t a, size_t b) {
            return collator.compare(sections_[a].Name(), sections_[b].Name()) < 0;
        });
    }
    return sorted_;
}

const TMyIniFile::SectionBody *TMyIniFile::SectionAt(int i) const
{
    return &sections_[SortedOrder()[size_t(i)]];
}

// Of sections with equal names, the first in sorted order is the one found.
// Names equal without regard to case are equal to the collator too, and the
// sort keeps those in text order, so that is the first in the text.
void TMyIniFile::IndexSections()
{
    sectionSlots_ = EmptySlots(sections_.size());
    for (size_t i = 0; i < sections_.size(); ++i) {
        const size_t hash = FoldedHash(sections_[i].Name(), 0);
        quint64 &slot = sectionSlots_[SectionSlot(sections_[i].Name(), hash)];
        if (slot == kFree)
            slot = Slot(hash, qsizetype(i));
    }
}

size_t TMyIniFile::SectionSlot(QStringView name, size_t hash) const
{
    const size_t mask = sectionSlots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint64 entry = sectionSlots_[slot];
        if (entry == kFree || (SameTag(entry, hash) && SameText(sections_[size_t(Position(entry))].Name(), name)))
            return slot;
    }
}

// The name of a line is its text before the first "="; of lines with equal
// names, the first is the one found.
void TMyIniFile::IndexKeys()
{
    size_t keys = 0;
    QStringView line;
    for (const SectionBody &body : sections_) {
        for (qsizetype at = 0; NextLine(body.Text(), at, line);)
            keys += line.contains(u'=') ? 1 : 0;
    }
    keySlots_ = EmptySlots(keys);
    for (const SectionBody &body : sections_) {
        for (qsizetype at = 0; NextLine(body.Text(), at, line);) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0)
                continue;
            const size_t hash = KeyHash(body, line.first(equals));
            quint64 &slot = keySlots_[KeySlot(body, line.first(equals), hash)];
            if (slot == kFree)
                slot = Slot(hash, line.data() - text_.constData());
        }
    }
}

// A key slot holds where a name starts in the text: it belongs to the body
// when it lies inside it, and names the key when the key is followed by "=".
size_t TMyIniFile::KeyHash(const SectionBody &body, QStringView key) const
{
    return FoldedHash(key, size_t(&body - sections_.data()) + 1);
}

size_t TMyIniFile::KeySlot(const SectionBody &body, QStringView key, size_t hash) const
{
    const size_t mask = keySlots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint64 entry = keySlots_[slot];
        if (entry == kFree)
            return slot;
        const qsizetype at = Position(entry);
        if (SameTag(entry, hash) && at >= body.begin_ && at + key.size() < body.end_ && text_[at + key.size()] == u'='
            && SameText(QStringView(text_).sliced(at, key.size()), key))
            return slot;
    }
}

std::optional<QString> TMyIniFile::FindValue(const SectionBody &body, const QString &key) const
{
    // Names hold no "=", and no key at all leaves no slot to look in.
    if (key.contains(u'=') || keySlots_.empty())
        return QString();
    const quint64 entry = keySlots_[KeySlot(body, key, KeyHash(body, key))];
    if (entry == kFree)
        return QString();
    QStringView line;
    qsizetype next = Position(entry);
    NextLine(QStringView(text_).first(body.end_), next, line);
    return line.sliced(key.size() + 1).toString();
}

const TMyIniFile::SectionBody *TMyIniFile::GetSection(const QString &section) const
{
    if (sectionSlots_.empty())
        return nullptr;
    const quint64 found = sectionSlots_[SectionSlot(section, FoldedHash(section, 0))];
    return found == kFree ? nullptr : &sections_[size_t(Position(found))];
}

std::optional<QString> TMyIniFile::ReadValueFromSection(const SectionBody *body, const QString &key)
{
    if (!body)
        return std::nullopt;
    return body->file_->FindValue(*body, key);
}

std::optional<QString> TMyIniFile::ReadValue(const QString &section, const QString &key) const
{
    return ReadValueFromSection(GetSection(section), key);
}
QString TMyIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return ReadStringFromSection(GetSection(section), key, defaultValue);
}

// A value read from a text is always a text, so the default never serves.
QString TMyIniFile::ReadStringFromSection(const SectionBody *body, const QString &key, const QString &)
{
    return ReadValueFromSection(body, key).value_or(QString());
}

int TMyIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    return ReadIntegerFromSection(GetSection(section), key, defaultValue);
}

int TMyIniFile::ReadIntegerFromSection(const SectionBody *body, const QString &key, int defaultValue)
{
    const auto value = ReadValueFromSection(body, key);
    if (!value)
        return 0;
    return TextToInt(*value).value_or(defaultValue);
}

QDateTime TMyIniFile::ReadDateTime(const QString &section, const QString &key, const QDateTime &defaultValue) const
{
    return ReadDateTimeFromSection(GetSection(section), key, defaultValue);
}

QDateTime TMyIniFile::ReadDateTimeFromSection(const SectionBody *body, const QString &key, const QDateTime &defaultValue)
{
    const QString text = ReadValueFromSection(body, key).value_or(QString()).trimmed();
    const QDate date(FieldValue(text, 1, 4), FieldValue(text, 6, 2), FieldValue(text, 9, 2));
    const int hour = FieldValue(text, 12, 2), minute = FieldValue(text, 15, 2), second = FieldValue(text, 18, 2);
    if (!date.isValid() || date.year() < 1 || !QTime::isValid(hour, minute, second, 0))
        return defaultValue;
    return QDateTime(date, QTime(hour, minute, second));
}
