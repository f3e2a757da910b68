#pragma once

class QWidget;

// Enter and Return press the push or tool button that has the focus, as
// Space does, whether or not it is the window's default button. With the
// focus anywhere else the key goes on as before (to a dialog's default
// button, where it has one). Escape is left to the dialog's reject().
void PressFocusedButtonOnEnter(QWidget &window);
