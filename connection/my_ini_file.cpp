#include "connection/my_ini_file.h"

#include "environment/own_texts.h"
#include "platform/ansi_codepage.h"
#include "platform/exceptions.h"
#include "platform/regular_file.h"

#include <QCollator>
#include <QHashFunctions>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kFree = ~quint64(0);
// A small table's numbers take 16 bits, of which all set is none.
constexpr quint32 kSmallSections = 0xffff;
constexpr quint32 kFreeSmall = ~quint32(0);
// Every load of any file takes the next number.
std::atomic<quint64> loadsSoFar {0};
// Bodies up to this size are scanned line by line for a key; a larger one
// gets a table of its keys, so reading every key of a long list stays linear.
constexpr qsizetype kScannedBody = 2048;

// The next line of `text` from `at` on; lines end at CR, LF or CR LF, and a
// final line break adds no empty line.
template <typename View>
bool NextLine(View text, qsizetype &at, View &line)
{
    if (at >= text.size())
        return false;
    qsizetype end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    line = text.sliced(at, end - at);
    at = end;
    if (at < text.size())
        at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return true;
}

char16_t FoldedUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
    return char16_t(QChar::toCaseFolded(char32_t(unit)));
}

// Each byte of the ANSI code page as one character, folded.
const std::array<char16_t, 256> &AnsiFolded()
{
    static const std::array<char16_t, 256> table = [] {
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString text = platform::FromAnsi(all);
        std::array<char16_t, 256> folded{};
        for (int i = 0; i < 256; ++i)
            folded[size_t(i)] = FoldedUnit(text[i].unicode());
        return folded;
    }();
    return table;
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
        if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous))
            folded[i] = QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(previous, unit)));
        else
            folded[i] = FoldedUnit(unit);
        previous = unit;
    }
    return qHash(QStringView(folded.constData(), folded.size()), QHashSeed::globalSeed() ^ salt);
}

// The same for bytes of the ANSI code page, without making a text of them.
size_t AnsiFoldedHash(QByteArrayView bytes, size_t salt)
{
    const std::array<char16_t, 256> &table = AnsiFolded();
    QVarLengthArray<char16_t, 64> folded(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        folded[i] = table[uint8_t(bytes[i])];
    return qHash(QStringView(folded.constData(), folded.size()), QHashSeed::globalSeed() ^ salt);
}

// Equal without regard to case, the bytes one ANSI character each.
bool SameAnsi(QByteArrayView bytes, QStringView text)
{
    if (bytes.size() != text.size())
        return false;
    const std::array<char16_t, 256> &table = AnsiFolded();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (table[uint8_t(bytes[i])] != FoldedUnit(text[i].unicode()))
            return false;
    }
    return true;
}

bool SameAnsiBytes(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    const std::array<char16_t, 256> &table = AnsiFolded();
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (table[uint8_t(a[i])] != table[uint8_t(b[i])])
            return false;
    }
    return true;
}

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// A body decoded whole loses a byte-order mark at its start only, so a
// piece of it read alone keeps one unless it starts the body.
QString FromUtf8(QByteArrayView bytes, bool startsBody)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    if (startsBody)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

int FieldValue(const QString &text, int from, int length)
{
    return TextToInt(text.mid(from - 1, length)).value_or(0);
}

