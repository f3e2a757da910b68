#pragma once

#include "tests/support/test_environment.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace apptest {

class FakeProcess;

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    // False when a signal killed it.
    bool normalExit = false;
    QByteArray errorOutput;
};

// The built Quillon.exe in a program folder of a fresh environment root,
// with its traces collected in a file.
class ProgramFolder {
public:
    ProgramFolder();
    const QString &Path() const { return folder_; }
    QString FilePath(const QString &name) const;
    // Copies the built program into the folder under `name`.
    void InstallProgram(const QString &name = QStringLiteral("Quillon.exe")) const;
    // Copies another program into the folder under `name`.
    void InstallCopyOf(const QString &program, const QString &name) const;
    // Runs the program of that name in `workingFolder` (the program folder
    // when empty) and waits for it to end.
    RunResult Run(const QStringList &arguments, const QString &name = QStringLiteral("Quillon.exe"),
                  const QString &workingFolder = QString()) const;
    // How long a run may take before it is stopped; a minute unless told.
    void SetRunTimeout(int milliseconds) { runTimeoutMs_ = milliseconds; }
    // The Qt platform the program draws on; offscreen unless told.
    void SetDisplayPlatform(const QString &name) { platform_ = name; }
    // When the tests run as root, the program runs as the unprivileged user
    // "nobody", to whom the environment's files are handed first: the banner
    // strip's browser starts only for other users than root.
    void RunUnprivileged() { unprivileged_ = true; }
    // The run's environment goes without this variable, though this process
    // or the folder's own set it (QUILLON_TRACE among them: then no trace is
    // collected).
    void LeaveOutOfEnvironment(const QString &name) { leftOut_.append(name); }
    // The run's environment has this value, whatever this process or the
    // folder's own would give it.
    void SetEnvironment(const QString &name, const QString &value) { set_.insert(name, value); }
    // The main window is closed (as another program closes it, with a close
    // message) once it is there and `ready` says true; by default at once.
    void CloseWindowWhen(std::function<bool()> ready) { closeWhen_ = std::move(ready); }
    // The running program gets `signal` once `ready` says true.
    void SignalWhen(int signal, std::function<bool()> ready)
    {
        signal_ = signal;
        signalWhen_ = std::move(ready);
    }
    // The program starts with `signal` pending (sent before it runs, kept
    // blocked across its exec), as one that comes before it could catch it.
    void SignalBeforeStart(int signal) { pendingSignal_ = signal; }
    // The drawing engine runs, as the user the program runs as, while the
    // object lives.
    std::unique_ptr<FakeProcess> StartEngine() const;
    // Waits until no program started from the folder runs any more.
    bool WaitForProgramsToEnd() const;
    QString Trace() const;
    int CountTraceLines(const QString &text) const;
    // The update step the trace names last; -1 before the first.
    int LastTracedStep() const;

private:
    testsupport::TestEnvironment env_;
    QString folder_;
    QString trace_;
    std::function<bool()> closeWhen_;
    int signal_ = 0;
    std::function<bool()> signalWhen_;
    int pendingSignal_ = 0;
    QString platform_ = QStringLiteral("offscreen");
    bool unprivileged_ = false;
    QStringList leftOut_;
    QProcessEnvironment set_;
    int runTimeoutMs_ = 60000;
};

// A process that runs under the given file name until the object goes; as
// the user "nobody" when asked of a test run as root.
class FakeProcess {
public:
    FakeProcess(const QString &folder, const QString &name, bool unprivileged = false);
    ~FakeProcess();
    FakeProcess(const FakeProcess &) = delete;
    FakeProcess &operator=(const FakeProcess &) = delete;

private:
    QProcess process_;
};

// The memory map of the program running from `program`; empty when none runs.
QByteArray MapsOfProgram(const QString &program);

// Registry values under the program key of the current user.
void SetLastUpdateDaysAgo(double days);
void SetAllowSilentMode(int value);
void SetProgramValue(const QString &name, const QString &value);
QString ProgramString(const QString &name);
// The dword, or -1 when it is missing or no dword.
int ProgramInteger(const QString &name);
bool ProgramValueExists(const QString &name);

} // namespace apptest
