#include "platform/detached_start.h"

#include "platform/spawn.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

bool StartDetached(const QString &program, const QStringList &arguments, const QString &workingFolder, qint64 *pid)
{
    // A bare name is looked up in PATH (a launcher such as "wine"); a path
    // names the program from our working folder, not the child's.
    const QString resolved = program.contains(QLatin1Char('/')) ? QFileInfo(program).absoluteFilePath()
                                                                : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        return false;
    SpawnRequest request;
    request.program = resolved;
    request.arguments = arguments;
    request.workingFolderPath = workingFolder;
    request.ownSession = true;
    ChildProcess child = Spawn(request);
    if (!child.Started())
        return false;
    const pid_t started = child.Release();
    if (pid)
        *pid = started;
    return true;
}

} // namespace platform
