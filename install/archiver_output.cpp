#include "install/archiver_output.h"

#include "platform/safe_path.h"

#include <QList>

namespace {

const QByteArray kSeparator(" = ");

// The file type of a Unix mode as the listing shows it ("drwxr-xr-x"), or
// 0 when the attributes carry none.
char UnixType(const QString &attributes)
{
    for (const QString &word : attributes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() == 10 && QStringLiteral("-dlcbps").contains(word[0])
            && (word[1] == QLatin1Char('r') || word[1] == QLatin1Char('-')))
            return char(word[0].unicode());
    }
    return 0;
}

// The Windows letters come first: "D" for a folder, "A" for a file.
bool HasFolderLetter(const QString &attributes)
{
    const QString letters = attributes.section(QLatin1Char(' '), 0, 0);
    return UnixType(letters) == 0 && letters.contains(QLatin1Char('D'));
}

// The entry type of a tar header ("0" a file, "5" a folder, "2" a link, ...)
// that the listing puts first under Characteristics; 0 when none is there.
char TarTypeFlag(const QString &characteristics)
{
    const QString first = characteristics.section(QLatin1Char(' '), 0, 0);
    return first.size() == 1 && first[0] >= QLatin1Char('0') && first[0] <= QLatin1Char('7') ? char(first[0].unicode()) : 0;
}

// What the entry is, by the first of its descriptions that tells.
char EntryType(const QString &attributes, const QString &mode, const QString &characteristics)
{
    for (const char type : {UnixType(mode), UnixType(attributes)}) {
        if (type != 0 && type != '-')
            return type;
    }
    switch (TarTypeFlag(characteristics)) {
    case 0:
    case '0':
    case '7':
        break;
    case '5':
        return 'd';
    case '1':
    case '2':
        return 'l';
    default:
        return 'c';
    }
    return UnixType(mode) ? UnixType(mode) : UnixType(attributes);
}

void Settle(ArchiveEntry &entry, const QString &attributes, const QString &mode, const QString &characteristics,
            bool linkNamed)
{
    const char type = EntryType(attributes, mode, characteristics);
    entry.folder = type == 'd' || (type == 0 && HasFolderLetter(attributes)) || entry.folder;
    if (!platform::SafeRelativeComponents(entry.path) || entry.path.isEmpty())
        entry.refusal = QStringLiteral("unsafe name");
    else if (type == 'l' || linkNamed)
        entry.refusal = QStringLiteral("link");
    else if (type != 0 && type != '-' && type != 'd')
        entry.refusal = QStringLiteral("device or special file");
}

} // namespace

std::optional<std::vector<ArchiveEntry>> ParseArchiveListing(const QByteArray &text)
{
    std::vector<ArchiveEntry> entries;
    // A 7-Zip archive tells the type under Attributes, a tar package under
    // Mode and in its header's type flag.
    QString attributes;
    QString mode;
    QString characteristics;
    bool linkNamed = false;
    const auto finish = [&] {
        if (!entries.empty())
            Settle(entries.back(), attributes, mode, characteristics, linkNamed);
        attributes.clear();
        mode.clear();
        characteristics.clear();
        linkNamed = false;
    };
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype at = line.indexOf(kSeparator);
        // The question for the password comes before the first entry.
        if (at <= 0 && entries.empty())
            continue;
        if (at <= 0)
            return std::nullopt;
        const QByteArray key = line.left(at);
        const QString value = QString::fromUtf8(line.mid(at + kSeparator.size()));
        if (key == "Path") {
            finish();
            entries.push_back({value, 0, false, {}});
        } else if (entries.empty()) {
            return std::nullopt;
        } else if (key == "Size") {
            entries.back().size = value.toLongLong();
        } else if (key == "Folder") {
            entries.back().folder = value == QLatin1String("+");
        } else if (key == "Attributes") {
            attributes = value;
        } else if (key == "Mode") {
            mode = value;
        } else if (key == "Characteristics") {
            characteristics = value;
        } else if (key == "Symbolic Link" || key == "Hard Link") {
            linkNamed = linkNamed || !value.isEmpty();
        }
    }
    finish();
    return entries;
}

bool ArchiverProgress::Take(const QByteArray &chunk)
{
    pending_ += chunk;
    bool changed = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        const char c = pending_[i];
        if (c == '\b' || c == '\r' || c == '\n') {
            changed = TakeSegment(pending_.mid(start, i - start)) || changed;
            start = i + 1;
        }
    }
    pending_.remove(0, start);
    return changed;
}

bool ArchiverProgress::TakeSegment(const QByteArray &segment)
{
    const QList<QByteArray> words = segment.simplified().split(' ');
    if (words.isEmpty() || !words[0].endsWith('%'))
        return false;
    bool ok = false;
    const int percent = words[0].chopped(1).toInt(&ok);
    if (!ok)
        return false;
    int files = files_;
    if (words.size() > 1) {
        const int count = words[1].toInt(&ok);
        if (ok)
            files = count;
    }
    const bool changed = percent != percent_ || files != files_;
    percent_ = percent;
    files_ = files;
    return changed;
}
