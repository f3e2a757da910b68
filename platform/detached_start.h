#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Starts `program` with `arguments` in `workingFolder` as a process of its
// own that outlives this one. Its standard streams are the null device: the
// ones this process has may belong to a reader that goes away with it, and a
// write to a pipe without a reader would end the new process. False when it
// could not be started; otherwise `pid`, when given, names the new process.
bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingFolder,
                   qint64 *pid = nullptr);

} // namespace platform
