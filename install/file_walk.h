#pragma once

#include <QString>

#include <functional>

// Calls `visit` for `path` itself, or for every file below it, whose
// extension is `suffix` (without the dot, any letter case). Symbolic links
// are neither entered nor visited: a rewrite would replace the link with a
// file, and a link may lead out of the product or back up the tree. An
// exception inside one folder or file ends only that one; the walk goes on
// with the next entry of the folder above.
void VisitFilesWithSuffix(const QString &path, const QString &suffix, const std::function<void(const QString &)> &visit);
