/*
 * Gives tests their own place on disk and in the environment. ScopedEnv saves a variable's earlier
 * state and restores it when destroyed. TemporaryFolder makes a QTemporaryDir and records its
 * path, both as made and as resolved, in a mutex-guarded list that LiveTemporaryFolders copies
 * out. TestEnvironment builds its folder first and then points three variables into it, so they
 * are restored before the folder is removed. The other helpers write, read, lstat and snapshot
 * files for comparisons.
 */
#include "tests/support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value) : name_(name)
{
    // old_ stays empty only for an unset variable, so a variable set to an empty value is restored
    // as set rather than removed.
    if (qEnvironmentVariableIsSet(name))
        old_ = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        qputenv(name_.constData(), *old_);
    else
        qunsetenv(name_.constData());
}

namespace {

// Both paths of every live folder are appended and each is removed once, so a folder whose path is
// already canonical has two equal entries, and the destructor removes them one at a time.
std::mutex liveMutex;
QStringList liveFolders;

// Qt names no folder for a TMPDIR that does not exist, and a template below
// nothing would land in the root folder, where root may write.
QString TemplateIn(const QString &templatePath)
{
    if (!templatePath.isEmpty())
        return templatePath;
    const QString base = QDir::tempPath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        throw std::runtime_error("no temporary folder for the test: the system's temporary folder is missing (TMPDIR=" +
                                 qgetenv("TMPDIR").toStdString() + ")");
    return base + QStringLiteral("/quillon-test-XXXXXX");
}

} // namespace

TemporaryFolder::TemporaryFolder(const QString &templatePath) : dir_(TemplateIn(templatePath))
{
    if (!dir_.isValid() || !QDir::isAbsolutePath(dir_.path()))
        throw std::runtime_error("no temporary folder for the test: " + dir_.errorString().toStdString() +
                                 " (TMPDIR=" + qgetenv("TMPDIR").toStdString() + ")");
    const std::lock_guard<std::mutex> lock(liveMutex);
    liveFolders << dir_.path() << QFileInfo(dir_.path()).canonicalFilePath();
}

TemporaryFolder::~TemporaryFolder()
{
    const std::lock_guard<std::mutex> lock(liveMutex);
    liveFolders.removeOne(dir_.path());
    liveFolders.removeOne(QFileInfo(dir_.path()).canonicalFilePath());
}

QStringList LiveTemporaryFolders()
{
    const std::lock_guard<std::mutex> lock(liveMutex);
    return liveFolders;
}

// dir_ is declared before the ScopedEnv members, so its paths exist when they are built. Only
// xdg-run is made, readable by its owner alone; root is only named.
TestEnvironment::TestEnvironment()
    : root_("QUILLON_ROOT", QFile::encodeName(dir_.FilePath(QStringLiteral("root")))),
      runtime_("XDG_RUNTIME_DIR", QFile::encodeName(dir_.FilePath(QStringLiteral("xdg-run")))),
      processScope_("QUILLON_PROCESS_SCOPE", QFile::encodeName(dir_.Path()))
{
    // Private like the system's own: Qt warns about one that others may read.
    EXPECT_TRUE(QDir().mkdir(dir_.FilePath(QStringLiteral("xdg-run")),
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

ChildTemporaryFolders::ChildTemporaryFolders(const QString &folder)
    : tmpdir_("TMPDIR", QFile::encodeName(folder))
{
    // The folder is made after TMPDIR is set, so the child's TemplateIn finds a folder that
    // exists.
    EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    // A failed mkpath shows up as the failed open below; an ASSERT here returns from this helper
    // only.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct stat StatusOf(const QString &path)
{
    // Zeroed, so a failed lstat yields a mode of zero.
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

QString FolderSnapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // The mode comes from lstat and is written in octal, so a link shows its own mode; a
        // folder carries only its mode.
        QString state = QString::number(StatusOf(info.filePath()).st_mode, 8);
        if (info.isSymLink())
            state += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile())
            state += QLatin1Char(' ') + QString::fromLatin1(ReadFile(info.filePath()).toHex());
        entries.append(info.filePath() + QStringLiteral(": ") + state);
    }
    // Sorted so the result does not depend on the order of iteration.
    entries.sort();
    return entries.join(QLatin1Char('\n'));
}

} // namespace testsupport
