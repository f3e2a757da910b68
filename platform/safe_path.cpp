/*
 * Checks untrusted relative paths and places them below a trusted base. WalkComponents is the one
 * check: it refuses the path or hands each kept component to a callback, which either collects or
 * counts them. Walk joins the components onto the base, letting a picker choose each name:
 * JoinUnder keeps names as given, and ResolveCaseInsensitive looks each one up in the folder built
 * so far. IsInside compares cleaned texts only; StaysInsideOnDisk also follows links on the
 * deepest existing part.
 */
#include "platform/safe_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

namespace {

bool HasControlCharacter(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

bool StartsWithDrive(QStringView text)
{
    // isLetter accepts any Unicode letter, so "é:" also counts as a drive.
    return text.size() >= 2 && text[1] == QLatin1Char(':') && text[0].isLetter();
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

QString FindEntryIgnoringCase(const QString &folder, const QString &name)
{
    // An exact match avoids listing the folder.
    if (QFileInfo::exists(folder + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}

// The entry itself, a symbolic link not followed.
bool EntryExists(const QString &path)
{
    struct stat status {};
    // lstat reports a dangling link as existing, so the parent climb in StaysInsideOnDisk stops at
    // it.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

} // namespace

namespace {

// Gives `each` every component of `relative` that is kept; false when the
// path is refused, which may be after some components were given.
template <typename Each>
bool WalkComponents(QStringView relative, Each &&each)
{
    if (HasControlCharacter(relative) || StartsWithDrive(relative))
        return false;
    // A leading '/' or '\' makes the path absolute; an empty path passes with no components.
    if (!relative.isEmpty() && IsSeparator(relative[0]))
        return false;
    qsizetype begin = 0;
    // `i` runs one past the end so the last component is handled. "a//./b" gives a and b, while
    // "..." is kept because only ".." is refused.
    for (qsizetype i = 0; i <= relative.size(); ++i) {
        if (i < relative.size() && !IsSeparator(relative[i]))
            continue;
        const QStringView current = relative.sliced(begin, i - begin);
        // Checked as each component is reached, so components before a ".." may already have gone
        // to `each`.
        if (current == u"..")
            return false;
        if (!current.isEmpty() && current != u".")
            each(current);
        begin = i + 1;
    }
    return true;
}

} // namespace

std::optional<QStringList> SafeRelativeComponents(const QString &relative)
{
    QStringList components;
    if (!WalkComponents(relative, [&](QStringView component) { components.append(component.toString()); }))
        return std::nullopt;
    return components;
}

std::optional<qsizetype> SafeRelativeComponentCount(QStringView relative)
{
    qsizetype count = 0;
    if (!WalkComponents(relative, [&](QStringView) { ++count; }))
        return std::nullopt;
    return count;
}

// Appends the checked components of `relative` to `base`, each as `name`
// picks it from the folder built so far.
template <typename NamePicker>
static std::optional<QString> Walk(const QString &base, const QString &relative, NamePicker name)
{
    const auto components = SafeRelativeComponents(relative);
    if (!components)
        return std::nullopt;
    QString path = base;
    // Trailing slashes are dropped but a lone "/" is kept. "/srv/data//" with "a/b" gives
    // "/srv/data/a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &component : *components)
        path = WithTrailingSlash(path) + name(path, component);
    return path;
}

std::optional<QString> JoinUnder(const QString &base, const QString &relative)
{
    return Walk(base, relative, [](const QString &, const QString &component) { return component; });
}

bool IsInside(const QString &base, const QString &path)
{
    // Cleaning resolves "..", so "/base/../other" does not count as inside "/base".
    const QString cleanBase = QDir::cleanPath(base);
    const QString cleanPath = QDir::cleanPath(path);
    if (cleanPath == cleanBase)
        return true;
    // The slash keeps "/base2" from matching "/base".
    const QString prefix = cleanBase.endsWith(QLatin1Char('/')) ? cleanBase : cleanBase + QLatin1Char('/');
    return cleanPath.startsWith(prefix);
}

bool StaysInsideOnDisk(const QString &base, const QString &path)
{
    if (!IsInside(base, path))
        return false;
    const QString realBase = QFileInfo(base).canonicalFilePath();
    // An empty canonical path means the base does not exist.
    if (realBase.isEmpty())
        return true;
    // Ends at the base at the latest, which exists.
    QString existing = QDir::cleanPath(path);
    while (!EntryExists(existing))
        existing = QFileInfo(existing).path();
    const QString real = QFileInfo(existing).canonicalFilePath();
    // A dangling link has no canonical path, so it counts as leading out.
    return !real.isEmpty() && IsInside(realBase, real);
}

std::optional<QString> ResolveCaseInsensitive(const QString &base, const QString &relative)
{
    return Walk(base, relative, FindEntryIgnoringCase);
}

QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace platform
