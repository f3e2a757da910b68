#include "ui/window/group_frame.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace {

// The style's gap above its frame, and the clear outer column and row of the
// picture it draws the frame from.
constexpr int kTopGap = 3;
constexpr int kClearEdge = 1;

// The colour `steps` levels of value below `colour`.
QColor Darker(const QColor &colour, int steps)
{
    QColor darker = colour;
    darker.setHsv(colour.hsvHue(), colour.hsvSaturation(), std::max(0, colour.value() - steps), colour.alpha());
    return darker;
}

} // namespace

TGroupFrame::TGroupFrame(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

void TGroupFrame::paintEvent(QPaintEvent *event)
{
    // Only the one style's frame is drawn here; any other style draws its own.
    if (style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QPainter painter(this);
    // Below the title, where the style puts its frame.
    const int titleHeight = title().isEmpty() && !isCheckable()
                        ? 0
                        : std::max(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this),
                                   option.fontMetrics.height());
    const QRect frame = style()
                            ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this)
                            .adjusted(kClearEdge, titleHeight + kTopGap + kClearEdge, 0, 0);
    const QColor window = palette().color(QPalette::Window);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Darker(window, 24));
    painter.setBrush(Darker(window, 3));
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    painter.setPen(Darker(window, 7));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(frame).adjusted(1.5, 1.5, -1.5, -1.5), 1, 1);
    painter.restore();
    // The title, and a check box were there one, as the style draws them.
    option.subControls &= ~QStyle::SC_GroupBoxFrame;
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
}
