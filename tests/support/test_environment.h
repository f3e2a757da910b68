#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <sys/stat.h>
#include <ostream>

// Readable QStrings in test failure messages.
void PrintTo(const QString &text, std::ostream *out);

namespace testsupport {

// Sets an environment variable for the life of the object and puts the old
// value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> old_;
};

// A test's own temporary folder, removed with the object. One that cannot be
// made ends the test at once (an exception, which the test framework reports
// as the test's failure): every path built from it would be relative, and
// the current folder would take the test's writes and removals. While it
// lives, the helpers of tests/support/confined_changes.h may change what
// lies below it.
class TemporaryFolder {
public:
    // `templatePath` as QTemporaryDir takes it; empty for the system's
    // temporary folder.
    explicit TemporaryFolder(const QString &templatePath = QString());
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    QString Path() const { return dir_.path(); }
    // Path of a file or folder inside the folder.
    QString FilePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The temporary folders alive now (their paths as made, and as the disk
// resolves them), for the helpers that change files.
QStringList LiveTemporaryFolders();

// A temporary directory that also serves as the environment root
// (QUILLON_ROOT) and runtime folder of the test, so nothing touches $HOME.
class TestEnvironment {
public:
    TestEnvironment();
    QString Path() const { return dir_.Path(); }
    // Path of a file or folder inside the temporary directory.
    QString FilePath(const QString &name) const { return dir_.FilePath(name); }

private:
    TemporaryFolder dir_;
    ScopedEnv root_;
    ScopedEnv runtime_;
    // The programs and fake programs a test starts see only each other.
    ScopedEnv processScope_;
};

// A death test's child, run again from the test's start ("threadsafe"
// style), makes temporary folders of its own and ends without removing them:
// while this lives they go below `folder`, which the test's own removes.
class ChildTemporaryFolders {
public:
    explicit ChildTemporaryFolders(const QString &folder);

private:
    ScopedEnv tmpdir_;
};

// Writes bytes to a file, creating its folders; fails the test on error.
void WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);
// The status of the entry itself, a link not followed; fails the test when
// there is none.
struct stat StatusOf(const QString &path);
// Every entry below `folder`, links not followed, a line each with its mode
// and its bytes (or a link's target), in order: two snapshots are equal
// when nothing below the folder changed.
QString FolderSnapshot(const QString &folder);

} // namespace testsupport
