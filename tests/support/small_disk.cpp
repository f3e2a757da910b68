// A file system that is full after a few kilobytes (a tmpfs in a mount namespace of a death test's
// child, so nothing of it outlives the child), for what a write says on a full disk; it needs root,
// and the tests skip with the reason elsewhere.
#include "tests/support/small_disk.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Only system calls: it also runs in a child forked from a process that may
// have threads. 0, or the errno of the step that failed.
int Mount(const char *folder, const char *options)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        return errno;
    return 0;
}

QByteArray Options(qint64 bytes)
{
    return "size=" + QByteArray::number(bytes);
}

} // namespace

QString SmallDiskUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("a file system of its own needs root");
    const testsupport::TemporaryFolder folder;
    const QByteArray path = QFile::encodeName(folder.Path());
    const QByteArray options = Options(16384);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(Mount(path.constData(), options.constData()));
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QStringLiteral("no child process to try a mount in");
    if (WEXITSTATUS(status) != 0)
        return QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(WEXITSTATUS(status))));
    return {};
}

QString MountSmallDisk(const QString &folder, qint64 bytes)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make %1").arg(folder);
    const int failed = Mount(QFile::encodeName(folder).constData(), Options(bytes).constData());
    return failed == 0 ? QString() : QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(failed)));
}

void EndChild(bool ok, const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

void ExpectOnSmallDisk(const QString &folder, qint64 bytes, const std::function<void()> &work, const char *pattern)
{
    const QString unavailable = SmallDiskUnavailable();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTemporaryFolders children(folder + QStringLiteral("-children"));
    EXPECT_EXIT(
        {
            const QString mounted = MountSmallDisk(folder, bytes);
            if (!mounted.isEmpty())
                EndChild(false, mounted);
            work();
            EndChild(false, QStringLiteral("the work did not end the child"));
        },
        ::testing::ExitedWithCode(0), pattern);
}

} // namespace testsupport
