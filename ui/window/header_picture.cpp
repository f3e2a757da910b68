/*
 * Paints a picture of the given size: a left-to-right gradient from dark to light blue, with the
 * title in bold white, left-aligned, vertically centred and inset 20 pixels from each side.
 */
#include "ui/window/header_picture.h"

#include "ui/window_font.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

QPixmap HeaderPicture(const QString &title, QSize size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient blue(0, 0, size.width(), 0);
    blue.setColorAt(0, QColor(0x2f, 0x4f, 0x7a));
    blue.setColorAt(1, QColor(0xa9, 0xc3, 0xde));
    painter.fillRect(picture.rect(), blue);
    QFont font(WindowFontFamily());
    // Text height is two fifths of the picture's, rounded down: a 50-pixel header gets 20-pixel
    // text.
    font.setPixelSize(size.height() * 2 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect().adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    return picture;
}
