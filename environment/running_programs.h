#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The other programs a run looks out for: the drawing engine the design
// programs run on, and another copy of the updater itself.

// Running processes whose executable name, in lower case, contains the file
// part of `fileName` without its extension in lower case: "icad.exe" counts
// icad64.exe, but bricscad.exe counts only for "bricscad.exe".
int CountProcesses(const QString &fileName);

// Whether the drawing engine runs (a process counted for "icad.exe" or for
// "bricscad.exe"), from one reading of the process list. Several timers poll
// it, so an answer is reused for 1000 ms and the process list is read at most
// about once a second.
class TEngineCheck {
public:
    static constexpr uint32_t kReuseMs = 1000;
    // Answers "running" are traced from this many on; "not running" always.
    static constexpr int kQuietRunningAnswers = 5;

    // The engines' file names. Other names serve tests that share the
    // machine's process list with other test runs.
    explicit TEngineCheck(const QStringList &engineFiles = {QStringLiteral("icad.exe"),
                                                            QStringLiteral("bricscad.exe")});

    bool IsRunning();

private:
    QStringList engineNames_;
    bool evaluated_ = false;
    bool lastResult_ = false;
    uint32_t lastTick_ = 0;
    int runningCount_ = 0;
};

// The process-wide check, used from the main thread only.
bool SprawdzCzyUruchomionyIcad();

// Posts "C_RUN" with zero parameters to the design programs' window
// (class TFakeForm), so that they know an updater is around.
void NotifyRunningInstance();
