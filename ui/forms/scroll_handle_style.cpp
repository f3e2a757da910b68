/*
 * Draws a scroll bar through the wrapped style with its handle left out, then paints the handle
 * itself as one rounded, antialiased rectangle, inset from the groove and darkened while the mouse
 * is over it. Any other complex control, or a bar whose option asks for no handle, goes straight
 * to the wrapped style.
 */
#include "ui/forms/scroll_handle_style.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace {

// The handle keeps this much of the groove free around it.
constexpr int kHandleMargin = 2;
constexpr qreal kHandleRadius = 4;
constexpr int kHoverDarker = 125;

} // namespace

TScrollHandleStyle::TScrollHandleStyle(const QColor &handle) : handle_(handle) {}

void TScrollHandleStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                            QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarSlider)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The rest of the bar is drawn from a copy with the handle's bit cleared, so the wrapped
    // style's own handle never shows under the rounded one.
    QStyleOptionSlider rest = *bar;
    rest.subControls &= ~SC_ScrollBarSlider;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)
                             .adjusted(kHandleMargin, kHandleMargin, -kHandleMargin, -kHandleMargin);
    // A handle narrower or shorter than twice the margin leaves nothing to paint: a handle 3
    // pixels wide becomes -1 wide here.
    if (slider.isEmpty())
        return;
    const bool underMouse = (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // darker(125) divides the colour's value by 1.25.
    painter->setBrush(underMouse ? handle_.darker(kHoverDarker) : handle_);
    painter->drawRoundedRect(slider, kHandleRadius, kHandleRadius);
    painter->restore();
}
