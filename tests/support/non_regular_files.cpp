#include "tests/support/non_regular_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

const char *StandInName(StandIn kind)
{
    switch (kind) {
    case StandIn::Fifo:
        return "FIFO";
    case StandIn::LinkToDevZero:
        return "link to /dev/zero";
    case StandIn::Folder:
        return "folder";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "?";
}

void MakeStandIn(const QString &path, StandIn kind)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case StandIn::Fifo:
        ASSERT_EQ(::mkfifo(name.constData(), 0600), 0) << name.constData();
        break;
    case StandIn::LinkToDevZero:
        ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0) << name.constData();
        break;
    case StandIn::Folder:
        ASSERT_TRUE(QDir().mkdir(path)) << name.constData();
        break;
    }
}

bool HoldsStandIn(const QString &path, StandIn kind)
{
    struct stat info {};
    // lstat inspects the link itself rather than /dev/zero behind it; a path that no longer exists
    // gives false.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    switch (kind) {
    case StandIn::Fifo:
        return S_ISFIFO(info.st_mode);
    case StandIn::LinkToDevZero:
        // The target must still be /dev/zero, so a link repointed elsewhere does not count.
        return S_ISLNK(info.st_mode) && QFile::symLinkTarget(path) == QStringLiteral("/dev/zero");
    case StandIn::Folder:
        return S_ISDIR(info.st_mode);
    }
    return false;
}

void MakeSparseFile(const QString &path, qint64 size)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    // Growing the freshly truncated file writes no data, so its whole length reads back as zeros.
    ASSERT_TRUE(file.resize(size)) << path.toStdString();
}

} // namespace testsupport
