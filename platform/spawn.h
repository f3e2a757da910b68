#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include <sys/types.h>

namespace platform {

// What a child is started with. It gets every signal at its default action
// and none blocked, whatever this process and the starting thread have set;
// and no descriptor of ours but the ones named here, whatever was opened
// without close-on-exec.
struct SpawnRequest {
    QString program;       // a path; no shell and no PATH look-up
    QStringList arguments; // argv[1...], each passed as it is
    // "NAME=value" entries; empty: this process's environment.
    std::vector<QByteArray> environment;
    // The child's standard three; negative: the null device.
    int input = -1;
    int output = -1;
    int errors = -1;
    // The folder the child starts in: an open folder (by descriptor: what
    // is renamed on its path meanwhile does not matter), else a path, else
    // ours.
    int workingFolder = -1;
    QString workingFolderPath;
    // One more descriptor of ours the child keeps, at the same number
    // (above the standard three).
    int inherited = -1;
    // The child is killed when the thread that started it ends (and so
    // when this process dies, however it dies). It is started through
    // `tethered-exec` beside our program, which sets that before it becomes
    // the program.
    bool diesWithStarter = false;
    // The child leads a session of its own: a Ctrl-C at our terminal, or
    // the end of the terminal's session, does not reach it.
    bool ownSession = false;
};

// A child of ours, owned: one that is still running when its owner goes is
// killed and reaped, so no path out of the caller leaves it behind.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ChildProcess(ChildProcess &&other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ChildProcess &operator=(ChildProcess &&other) noexcept;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Sends SIGKILL; the child is still to be waited for.
    void Kill() const;
    // Waits for the end: the exit code, or -1 when a signal ended it.
    int Wait();
    // Waits at most `milliseconds`; false (still running) when it did not
    // end in that time.
    bool WaitFor(int milliseconds, int &exitCode);
    // Lets the child run on past its owner: a thread of its own reaps it
    // when it ends. Its process id.
    pid_t Release();

private:
    pid_t pid_ = -1;
};

// The project's one way to start a program. Not started (errno set) when the
// program or the tether is missing or cannot be made a process.
ChildProcess Spawn(const SpawnRequest &request);

// The tether's path: beside the running executable.
QString TetherPath();

} // namespace platform
