#pragma once

#include "tests/support/screen/root_window.h"
#include "tests/support/screen/window_manager.h"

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

// The display a run is driven on: openbox on it when asked, and its root
// window, from which what the screen shows is read.
struct DrivenDisplay {
    testsupport::WindowManager manager;
    std::optional<testsupport::RootWindow> screen;
};
// Sets `display` up for a run as root or as an ordinary user, with or
// without a window manager: skips the test when such a run cannot be driven
// here, and fails it when openbox does not start or there is no X display;
// the caller then returns (testing::Test::IsSkipped, HasFatalFailure).
void SetUpDrivenDisplay(DrivenDisplay &display, bool asRoot, bool windowManager);

// The visible top-level windows of the display with their place on it.
std::vector<std::pair<QString, QRect>> VisibleWindows();
std::optional<std::pair<QString, QRect>> VisibleWindowOfSize(QSize size);

} // namespace apptest
