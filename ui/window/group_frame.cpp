#include "ui/window/group_frame.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

#include <algorithm>

namespace {

// The style's gap above its frame, and the clear outer column and row of the
// picture it draws the frame from.
constexpr int kTopGap = 3;
constexpr int kClearEdge = 1;

// How far, each way from a corner of the frame, its rounding reaches with
// its anti-aliasing; beyond it the frame's lines run straight along pixel
// rows and columns.
constexpr int kCorner = 4;

// The colour `steps` levels of value below `colour`.
QColor Darker(const QColor &colour, int steps)
{
    QColor darker = colour;
    darker.setHsv(colour.hsvHue(), colour.hsvSaturation(), std::max(0, colour.value() - steps), colour.alpha());
    return darker;
}

struct FrameColours {
    QColor border;
    QColor face;
    QColor inner;
};

// The style's frame: a rounded border around the face, a fainter rounded
// line inside it, both on pixel centres and anti-aliased.
void DrawRoundedFrame(QPainter &painter, const QRect &frame, const FrameColours &colours)
{
    painter.setPen(colours.border);
    painter.setBrush(colours.face);
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    painter.setPen(colours.inner);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(frame).adjusted(1.5, 1.5, -1.5, -1.5), 1, 1);
}

// The same pixels as DrawRoundedFrame: the anti-aliased lines along a whole
// box's edges took most of the window's first paint, yet away from the corners
// each covers whole pixels. There the lines and the face are filled; each
// corner is drawn as DrawRoundedFrame draws it, from a frame just large enough
// to hold the corner, clipped to the corner.
void DrawFrame(QPainter &painter, const QRect &frame, const FrameColours &colours)
{
    const int width = frame.width(), height = frame.height();
    if (width < 2 * kCorner + 1 || height < 2 * kCorner + 1) {
        DrawRoundedFrame(painter, frame, colours);
        return;
    }
    const int left = frame.left(), top = frame.top(), right = frame.right(), bottom = frame.bottom();
    const int across = width - 2 * kCorner, down = height - 2 * kCorner;
    for (const int inset : {0, 1}) {
        const QColor &line = inset == 0 ? colours.border : colours.inner;
        painter.fillRect(QRect(left + kCorner, top + inset, across, 1), line);
        painter.fillRect(QRect(left + kCorner, bottom - inset, across, 1), line);
        painter.fillRect(QRect(left + inset, top + kCorner, 1, down), line);
        painter.fillRect(QRect(right - inset, top + kCorner, 1, down), line);
    }
    painter.fillRect(QRect(left + kCorner, top + 2, across, height - 4), colours.face);
    painter.fillRect(QRect(left + 2, top + kCorner, kCorner - 2, down), colours.face);
    painter.fillRect(QRect(right - kCorner + 1, top + kCorner, kCorner - 2, down), colours.face);
    const QSize corner(kCorner, kCorner), cornerFrame(2 * kCorner, 2 * kCorner);
    const QPoint corners[] = {{left, top}, {right - kCorner + 1, top}, {left, bottom - kCorner + 1},
                              {right - kCorner + 1, bottom - kCorner + 1}};
    for (const QPoint &place : corners) {
        // The small frame shares this corner with the whole one.
        QRect small(QPoint(left, top), cornerFrame);
        small.moveRight(place.x() == left ? small.right() : right);
        small.moveBottom(place.y() == top ? small.bottom() : bottom);
        painter.save();
        painter.setClipRect(QRect(place, corner));
        DrawRoundedFrame(painter, small, colours);
        painter.restore();
    }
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
    DrawFrame(painter, frame, {Darker(window, 24), Darker(window, 3), Darker(window, 7)});
    painter.restore();
    // The title, and a check box were there one, as the style draws them.
    option.subControls &= ~QStyle::SC_GroupBoxFrame;
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
}
