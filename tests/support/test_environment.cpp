#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value) : name_(name)
{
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

TestEnvironment::TestEnvironment()
    : root_("QUILLON_ROOT", QFile::encodeName(dir_.filePath(QStringLiteral("root")))),
      runtime_("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath(QStringLiteral("xdg-run")))),
      processScope_("QUILLON_PROCESS_SCOPE", QFile::encodeName(dir_.path()))
{
    EXPECT_TRUE(dir_.isValid());
    // Private like the system's own: Qt warns about one that others may read.
    EXPECT_TRUE(QDir().mkdir(dir_.filePath(QStringLiteral("xdg-run")),
                             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace testsupport
