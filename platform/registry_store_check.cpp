/*
 * Checks that the registry store can be written, in the order a change uses it. It makes the
 * private folder that holds the root files, then takes an exclusive lock on each root's lock file,
 * then writes a temporary probe file there. The first step that fails returns a message naming the
 * path; an empty string means every step passed.
 */
#include "platform/registry_store_check.h"

#include "platform/environment_root.h"
#include "platform/file_descriptor.h"
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>

namespace platform {

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString LockProblem(const QString &lockPath)
{
    // Creates the lock file if it is missing, readable and writable by the owner only.
    const FileDescriptor lock(::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return QStringLiteral("cannot open %1: %2").arg(lockPath, SystemError(errno));
    // LOCK_EX waits until any other holder lets go; an interrupted wait is retried.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return QStringLiteral("cannot lock %1: %2").arg(lockPath, SystemError(errno));
    }
    return QString();
}

} // namespace

QString RegistryStoreWriteProblem()
{
    const QString folder = QFileInfo(RegistryFilePath(HKEY_CURRENT_USER)).path();
    if (!MakePrivateFolder(folder)) {
        // Kept before the QFileInfo calls, which may change errno.
        const int error = errno;
        const QFileInfo info(folder);
        if (info.exists() && !info.isDir())
            return QStringLiteral("%1 is not a folder").arg(folder);
        return QStringLiteral("cannot make the folder %1: %2").arg(folder, SystemError(error));
    }
    for (const HKEY_ROOT root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const QString problem = LockProblem(RegistryFilePath(root) + QStringLiteral(".lock"));
        if (!problem.isEmpty())
            return problem;
    }
    // QTemporaryFile replaces the X's with a unique suffix and deletes the file when `probe` goes
    // out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.write-check-XXXXXX"));
    if (!probe.open() || probe.write("1", 1) != 1 || !probe.flush())
        return QStringLiteral("cannot write in %1: %2").arg(folder, probe.errorString());
    return QString();
}

} // namespace platform
