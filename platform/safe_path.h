#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Folder and file names that come from the server or from a downloaded file
// are untrusted. They pass through here before they touch the file system, so
// that nothing they name can land outside the folder it was meant for.
namespace platform {

// Splits an untrusted relative path (either separator) into its components,
// dropping empty and "." components. Refuses (nullopt) a path that is
// absolute, starts with a drive ("C:"), holds ".." or a control character.
std::optional<QStringList> SafeRelativeComponents(const QString &relative);
// The number of components SafeRelativeComponents would give, without making
// them: a list of tens of thousands of packages checks every name.
std::optional<qsizetype> SafeRelativeComponentCount(QStringView relative);

// base + "/" + the untrusted relative path; nullopt when refused. An empty
// relative path gives the base itself. The base is trusted and not checked.
std::optional<QString> JoinUnder(const QString &base, const QString &relative);

// True when `path`, cleaned, lies inside (or is) `base`, cleaned.
bool IsInside(const QString &base, const QString &path);

// The program was written for a file system that ignores letter case. Walks
// `relative` below `base`, taking for each component the existing entry whose
// name matches without regard to case (an exact match first); components
// that do not exist are kept as given. Refused paths give nullopt.
std::optional<QString> ResolveCaseInsensitive(const QString &base, const QString &relative);

// True when `path`, inside `base` as text, stays inside it on disk too: the
// deepest part of `path` that exists, with every symbolic link on the way
// followed, lies inside the real folder of `base`. A link that points at
// nothing counts as leading out, since creating the file would follow it.
// Writers check a path here before they create, replace, delete or change
// anything at it. A base that does not exist yet holds nothing to follow.
bool StaysInsideOnDisk(const QString &base, const QString &path);

// Appends "/" unless the text already ends with one (a folder text).
QString WithTrailingSlash(const QString &folder);

} // namespace platform
