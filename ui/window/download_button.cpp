// The download button's caption by what waits and its four paths (download files, install files,
// install databases, record the chosen databases and download them); its end information says what
// failed as the run's does.
#include "ui/window/download_button.h"

#include <QPainter>
#include <QStyle>

TDownloadButton::TDownloadButton(QWidget *parent) : QPushButton(parent)
{
    setIconSize(QSize(24, 24));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setMinimumHeight(40);
    glow_.setStartValue(0);
    glow_.setKeyValueAt(0.5, 120);
    glow_.setEndValue(0);
    glow_.setDuration(1600);
    glow_.setLoopCount(-1);
    connect(&glow_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The arrow is loaded when the button is first shown: the window starts with
// it hidden, and the first picture a program loads makes Qt look through its
// picture format plugins.
void TDownloadButton::showEvent(QShowEvent *event)
{
    if (icon().isNull())
        setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    QPushButton::showEvent(event);
}

void TDownloadButton::StartGlow()
{
    if (!IsGlowing())
        glow_.start();
}

void TDownloadButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!IsGlowing() || !isEnabled())
        return;
    QPainter painter(this);
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlpha(glow_.currentValue().toInt());
    painter.setPen(QPen(colour, 3));
    painter.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 4, 4);
}
