#pragma once

#include <QRect>

class QPalette;
class QWidget;

// The banner strip's browser draws through OpenGL. A widget that does so
// inside the main window would give the whole window an OpenGL surface:
// made so from the window's first showing, that loads the display's OpenGL
// driver before the window is drawn; made so later, the window is destroyed
// and made anew, and is off the screen in between. So the browser lives in a
// small window of its own, embedded at the strip's place through a window
// container: the main window keeps its plain surface, and the driver is
// loaded only when the browser is made, after the run has asked its server.
// Nothing of the main window can lie over a window embedded in it, so the
// strip's panel is repeated inside it, over the browser until Uncover.
class TBannerWindow {
public:
    // To be shown at `place` in `parent`, filled with the panel's colours.
    TBannerWindow(QWidget *parent, const QRect &place, const QPalette &panel);
    ~TBannerWindow();
    TBannerWindow(const TBannerWindow &) = delete;
    TBannerWindow &operator=(const TBannerWindow &) = delete;

    // Where the browser goes: its top left corner is the strip's place.
    QWidget *Inside() const { return inside_; }
    // Shows the window at its place, once what it holds is in it (a window
    // made before an OpenGL child comes into it is made anew then), with the
    // panel over all else inside until Uncover.
    void Show();
    void Uncover();

private:
    QWidget *parent_;
    QRect place_;
    QWidget *inside_;
    QWidget *cover_;
    QWidget *container_ = nullptr;
};
