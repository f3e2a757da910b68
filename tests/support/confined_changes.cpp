/*
 * Test helpers that remove, move, exchange or change the mode of paths, but only below a live
 * temporary folder of a running test. FolderAbove finds such a folder and opens it as a
 * ConfinedFolder, and each operation then runs through that folder. A path outside every such
 * folder fails the running test and returns false without touching the file system. Exchange opens
 * both parent folders at construction and swaps the two names with an atomic rename each time it
 * is called.
 */
#include "tests/support/confined_changes.h"

#include "platform/confined_folder.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

// The live temporary folder strictly above `path`; none refuses the change
// with a failure of the running test.
std::optional<platform::ConfinedFolder> FolderAbove(const QString &path, const char *what)
{
    if (QDir::isAbsolutePath(path)) {
        const QString clean = QDir::cleanPath(path);
        for (const QString &root : LiveTemporaryFolders()) {
            // Strictly below means neither the root itself nor a sibling sharing its prefix, such
            // as "/tmp/ab" for root "/tmp/a", matches.
            if (clean.startsWith(root + QLatin1Char('/')) && clean.size() > root.size() + 1) {
                platform::ConfinedFolder folder(root);
                // A root that cannot be opened is passed over and later roots are tried.
                if (folder.IsOpen())
                    return folder;
            }
        }
    }
    ADD_FAILURE() << "refused to " << what << " '" << path.toStdString()
                  << "': it lies below no temporary folder of a test";
    return std::nullopt;
}

} // namespace

bool Remove(const QString &path)
{
    const std::optional<platform::ConfinedFolder> folder = FolderAbove(path, "remove");
    if (!folder)
        return false;
    struct stat status {};
    if (!folder->Stat(path, status))
        return errno == ENOENT;
    return folder->RemoveTree(path);
}

bool Move(const QString &from, const QString &to)
{
    const std::optional<platform::ConfinedFolder> folder = FolderAbove(from, "move");
    // Both ends must lie below a test folder, but only the first lookup's folder is used.
    if (!folder || !FolderAbove(to, "move to"))
        return false;
    // Both below one folder: a rename cannot leave its file system anyway.
    if (!folder->Holds(to)) {
        ADD_FAILURE() << "refused to move '" << from.toStdString() << "' to '" << to.toStdString()
                      << "': another temporary folder";
        return false;
    }
    return folder->Rename(from, to, true);
}

Exchange::Exchange(const QString &first, const QString &second)
{
    const std::optional<platform::ConfinedFolder> folder = FolderAbove(first, "exchange");
    if (!folder || !FolderAbove(second, "exchange"))
        return;
    if (!folder->Holds(second)) {
        ADD_FAILURE() << "refused to exchange '" << first.toStdString() << "' with '" << second.toStdString()
                      << "': another temporary folder";
        return;
    }
    const QFileInfo one(QDir::cleanPath(first));
    const QFileInfo other(QDir::cleanPath(second));
    // Parent folders are opened once here; each call then renames by name relative to these
    // handles.
    firstFolder_ = folder->OpenFolder(one.path());
    secondFolder_ = folder->OpenFolder(other.path());
    firstName_ = QFile::encodeName(one.fileName());
    secondName_ = QFile::encodeName(other.fileName());
    EXPECT_TRUE(firstFolder_.IsOpen() && secondFolder_.IsOpen()) << folder->Error().toStdString();
}

bool Exchange::operator()() const
{
    // A construction that failed or was refused leaves the folders closed, so the call fails with
    // EBADF and touches nothing.
    if (!firstFolder_.IsOpen() || !secondFolder_.IsOpen()) {
        errno = EBADF;
        return false;
    }
    // Each call swaps the two entries, so calling it twice restores them.
    return ::renameat2(firstFolder_.get(), firstName_.constData(), secondFolder_.get(), secondName_.constData(),
                       RENAME_EXCHANGE) == 0;
}

bool SetMode(const QString &path, mode_t mode)
{
    const std::optional<platform::ConfinedFolder> folder = FolderAbove(path, "change the mode of");
    // False when no live test folder lies above the path, otherwise the folder's own result.
    return folder && folder->SetMode(path, mode);
}

} // namespace testsupport
