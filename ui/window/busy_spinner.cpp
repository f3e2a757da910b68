/*
 * A timer, started on show and stopped on hide, moves the head one dot per tick and repaints;
 * painting fades each dot by how far it trails the head.
 */
#include "ui/window/busy_spinner.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

TBusySpinner::TBusySpinner(QWidget *parent) : QWidget(parent)
{
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
}

void TBusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void TBusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

void TBusySpinner::Advance()
{
    step_ = (step_ + 1) % kDots;
    update();
}

// The dots behind the head fade, so the eye reads the direction it turns.
void TBusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal side = std::min(width(), height());
    const qreal dot = side / 10;
    const qreal radius = side / 2 - dot;
    const QPointF centre = QRectF(rect()).center();
    QColor colour = palette().color(QPalette::Highlight);
    for (int i = 0; i < kDots; ++i) {
        // Steps dot i trails the head, 0 to 11: head at 2, dot 5 gives (2 - 5 + 12) % 12 = 9.
        const int behind = (step_ - i + kDots) % kDots;
        // Alpha 1 at the head, 0.25 eleven behind.
        colour.setAlphaF(1.0 - 0.75 * behind / (kDots - 1));
        painter.setBrush(colour);
        // Minus a quarter turn puts dot 0 at the top.
        const qreal angle = 2 * std::numbers::pi * i / kDots - std::numbers::pi / 2;
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        painter.drawEllipse(at, dot, dot);
    }
}
