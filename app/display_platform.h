#pragma once

#include <QString>

// The program also runs where nobody sees it (a server, a test): without a
// display it draws offscreen, and then it shows no window that would wait
// for an answer.

// Chooses the offscreen platform when none is set and there is no X11 or
// Wayland display. Called before the application object exists.
void UseOffscreenWithoutDisplay();

// Whether windows can be seen and answered.
bool CanShowWindows();

// Why the X display the run is to draw on cannot be used (a DISPLAY that
// names one nobody serves: an ssh session without X forwarding, say); empty
// when it answers or the run draws elsewhere. Qt would end the process with
// an abort instead. Called before the application object exists.
QString UnreachableDisplay();
