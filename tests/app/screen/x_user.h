#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace apptest {

// A user at the X server's keyboard and mouse: xdotool's input goes through
// XTEST, as a real device's does.
QString Xdotool(const QStringList &arguments);
void Click(QPoint where);
// Keys by their X names, a tenth of a second apart.
void Keys(const QStringList &keys);
// Puts the pointer where nothing of the program will ever lie.
void ParkPointer();
// Why a run on the screen cannot be driven here (xdotool or openbox missing,
// or a run as root asked of a user who is not); empty when it can.
QString CannotDriveARun(bool asRoot);

// The visible top-level windows of the display with their place on it.
std::vector<std::pair<QString, QRect>> VisibleWindows();
std::optional<std::pair<QString, QRect>> VisibleWindowOfSize(QSize size);

} // namespace apptest
