#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The header picture under the title bar: the program's title on the
// maker's blue.
QPixmap HeaderPicture(const QString &title, QSize size);
