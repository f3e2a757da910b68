#pragma once

#include <QList>
#include <QString>

// The process snapshot of the original, read from /proc.
namespace platform {

struct ProcessEntry {
    qint64 pid = 0;
    // The last path component of argv[0] (either separator, so programs
    // started through a Windows compatibility layer count too), else comm.
    QString exeName;
};

// With QUILLON_PROCESS_SCOPE set, only the processes whose environment holds
// the same value (tests sharing one machine).
QList<ProcessEntry> ListProcesses();

// The executable name of one process, empty when it is gone.
QString ProcessExeName(qint64 pid);

} // namespace platform
