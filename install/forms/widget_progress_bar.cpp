/*
 * Shows a double value within a double range as a fraction on the widget's fixed 0 to kScale
 * range, redrawing after each change.
 */
#include "install/forms/widget_progress_bar.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kScale = 10000;

} // namespace

TWidgetProgressBar::TWidgetProgressBar(QProgressBar *bar) : bar_(bar)
{
    if (bar_)
        bar_->setRange(0, kScale);
    Draw();
}

void TWidgetProgressBar::SetValue(double value)
{
    value_ = value;
    Draw();
}

void TWidgetProgressBar::SetRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    Draw();
}

void TWidgetProgressBar::Draw()
{
    if (!bar_)
        return;
    const double span = maximum_ - minimum_;
    // For example, range 0 to 5e9 bytes and value 2.5e9 give fraction 0.5 and bar value 5000. A
    // zero or inverted span shows empty, and values outside the range clamp to its ends.
    const double fraction = span > 0 ? std::clamp((value_ - minimum_) / span, 0.0, 1.0) : 0.0;
    bar_->setValue(int(std::lround(fraction * kScale)));
}
