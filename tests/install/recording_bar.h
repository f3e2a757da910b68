#pragma once

#include "install/progress_bar_view.h"

#include <QThread>

#include <vector>

namespace installtest {

// A bar that keeps what it was given, and whether every value came on the
// thread that made it.
class RecordingBar : public ProgressBarView {
public:
    double Value() const override { return value_; }
    double Minimum() const override { return minimum; }
    double Maximum() const override { return maximum; }
    void SetValue(double value) override
    {
        value_ = value;
        values.push_back(value);
        onMainThread = onMainThread && QThread::currentThread() == mainThread;
    }
    void SetRange(double minimum, double maximum) override
    {
        this->minimum = minimum;
        this->maximum = maximum;
    }
    double minimum = 0;
    double maximum = 0;
    std::vector<double> values;
    bool onMainThread = true;
    QThread *mainThread = QThread::currentThread();

private:
    double value_ = 0;
};

} // namespace installtest
