#pragma once

#include "install/job_progress.h"

#include <QPointer>
#include <QProgressBar>

// A window's progress bar as the download manager drives it; a bar whose
// window has gone is left alone.
class TWidgetProgressBar : public TProgressBar {
public:
    explicit TWidgetProgressBar(QProgressBar *bar) : bar_(bar) {}
    void SetPosition(int percent) override
    {
        if (bar_)
            bar_->setValue(percent);
    }

private:
    QPointer<QProgressBar> bar_;
};
