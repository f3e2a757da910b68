/*
 * Keeps log lines in a list behind one mutex. SaveToFile writes the copy that Lines() returns, so
 * lines added while saving are not in that file.
 */
#include "environment/installation_log.h"

#include "platform/text_lines_file.h"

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
    // The lock is held only while copying, not while writing.
    return SaveTextLines(path, Lines(), error);
}
