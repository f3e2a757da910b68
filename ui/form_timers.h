#pragma once

#include <QTimer>

#include <array>
#include <functional>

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

// The window's timers as QTimers, disabled at creation, with the intervals
// of the run: 500 ms, 1000 ms, 1000 ms, 2000 ms, 2000 ms. The main window
// gives each its handler (the machine's, or its own progress display).
// Main thread only.
class TFormTimers : public IFormTimers {
public:
    TFormTimers();
    void SetHandler(EFormTimer timer, std::function<void()> handler);
    void SetEnabled(EFormTimer timer, bool enabled) override;
    bool IsEnabled(EFormTimer timer) const override;
    int Interval(EFormTimer timer) const { return timers_[std::size_t(timer)].interval(); }

private:
    static constexpr std::size_t kCount = 5;
    std::array<QTimer, kCount> timers_;
    std::array<std::function<void()>, kCount> handlers_;
};
