#pragma once

class QWidget;

// Enter and Return press the push or tool button that has the focus, as
// Space does, whether or not it is the window's default button. With the
// focus anywhere else the key goes on as before (to a dialog's default
// button, where it has one). Escape is left to the dialog's reject().
void PressFocusedButtonOnEnter(QWidget &window);

// The button that Enter presses looks so from the dialog's first paint, as
// a default button does, whether or not the dialog is active yet: the push
// button with the focus where Enter presses it, else the button the dialog
// made its default, else none (Enter then presses nothing). The look follows
// the focus; which button Enter presses stays as it was.
void MarkEnterButton(QWidget &dialog);

// Once the dialog closes, the window it was shown over gets the keyboard
// back. A window manager does that itself; on a display without one the
// keyboard stayed with nobody, and a user of the keys alone could not go on.
void ReturnKeyboardOnClose(QWidget &dialog);
