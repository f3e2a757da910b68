#include "ui/form_timers.h"

TFormTimers::TFormTimers()
{
    constexpr int kIntervals[kCount] = {500, 1000, 1000, 2000, 2000};
    for (std::size_t i = 0; i < kCount; ++i) {
        timers_[i].setInterval(kIntervals[i]);
        // A coarse timer may come up to a twentieth of its interval early or
        // late, each time: the steps would drift by 50 ms in two ticks.
        timers_[i].setTimerType(Qt::PreciseTimer);
        // A handler may switch its own timer, or another, while it runs.
        QObject::connect(&timers_[i], &QTimer::timeout, [this, i] {
            if (handlers_[i])
                handlers_[i]();
        });
    }
}

void TFormTimers::SetHandler(EFormTimer timer, std::function<void()> handler)
{
    handlers_[std::size_t(timer)] = std::move(handler);
}

void TFormTimers::SetEnabled(EFormTimer timer, bool enabled)
{
    QTimer &qtimer = timers_[std::size_t(timer)];
    // Enabling a running timer leaves its period as it was.
    if (enabled && !qtimer.isActive())
        qtimer.start();
    else if (!enabled)
        qtimer.stop();
}

bool TFormTimers::IsEnabled(EFormTimer timer) const
{
    return timers_[std::size_t(timer)].isActive();
}
