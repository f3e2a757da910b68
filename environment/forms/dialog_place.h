#pragma once

#include <QRect>
#include <QSize>

class QLabel;
class QWidget;

// Where a window's frame, of `frame`'s size, lies inside the room nearest to
// `frame`'s place: its title bar and its far edges on the screen as long as
// it is no larger than the room, its top left on it otherwise.
QPoint KeptInside(const QRect &frame, const QRect &room);

// The room on the screen where the owner, or else the dialog, shows.
QRect ScreenRoom(const QWidget &dialog, const QWidget *owner);

// Places a dialog over the middle of its owner's window while that is on
// the screen, else of the screen, and keeps it inside the screen. While the
// dialog shows it follows the owner's window: a window manager frames a
// window just shown a moment later, and only then is the frame's place
// known.
void PlaceOver(QWidget &dialog, QWidget *owner);

// A message dialog once its word-wrapped message is fitted: the message's
// size, the dialog's width and the height of its band between the title
// and the buttons.
struct TFittedMessage {
    QSize text;
    int width;
    int middleHeight;
};

// Fits a message placed at `designed` in the band of a dialog of the
// `designedDialog` size, whose title and buttons take `bandsHeight`: the
// design while the whole text fits in it; else the message grows wider for
// its widest line until the dialog is two thirds of the room wide (longer
// lines wrap where the label breaks them: between words, and after "/" or
// "-" as Qt's line breaking allows), wider still only for a piece no break
// shortens that is longer than that, as far as the room allows, and the
// band grows as high as its lines then take, as far as the room allows.
TFittedMessage FitMessageText(const QLabel &message, const QRect &designed, QSize designedDialog, int bandsHeight,
                              const QRect &room);
