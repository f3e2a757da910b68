#pragma once

#include "install/pause_gate.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class HttpClient;

// The thread that runs one download job, so the windows stay responsive: the
// current product's program files (mode 1) or the chosen databases (mode 2).
// It is made idle, started once by Resume, and deleted by the download
// manager when it has finished; it is never reused for a second job.
//
// It transfers with an HTTP client of its own and touches no widget: the
// progress goes through the connection module's atomic fields, the
// download-error questions through the main thread. The main thread holds it
// at its pause gate (Suspend), which it passes wherever it looks at the stop
// flag, inside every transfer too, and before it rewrites its product's file
// list; Suspend returns only once the worker holds still there (or waits for
// an answer of the main thread), so the main thread may then read what the
// worker writes.
class TInstallThread final {
public:
    TInstallThread();
    // Cancels and waits for the thread.
    ~TInstallThread();
    TInstallThread(const TInstallThread &) = delete;
    TInstallThread &operator=(const TInstallThread &) = delete;

    // The first call starts the thread; later ones open the pause gate.
    void Resume();
    void Suspend();
    // Not started yet, or held at the gate.
    bool IsSuspended() const { return !started_ || gate_.IsClosed(); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Sets the connection module's stop flag, asks the thread to end and
    // opens its gate for good, so a held worker ends too.
    void Cancel();
    bool Terminated() const { return terminated_; }
    void WaitFor();

    int32_t GetMode() const { return mode_; }
    void SetFilesMode(bool on) { mode_ = on ? 1 : 0; }
    void SetBasesMode(bool on) { mode_ = on ? 2 : 0; }

    // Whether a job has been told to end; every wait of the worker asks it.
    bool StopWanted() const;
    // Worker side: waits while the gate is closed; false when told to stop.
    bool PassGate();
    const TPauseGate &Gate() const { return gate_; }

private:
    // Runs on the thread: binds the worker's context to the connection
    // module and runs the job.
    void Execute();
    void RunJob();
    // The program-files body: the current product downloads its updates.
    void RunFilesJob();
    using TQuestion = std::function<int(const QString &text, const QString &title)>;
    int AskOnMain(const TQuestion &show, const QString &text, const QString &title, int whenStopped);

    std::atomic<int32_t> mode_ {0};
    std::atomic<bool> started_ {false};
    std::atomic<bool> finished_ {false};
    std::atomic<bool> terminated_ {false};
    TPauseGate gate_;
    // Made on the main thread with the proxy settings of that moment, which
    // the user may change while the job runs.
    std::unique_ptr<HttpClient> http_;
    std::thread thread_;
};
