#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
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

// A temporary directory that also serves as the environment root
// (QUILLON_ROOT) and runtime folder of the test, so nothing touches $HOME.
class TestEnvironment {
public:
    TestEnvironment();
    QString Path() const { return dir_.path(); }
    // Path of a file or folder inside the temporary directory.
    QString FilePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    ScopedEnv root_;
    ScopedEnv runtime_;
    // The programs and fake programs a test starts see only each other.
    ScopedEnv processScope_;
};

// Writes bytes to a file, creating its folders; fails the test on error.
void WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

} // namespace testsupport
