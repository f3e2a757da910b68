#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <memory>

namespace testsupport {

// What the X server shows: the root window of the display in DISPLAY, read
// through a connection of its own, so that reading it neither flushes nor
// waits for the connection of the program on screen.
class RootWindow {
public:
    RootWindow();
    ~RootWindow();
    RootWindow(const RootWindow &) = delete;
    RootWindow &operator=(const RootWindow &) = delete;

    bool IsOpen() const;
    // The screen's pixels in `area` (null when it cannot be read).
    QImage Capture(const QRect &area) const;
    // Where the mapped windows on top of the root lie, bottom first.
    QList<QRect> MappedWindows() const;
    // Where the window that has the keyboard (the X input focus) lies on the
    // screen; null while the keyboard is with the root window, with the
    // window under the pointer, or with nobody.
    QRect FocusedWindow() const;
    // The screen's size.
    QSize Size() const;
    // A window manager has announced itself on the display.
    bool HasWindowManager() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

// The share of pixels in which two pictures of one size differ; 1 when their
// sizes differ.
double DifferingShare(const QImage &a, const QImage &b);

} // namespace testsupport
