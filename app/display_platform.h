#pragma once

#include <QString>

struct xcb_connection_t;

// The program also runs where nobody sees it (a server, a test): without a
// display it draws offscreen, and then it shows no window that would wait
// for an answer.

// Chooses the offscreen platform when none is set and there is no X11 or
// Wayland display. Called before the application object exists.
void UseOffscreenWithoutDisplay();

// Whether windows can be seen and answered.
bool CanShowWindows();

// A look at the X display the run is to draw on, before the application
// object exists: Qt would end the process with an abort where it cannot be
// reached. The connection it made stays open until Release, called once the
// application has made its own: a server left without clients resets itself
// (Xvfb), keeping the next client waiting some 80 ms, or ends (Xvfb
// -terminate), leaving the program no display at all.
class TDisplayCheck {
public:
    TDisplayCheck();
    ~TDisplayCheck();
    TDisplayCheck(const TDisplayCheck &) = delete;
    TDisplayCheck &operator=(const TDisplayCheck &) = delete;

    // Why the display cannot be used (a DISPLAY that names one nobody
    // serves: an ssh session without X forwarding, say); empty when it
    // answers or the run draws elsewhere.
    const QString &Problem() const { return problem_; }
    void Release();

private:
    xcb_connection_t *connection_ = nullptr;
    QString problem_;
};
