/*
 * Tells whether /proc/self/fd and /proc/self/cwd are folders, checked once and then remembered for
 * the process.
 */
#include "platform/proc_self.h"

#include <QFileInfo>
#include <QString>

namespace platform {

bool ProcSelfMounted()
{
    static const bool mounted = QFileInfo(QStringLiteral("/proc/self/fd")).isDir()
                             && QFileInfo(QStringLiteral("/proc/self/cwd")).isDir();
    return mounted;
}

} // namespace platform
