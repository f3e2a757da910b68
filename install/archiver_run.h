#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// One run of 7-Zip's own command line program as a child of ours, started
// from an argument vector (no shell), that ends when the thread that started
// it ends. What the child is to read on its
// standard input (at most what a pipe holds; more is refused: the run is not
// started) is written into a pipe before it starts, so a password it
// asks for never stands in its argument list, where every user of the
// machine could read it; past that the child meets the end of its input
// and a question it did not expect fails instead of waiting.
struct ArchiverOutcome {
    bool started = false;
    bool cancelled = false;   // ended by us on the caller's request
    int exitCode = -1;        // 0 success, 1 warnings, 2 errors, 255 stopped
    QByteArray output;        // standard output, unless streamed to the caller
    QByteArray errors;        // the last few kilobytes of standard error

    bool Succeeded() const { return started && !cancelled && exitCode == 0; }
    // For a log line: the exit code and the child's last error line.
    QString Describe() const;
};

struct ArchiverCalls {
    // New bytes of standard output as they come; when set, `output` stays
    // empty.
    std::function<void(const QByteArray &chunk)> onOutput;
    // Called whenever output came or a short wait passed; returning true
    // ends the child at once (by its process id, never by name).
    std::function<bool()> shouldStop;
};

// The archiver's program name, looked up in PATH.
inline const QString kArchiverProgram = QStringLiteral("7zz");

// With `workingFolder` (an open folder) the child starts in that folder
// itself, taken by its descriptor, not by a path: relative names in the
// arguments then reach that folder, whatever is renamed or linked on its
// path while the child runs.
// With `sharedFile` (an open file) the child inherits that descriptor,
// which it reaches as SharedFileName(sharedFile): it reads the very file
// the caller opened and checked, whatever stands under its name by then.
ArchiverOutcome RunArchiver(const QStringList &arguments, const QByteArray &input, const ArchiverCalls &calls,
                            int workingFolder = -1, int sharedFile = -1);
// The name of an inherited descriptor in the child; empty without /proc.
QString SharedFileName(int sharedFile);
