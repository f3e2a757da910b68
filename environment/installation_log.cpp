#include "environment/installation_log.h"

#include "platform/ansi_codepage.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

void TInstallationLog::Add(const QString &line)
{
    const std::lock_guard lock(mutex_);
    lines_.append(line);
}

QStringList TInstallationLog::Lines() const
{
    const std::lock_guard lock(mutex_);
    return lines_;
}

int TInstallationLog::Count() const
{
    const std::lock_guard lock(mutex_);
    return int(lines_.size());
}

void TInstallationLog::Clear()
{
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

bool TInstallationLog::SaveToFile(const QString &path, QString *error) const
{
    QByteArray bytes;
    for (const QString &line : Lines())
        bytes += platform::ToAnsi(line) + "\r\n";
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no path"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create its folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(file.errorString());
    return true;
}