// The sections as the tokenizing rules find them, each given to `found` by
// where its name begins and its body ends; a section without a name or a
// body is none. Outside a name, a line that has begun with another byte than
// a blank opens nothing until its end, so the scan jumps to the next line.
template <typename Found>
void ScanSections(const char *data, qsizetype size, Found &&found)
{
    bool atLineStart = true;
    qsizetype nameBegin = 0, nameEnd = 0, bodyBegin = 0;
    const auto close = [&](qsizetype bodyEnd) {
        if (nameBegin < nameEnd && bodyBegin < bodyEnd)
            found(nameBegin, bodyEnd);
    };
    qsizetype i = 0;
    while (i < size) {
        if (!atLineStart) {
            const void *lineFeed = std::memchr(data + i, '\n', size_t(size - i));
            if (!lineFeed)
                break;
            i = static_cast<const char *>(lineFeed) - data + 1;
            atLineStart = true;
            continue;
        }
        if (data[i] != '[') {
            atLineStart = data[i] == '\n' || data[i] == ' ';
            ++i;
            continue;
        }
        close(i);
        nameBegin = i + 1;
        // The name runs to the first "]", across lines too; the byte after
        // the "]" is skipped unseen.
        qsizetype at = nameBegin;
        for (; at < size && data[at] != ']'; ++at)
            atLineStart = data[at] == '\n' || (atLineStart && data[at] == ' ');
        if (at >= size)
            return;
        nameEnd = at;
        bodyBegin = std::min(at + 2, size);
        i = at + 2;
    }
    close(size);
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

QByteArrayView TMyIniFile::SectionBody::Name() const
{
    const QByteArrayView reply = QByteArrayView(File().bytes_).first(end_);
    const qsizetype close = reply.indexOf(']', nameBegin_);
    return reply.sliced(nameBegin_, close - nameBegin_);
}

QByteArrayView TMyIniFile::SectionBody::Bytes() const
{
    const QByteArrayView name = Name();
    const qsizetype begin = std::min<qsizetype>(nameBegin_ + name.size() + 2, end_);
    return QByteArrayView(File().bytes_).sliced(begin, end_ - begin);
}

QStringList TMyIniFile::SectionBody::Lines() const
{
    const QString text = File().Decode(Bytes(), true);
    QStringList lines;
    QStringView line;
    for (qsizetype at = 0; NextLine(QStringView(text), at, line);)
        lines.append(line.toString());
    return lines;
}

// The local ini files read this way are small; one past this is refused
// unread rather than read whole.
constexpr qint64 kMaxLocalIniBytes = 1024 * 1024;

void TMyIniFile::LoadFromFile(const QString &path)
{
    const platform::RegularFile file = platform::ReadRegularFile(path, kMaxLocalIniBytes);
    if (file.status != platform::FileRead::Read || !file.whole)
        throw EFOpenError(EnglishText(EOwnText::CannotOpenFile).arg(path, file.problem));
    Parse(file.bytes, false);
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

QString TMyIniFile::Decode(QByteArrayView bytes, bool startsBody) const
{
    if (utf8Bodies_)
        return FromUtf8(bytes, startsBody);
    return IsAscii(bytes) ? QString::fromLatin1(bytes) : platform::FromAnsi(bytes.toByteArray());
}

// The sections are counted first, so their list takes no more room than it
// needs. Places in the reply are 32-bit: a reply is capped far below 4 GiB,
// and a larger file is read as far as that.
void TMyIniFile::Parse(const QByteArray &bytes, bool utf8Bodies)
{
    {
        const std::lock_guard lock(lazyLock_);
        sorted_.clear();
        keyTables_.clear();
    }
    pages_.clear();
    sectionCount_ = 0;
    sectionSlots_.clear();
    smallSlots_.clear();
    load_ = ++loadsSoFar;
    bytes_ = bytes;
    utf8Bodies_ = utf8Bodies;
    const qsizetype size = std::min<qsizetype>(bytes_.size(), qsizetype(UINT32_MAX));
    size_t count = 0;
    ScanSections(bytes_.constData(), size, [&](qsizetype, qsizetype) { ++count; });
    // Made anew, not resized: a page cannot be moved, its bodies with it.
    pages_ = decltype(pages_)((count + kPerPage - 1) / kPerPage);
    for (size_t page = 0; page < pages_.size(); ++page)
        pages_[page].head = {this, quint32(page * kPerPage)};
    ScanSections(bytes_.constData(), size, [&](qsizetype nameBegin, qsizetype end) {
        SectionBody &section = pages_[sectionCount_ / kPerPage].bodies[sectionCount_ % kPerPage];
        section.nameBegin_ = quint32(nameBegin);
        section.end_ = quint32(end);
        ++sectionCount_;
    });
    IndexSections();
}

QString TMyIniFile::SectionName(int i) const
{
    return platform::FromAnsi(SectionAt(i)->Name().toByteArray());
}

// In the order of the user's locale, letter case ignored; sections of equal
// names keep the order of the text.
const std::vector<quint32> &TMyIniFile::SortedOrder() const
{
    const std::lock_guard lock(lazyLock_);
    if (sorted_.size() != sectionCount_) {
        QStringList names;
        names.reserve(qsizetype(sectionCount_));
        for (quint32 number = 0; number < sectionCount_; ++number)
            names.append(platform::FromAnsi(Section(number).Name().toByteArray()));
        sorted_.resize(sectionCount_);
        for (size_t i = 0; i < sorted_.size(); ++i)
            sorted_[i] = quint32(i);
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(sorted_.begin(), sorted_.end(),
                         [&](quint32 a, quint32 b) { return collator.compare(names[a], names[b]) < 0; });
    }
    return sorted_;
}

const TMyIniFile::SectionBody *TMyIniFile::SectionAt(int i) const
{
    return &Section(SortedOrder()[size_t(i)]);
}

// Of sections with equal names, the first in sorted order is the one found.
// Names equal without regard to case are equal to the collator too, and the
// sort keeps those in text order, so that is the first in the text; the
// others are marked as repeated. The table is filled to four fifths: a slot
// costs as much as a tenth of a section's smallest text, and a small reply's
// slot, of half the size, a twentieth. A large reply's
// table is far larger than the processor's caches, and names go into it at
// random places: so the sections go in by runs, each run's entries first
// put in the order of the table's regions their home slots lie in (equal
// names, of one home, stay in text order), so that filling the table
// sweeps it from front to back once per run instead of waiting on memory
// at every name.
void TMyIniFile::IndexSections()
{
    recent_[0].store(kNoSection, std::memory_order_relaxed);
    recent_[1].store(kNoSection, std::memory_order_relaxed);
    repeated_.assign(sectionCount_, false);
    if (sectionCount_ == 0)
        return;
    const size_t slots = sectionCount_ + sectionCount_ / 4 + 1;
    // A small table stays in the processor's caches: its names go in in
    // text order.
    if (sectionCount_ < kSmallSections) {
        smallSlots_.assign(slots, kFreeSmall);
        for (quint32 number = 0; number < sectionCount_; ++number)
            InsertSmallSection(number, AnsiFoldedHash(Section(number).Name(), 0));
        return;
    }
    sectionSlots_.assign(slots, kFree);
    // A run's entries take 12 bytes each, far below the reply's size: the
    // hashes' top halves in text order (the section's number is the place),
    // then each with its number in the order of the regions.
    constexpr size_t kRun = size_t(1) << 19;
    constexpr int kRegionBits = 12;
    const size_t runSize = std::min(kRun, sectionCount_);
    const std::unique_ptr<quint32[]> tops(new quint32[runSize]);
    const std::unique_ptr<quint64[]> ordered(new quint64[runSize]);
    std::vector<quint32> starts((size_t(1) << kRegionBits) + 1);
    for (size_t first = 0; first < sectionCount_; first += kRun) {
        const size_t count = std::min(kRun, sectionCount_ - first);
        std::fill(starts.begin(), starts.end(), 0);
        for (size_t k = 0; k < count; ++k) {
            // The hash's top half picks the home slot and stays in the slot.
            tops[k] = quint32(AnsiFoldedHash(Section(quint32(first + k)).Name(), 0) >> 32);
            ++starts[size_t(tops[k] >> (32 - kRegionBits)) + 1];
        }
        for (size_t region = 1; region < starts.size(); ++region)
            starts[region] += starts[region - 1];
        for (size_t k = 0; k < count; ++k)
            ordered[starts[size_t(tops[k] >> (32 - kRegionBits))]++] = quint64(tops[k]) << 32 | (first + k);
        for (size_t k = 0; k < count; ++k)
            InsertSection(quint32(ordered[k]), ordered[k]);
    }
}

// From the hash's top half, in the order of its value, so that entries in
// that order fill the table from front to back.
size_t TMyIniFile::HomeSlot(quint64 hash, size_t slots) const
{
    return size_t((hash >> 32) * slots >> 32);
}

namespace {

// Walks a table from `home` on, round its end, to the first slot that is
// free or whose entry `same` takes.
template <typename Table, typename Same>
size_t Probe(const Table &slots, size_t home, typename Table::value_type free, Same &&same)
{
    for (size_t slot = home;; slot = slot + 1 == slots.size() ? 0 : slot + 1) {
        if (slots[slot] == free || same(slots[slot]))
            return slot;
    }
}

// A small slot's hash bits: below the top half, which picks the home slot.
quint32 SmallTag(quint64 hash)
{
    return quint32(hash) & 0xffff0000u;
}

} // namespace

bool TMyIniFile::SameNames(quint32 a, quint32 b) const
{
    return SameAnsiBytes(Section(a).Name(), Section(b).Name());
}

// The names are read only where the hashes' bits in the slot agree: reading
// each would wait on memory for every section.
void TMyIniFile::InsertSection(quint32 number, quint64 hash)
{
    const size_t slot = Probe(sectionSlots_, HomeSlot(hash, sectionSlots_.size()), kFree, [&](quint64 entry) {
        return entry >> 32 == hash >> 32 && SameNames(quint32(entry), number);
    });
    if (sectionSlots_[slot] == kFree)
        sectionSlots_[slot] = (hash >> 32 << 32) | number;
    else
        repeated_[number] = true;
}

void TMyIniFile::InsertSmallSection(quint32 number, quint64 hash)
{
    const size_t slot = Probe(smallSlots_, HomeSlot(hash, smallSlots_.size()), kFreeSmall, [&](quint32 entry) {
        return (entry & 0xffff0000u) == SmallTag(hash) && SameNames(entry & 0xffffu, number);
    });
    if (smallSlots_[slot] == kFreeSmall)
        smallSlots_[slot] = SmallTag(hash) | number;
    else
        repeated_[number] = true;
}

// Replies are read section after section, often one other section between
// (the source of every package's address), so the sections at and after the
// last two found are tried before the name is hashed; that spares a large
// reply a walk through its table at every look-up. A repeated name is never
// taken there, as the first of its name is the one found. Threads that share
// the file may overwrite each other's last sections: that costs a hash.
const TMyIniFile::SectionBody *TMyIniFile::GetSection(const QString &section) const
{
    if (sectionCount_ == 0)
        return nullptr;
    for (const std::atomic<quint32> &recent : recent_) {
        const quint32 last = recent.load(std::memory_order_relaxed);
        // The next one first: a reply read in its order asks for it.
        for (const quint32 number : {last + 1, last}) {
            if (number >= sectionCount_ || repeated_[number])
                continue;
            const SectionBody &body = Section(number);
            if (IsNamed(body, section))
                return Found(number, body);
        }
    }
    const quint64 hash = FoldedHash(section, 0);
    if (!smallSlots_.empty()) {
        const size_t home = HomeSlot(hash, smallSlots_.size());
        const quint32 entry = smallSlots_[Probe(smallSlots_, home, kFreeSmall, [&](quint32 entry) {
            return (entry & 0xffff0000u) == SmallTag(hash) && IsNamed(Section(entry & 0xffffu), section);
        })];
        return entry == kFreeSmall ? nullptr : Found(entry & 0xffffu, Section(entry & 0xffffu));
    }
    const size_t home = HomeSlot(hash, sectionSlots_.size());
    const quint64 entry = sectionSlots_[Probe(sectionSlots_, home, kFree, [&](quint64 entry) {
        return entry >> 32 == hash >> 32 && IsNamed(Section(quint32(entry)), section);
    })];
    return entry == kFree ? nullptr : Found(quint32(entry), Section(quint32(entry)));
}

// As SameAnsi on the section's name, read up to its "]" as it is compared
// rather than after a search for that "]".
bool TMyIniFile::IsNamed(const SectionBody &body, QStringView name) const
{
    const std::array<char16_t, 256> &table = AnsiFolded();
    const char *at = bytes_.constData() + body.nameBegin_;
    // The "]" lies before the body's end.
    const char *const end = bytes_.constData() + body.end_;
    for (const QChar c : name) {
        if (at == end || *at == ']' || table[uint8_t(*at)] != FoldedUnit(c.unicode()))
            return false;
        ++at;
    }
    return at < end && *at == ']';
}

const TMyIniFile::SectionBody *TMyIniFile::Found(quint32 number, const SectionBody &body) const
{
    const quint32 last = recent_[0].load(std::memory_order_relaxed);
    if (last != number) {
        recent_[1].store(last, std::memory_order_relaxed);
        recent_[0].store(number, std::memory_order_relaxed);
    }
    return &body;
}

namespace {

// The name of a line is its text before the first "=".
bool SameKey(QByteArrayView name, QStringView key, bool utf8, bool startsBody)
{
    if (utf8 && !IsAscii(name))
        return FromUtf8(name, startsBody).compare(key, Qt::CaseInsensitive) == 0;
    return SameAnsi(name, key);
}

size_t KeyHash(QByteArrayView name, bool utf8, bool startsBody)
{
    return utf8 && !IsAscii(name) ? FoldedHash(FromUtf8(name, startsBody), 1) : AnsiFoldedHash(name, 1);
}

// A line of a small body that has a name: where its name and its value lie
// in the reply, and whether the name is all ASCII.
struct KeyLine {
    quint32 name;
    quint32 nameSize;
    quint32 value;
    quint32 valueSize;
    bool ascii;
};

// The key lines of the small body read last on this thread: a package of a
// database list is read twenty keys in a row, and one pass over its bytes
// then serves them all. A load takes a number no other load has had, so a
// file loaded anew, or another file, never finds the lines of an earlier one.
struct ScannedBody {
    quint64 load = 0;
    quint32 nameBegin = 0; // of the section: no two sections of a load share it
    quint32 bodyStart = 0; // in the reply
    std::vector<KeyLine> lines;
};
thread_local ScannedBody scannedBody;

// The lines of `text` (at `offset` in the reply) that have a "=", each cut
// at its first "=", in one pass; lines end at CR, LF or CR LF.
void ScanKeyLines(QByteArrayView text, quint32 offset, std::vector<KeyLine> &lines)
{
    lines.clear();
    const char *const begin = text.data();
    const char *at = begin;
    const char *const end = at + text.size();
    while (at < end) {
        const char *const name = at;
        unsigned char high = 0;
        for (; at < end && *at != '=' && *at != '\r' && *at != '\n'; ++at)
            high |= static_cast<unsigned char>(*at);
        if (at < end && *at == '=') {
            const char *const value = ++at;
            while (at < end && *at != '\r' && *at != '\n')
                ++at;
            lines.push_back({offset + quint32(name - begin), quint32(value - 1 - name), offset + quint32(value - begin),
                             quint32(at - value), high < 0x80});
        } else {
            while (at < end && *at != '\r' && *at != '\n')
                ++at;
        }
        if (at < end)
            at += *at == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1;
    }
}

// Equal without regard to ASCII case, the name's bytes and the key's
// characters all ASCII.
bool SameAsciiName(const char *name, const QChar *key, qsizetype size)
{
    const auto folded = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    for (qsizetype i = 0; i < size; ++i) {
        if (folded(char16_t(static_cast<unsigned char>(name[i]))) != folded(key[i].unicode()))
            return false;
    }
    return true;
}

} // namespace

// The keys of a large section, each its hash's top half above where its
// line begins, sorted: equal hashes stay in text order.
const std::vector<quint64> &TMyIniFile::KeyTable(const SectionBody &body) const
{
    const quint32 number = NumberOf(body);
    const std::lock_guard lock(lazyLock_);
    const auto known = keyTables_.find(number);
    if (known != keyTables_.end())
        return known->second;
    std::vector<quint64> &table = keyTables_[number];
    const QByteArrayView text = body.Bytes();
    QByteArrayView line;
    for (qsizetype at = 0; NextLine(text, at, line);) {
        const qsizetype equals = line.indexOf('=');
        if (equals >= 0)
            table.push_back(quint64(KeyHash(line.first(equals), utf8Bodies_, line.data() == text.data())) >> 32 << 32
                            | quint64(line.data() - bytes_.constData()));
    }
    std::sort(table.begin(), table.end());
    return table;
}

// Of lines with equal names, the first is the one found; a key not there
// reads as the empty text. A small body's lines are scanned once for the
// keys read of it in a row, and each line is held against every key asked
// for that is not found yet; a large one has a table of its keys.
TMyIniFile::KeySet::Key TMyIniFile::KeySet::Of(const QString &text)
{
    Key key{text};
    for (const QChar c : text) {
        if (c == u'=')
            key.possible = false;
        key.ascii = key.ascii && c.unicode() < 0x80;
    }
    return key;
}

TMyIniFile::KeySet::KeySet(const QStringList &keys)
{
    keys_.reserve(size_t(keys.size()));
    for (const QString &key : keys)
        keys_.push_back(Of(key));
    for (size_t length = 0; length < kLengths; ++length) {
        lengthStart_[length] = quint32(byLength_.size());
        for (size_t k = 0; k < keys_.size(); ++k) {
            if (keys_[k].possible && keys_[k].ascii && size_t(keys_[k].text.size()) == length)
                byLength_.push_back(quint32(k));
        }
    }
    lengthStart_[kLengths] = quint32(byLength_.size());
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (keys_[k].possible && (!keys_[k].ascii || size_t(keys_[k].text.size()) >= kLengths))
            others_.push_back(quint32(k));
    }
}

void TMyIniFile::FindValues(const SectionBody &body, const KeySet::Key *keys, size_t count, const KeySet *set,
                            std::optional<QString> *values) const
{
    // The keys still sought.
    QVarLengthArray<bool, 32> sought;
    sought.resize(qsizetype(count));
    size_t left = 0;
    for (size_t k = 0; k < count; ++k) {
        values[k] = QString();
        sought[qsizetype(k)] = keys[k].possible;
        left += keys[k].possible ? 1 : 0;
    }
    if (left == 0)
        return;
    const char *const reply = bytes_.constData();
    if (scannedBody.load != load_ || scannedBody.nameBegin != body.nameBegin_) {
        const QByteArrayView text = body.Bytes();
        if (text.size() > kScannedBody) {
            for (size_t k = 0; k < count; ++k) {
                if (sought[qsizetype(k)])
                    values[k] = FindInLargeBody(body, text, keys[k].text);
            }
            return;
        }
        scannedBody.bodyStart = quint32(text.data() - reply);
        ScanKeyLines(text, scannedBody.bodyStart, scannedBody.lines);
        scannedBody.load = load_;
        scannedBody.nameBegin = body.nameBegin_;
    }
    for (const KeyLine &line : scannedBody.lines) {
        const QByteArrayView name(reply + line.name, line.nameSize);
        // True once every key is found.
        const auto tryKey = [&](size_t k) {
            if (!sought[qsizetype(k)])
                return false;
            const QString &key = keys[k].text;
            // A name of ASCII bytes equals an ASCII key when the bytes do,
            // folded; any other name takes the general compare.
            const bool same = keys[k].ascii && line.ascii
                ? line.nameSize == quint32(key.size()) && SameAsciiName(name.data(), key.constData(), key.size())
                : SameKey(name, key, utf8Bodies_, line.name == scannedBody.bodyStart);
            if (!same)
                return false;
            values[k] = Decode(QByteArrayView(reply + line.value, line.valueSize));
            sought[qsizetype(k)] = false;
            return --left == 0;
        };
        if (set && line.ascii) {
            // An ASCII name can equal an ASCII key of its own length only.
            if (line.nameSize < KeySet::kLengths) {
                for (quint32 at = set->lengthStart_[line.nameSize]; at < set->lengthStart_[line.nameSize + 1]; ++at) {
                    if (tryKey(set->byLength_[at]))
                        return;
                }
            }
            for (const quint32 k : set->others_) {
                if (tryKey(k))
                    return;
            }
            continue;
        }
        for (size_t k = 0; k < count; ++k) {
            if (tryKey(k))
                return;
        }
    }
}

std::optional<QString> TMyIniFile::FindInLargeBody(const SectionBody &body, QByteArrayView text, const QString &key) const
{
    const auto valueOf = [&](QByteArrayView line) -> std::optional<QString> {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || !SameKey(line.first(equals), key, utf8Bodies_, line.data() == text.data()))
            return std::nullopt;
        return Decode(line.sliced(equals + 1));
    };
    QByteArrayView line;
    const std::vector<quint64> &table = KeyTable(body);
    const quint64 hash = quint64(FoldedHash(key, 1)) >> 32 << 32;
    const qsizetype bodyStart = text.data() - bytes_.constData();
    for (auto it = std::lower_bound(table.begin(), table.end(), hash); it != table.end() && *it >> 32 == hash >> 32; ++it) {
        qsizetype at = qsizetype(*it & 0xffffffffu) - bodyStart;
        NextLine(text, at, line);
        if (std::optional<QString> value = valueOf(line))
            return value;
    }
    return QString();
}

std::optional<QString> TMyIniFile::ReadValueFromSection(const SectionBody *body, const QString &key)
{
    if (!body)
        return std::nullopt;
    std::optional<QString> value;
    const KeySet::Key one = KeySet::Of(key);
    body->File().FindValues(*body, &one, 1, nullptr, &value);
    return value;
}

void TMyIniFile::ReadValuesFromSection(const SectionBody *body, const KeySet &keys, std::optional<QString> *values)
{
    if (body) {
        body->File().FindValues(*body, keys.keys_.data(), keys.size(), &keys, values);
        return;
    }
    for (size_t k = 0; k < keys.size(); ++k)
        values[k].reset();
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
    return IntegerOf(ReadValueFromSection(body, key), defaultValue);
}

int TMyIniFile::IntegerOf(const std::optional<QString> &value, int defaultValue)
{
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
