#pragma once

// The main window's timers that the update run switches.
enum class EFormTimer {
    BeginTimer,       // the step machine's tick, 500 ms
    ProgressBarTimer, // the progress display during downloads and installs
    IcadRunTimer,     // visible runs: waits for the engine to close, 1000 ms
    TimerCheckAccess, // silent runs: waits for the engine to close, 2000 ms
    ExitTimer,        // ends a process that outlives its close, 2000 ms
};

class IFormTimers {
public:
    virtual ~IFormTimers() = default;
    virtual void SetEnabled(EFormTimer timer, bool enabled) = 0;
    virtual bool IsEnabled(EFormTimer timer) const = 0;
};
