/*
 * Loads an INI-style file into a list that keeps every line's text as it was, and tags each line
 * with the case-folded, trimmed section and key it belongs to. Reads and writes look keys up
 * through that list, so lookups ignore case and surrounding blanks, and the first matching line
 * wins. Writes edit or insert lines in place, which keeps comments and layout when saved. Saving,
 * or producing the bytes, is refused when the source file was found but not read whole, so a
 * partial or unreadable file is never written over.
 */
#include "environment/profile_ini.h"

#include "platform/ansi_codepage.h"
#include "platform/regular_file.h"
#include "platform/text_lines_file.h"

namespace {

// The most bytes read. A file the reader does not return whole is kept in memory only, because
// MaySave then refuses to write it.
constexpr qint64 kMaxIniBytes = 1024 * 1024;

// Both stored tags and looked-up names go through this, so " Main " and "MAIN" match.
QString Fold(const QString &text)
{
    return text.trimmed().toCaseFolded();
}

// "[]" counts as a header with an empty name, and anything after the first ']' is ignored.
bool IsHeader(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.indexOf(QLatin1Char(']')) > 0;
}

QString HeaderName(const QString &trimmed)
{
    return trimmed.mid(1, trimmed.indexOf(QLatin1Char(']')) - 1);
}

// Strips one pair of matching quotes only: "'x'" gives x, while "'x\"" and a lone quote stay as
// they are.
QString Unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// A UTF-8 byte order mark selects UTF-8 and is skipped. Any other file is read in the ANSI code
// page.
QString Decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return platform::FromAnsi(bytes);
}

} // namespace

TProfileIni::TProfileIni(const QString &path)
{
    const platform::RegularFile file = platform::ReadRegularFile(path, kMaxIniBytes);
    // A missing file gives an empty profile that WriteString can fill and Save can create.
    if (file.status == platform::FileRead::Missing)
        return;
    if (file.status != platform::FileRead::Read) {
        qWarning("Cannot read %s: %s", qUtf8Printable(path), qUtf8Printable(file.problem));
        // Any other read failure marks the profile unsaveable, so saving cannot replace a file
        // whose contents were never seen.
        readWhole_ = false;
        return;
    }
    existed_ = true;
    readWhole_ = file.whole;
    if (!file.whole)
        qWarning("Reading only the start of %s: %s", qUtf8Printable(path), qUtf8Printable(file.problem));
    QString section;
    QString text = Decode(file.bytes);
    // Normalising CRLF first keeps a stray '\r' out of the stored line text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString trimmed = raw.trimmed();
        // Lines before any header get an empty section, so they match lookups for section "".
        Line line{raw, section, {}};
        if (IsHeader(trimmed)) {
            section = Fold(HeaderName(trimmed));
            // The header line carries its own section but no key, so Find and SectionExists skip
            // it, while WriteString can still place entries right after it.
            line.section = section;
        } else if (!trimmed.startsWith(QLatin1Char(';')) && trimmed.indexOf(QLatin1Char('=')) > 0) {
            line.key = Fold(trimmed.left(trimmed.indexOf(QLatin1Char('='))));
        }
        lines_.push_back(line);
    }
    // Splitting text that ends in a newline leaves one empty last element. Dropping it keeps Save
    // from adding a blank line.
    if (!lines_.empty() && lines_.back().text.isEmpty())
        lines_.pop_back();
}

const TProfileIni::Line *TProfileIni::Find(const QString &section, const QString &key) const
{
    const QString foldedSection = Fold(section);
    const QString foldedKey = Fold(key);
    for (const Line &line : lines_) {
        // Only keyed lines match. With duplicate keys the first one in the file wins.
        if (!line.key.isEmpty() && line.section == foldedSection && line.key == foldedKey)
            return &line;
    }
    return nullptr;
}

QString TProfileIni::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *line = Find(section, key);
    if (!line)
        return defaultValue;
    // The value is everything after the first '=', so "a=b=c" reads as "b=c".
    return Unquoted(line->text.mid(line->text.indexOf(QLatin1Char('=')) + 1));
}

int TProfileIni::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    QString text = ReadString(section, key, QString());
    int base = 10;
    // Both "$1F" and "0x1f" read as 31. A missing key gives empty text, which fails toInt and
    // returns the default. So does "-0x10", because the prefix is only recognised at the start.
    if (text.startsWith(QLatin1Char('$'))) {
        text.remove(0, 1);
        base = 16;
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text.remove(0, 2);
        base = 16;
    }
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok ? value : defaultValue;
}

bool TProfileIni::SectionExists(const QString &section) const
{
    const QString folded = Fold(section);
    for (const Line &line : lines_) {
        // A header with no keyed entries below it counts as missing.
        if (!line.key.isEmpty() && line.section == folded)
            return true;
    }
    return false;
}

void TProfileIni::WriteString(const QString &section, const QString &key, const QString &value)
{
    // The line is rebuilt from the key as passed and the value, with no spaces and no quotes. Any
    // comment on the old line is lost.
    const QString text = key + QLatin1Char('=') + value;
    if (const Line *found = Find(section, key)) {
        // Turns the const pointer back into an index to change the line without a const cast.
        lines_[size_t(found - lines_.data())].text = text;
        return;
    }
    const QString foldedSection = Fold(section);
    const Line entry{text, foldedSection, Fold(key)};
    // Scans from the end, so with a duplicated section header the entry goes into its last
    // occurrence. For lines [a], x=1, "", [b], the last line of a is index 2. at starts at 3,
    // steps back over the blank to 2, and the entry lands after x=1.
    for (size_t i = lines_.size(); i-- > 0;) {
        if (lines_[i].section != foldedSection)
            continue;
        // After the section's last entry, before any blank lines that close it.
        size_t at = i + 1;
        while (at > 0 && lines_[at - 1].section == foldedSection && lines_[at - 1].text.trimmed().isEmpty())
            --at;
        lines_.insert(lines_.begin() + std::ptrdiff_t(at), entry);
        return;
    }
    // A section not found is appended at the end, using the caller's spelling in the header and
    // with no blank line before it.
    lines_.push_back(Line{QLatin1Char('[') + section + QLatin1Char(']'), foldedSection, {}});
    lines_.push_back(entry);
}

bool TProfileIni::Save(const QString &path) const
{
    // Only the lines' texts are written, which keeps unparsed lines unchanged.
    return MaySave(path) && SaveTextLines(path, Texts());
}

std::optional<QByteArray> TProfileIni::Bytes(const QString &path) const
{
    // nullopt is the same refusal Save reports as false.
    if (!MaySave(path))
        return std::nullopt;
    return TextLinesToBytes(Texts());
}

bool TProfileIni::MaySave(const QString &path) const
{
    if (!readWhole_)
        qWarning("Not saving %s: the file it came from was not read whole", qUtf8Printable(path));
    return readWhole_;
}

QStringList TProfileIni::Texts() const
{
    QStringList texts;
    for (const Line &line : lines_)
        texts.append(line.text);
    return texts;
}
