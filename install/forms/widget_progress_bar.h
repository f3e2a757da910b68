#pragma once

#include "install/progress_bar_view.h"

#include <QPointer>
#include <QProgressBar>

// A window's progress bar as the download manager and the file operations
// drive it; a bar whose window has gone is left alone. The caller's range can
// be a byte count beyond what a widget's int holds, so the widget shows the
// same fraction on a fixed scale of its own.
class TWidgetProgressBar : public ProgressBarView {
public:
    explicit TWidgetProgressBar(QProgressBar *bar);
    double Value() const override { return value_; }
    double Minimum() const override { return minimum_; }
    double Maximum() const override { return maximum_; }
    void SetValue(double value) override;
    void SetRange(double minimum, double maximum) override;

private:
    void Draw();

    QPointer<QProgressBar> bar_;
    double minimum_ = 0;
    double maximum_ = 100;
    double value_ = 0;
};
