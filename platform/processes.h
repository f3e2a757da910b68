#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// The processes whose name, in lower case, contains one of `parts` (given in
// lower case), in one reading of the process list. The short name the
// kernel keeps for each process is looked at first; the command line is read
// only where that name matches (for the name argv[0] gives) or may have been
// cut at its 15 characters. Scoped as ListProcesses.
QList<ProcessEntry> FindProcesses(const QStringList &parts);

// How many times the process list has been read in this process.
int ProcessListReadings();

// The executable name of one process, empty when it is gone.
QString ProcessExeName(qint64 pid);

} // namespace platform
