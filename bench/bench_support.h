#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace bench {

struct Measured {
    double seconds = 0;
    long peakKb = 0;   // peak resident set of the process that did the work
};

// Runs `work` in a child process so its peak memory is its own.
Measured MeasureInChild(const std::function<void()> &work);
// Runs a standard tool with its arguments (no shell) and measures it.
Measured MeasureCommand(const QString &program, const QStringList &arguments);

// A file of `bytes` pseudo-random bytes, reused when it already has that size.
QString MakeDataFile(const QString &path, qint64 bytes);

void PrintRow(const char *what, const Measured &ours, const Measured &theirs, const char *tool);

} // namespace bench
