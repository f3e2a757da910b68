#pragma once

#include "tests/support/screen/root_window.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace apptest {

// How one of the program's dialogs looks once it has drawn itself, and where
// its controls lie in it, so that the screen can be judged and clicked from
// outside the program.
struct DialogLook {
    const char *name;
    QSize size;
    // The picture of the dialog's rectangle shows it drawn: its bands in
    // their colours, text on them, nowhere black.
    bool (*drawn)(const QImage &shot);
    // The button that Enter presses as the dialog opens, marked so; the
    // other button, if any, is not.
    QRect enterButton;
    QRect otherButton;
};

// The licence agreement: a box to tick, then Yes; Cancel refuses.
extern const DialogLook kAgreementLook;
constexpr QPoint kAgreementBox(14, 338);
constexpr QPoint kAgreementYes(208, 376);
// An information such as "The files have been updated", with OK alone.
extern const DialogLook kInformationLook;
constexpr QPoint kInformationOk(236, 176);
// A question such as the exit question: Yes has the focus, No is beside it.
extern const DialogLook kQuestionLook;
constexpr QPoint kQuestionYes(98 + 61, 150 + 14 + 13);
constexpr QPoint kQuestionNo(256 + 61, 150 + 14 + 13);

// The screen shows the button that Enter presses marked, and the other one
// not.
bool EnterButtonMarked(const DialogLook &look, const QImage &shot);

// The dialog's place on the screen: a mapped window of its size, or a window
// manager's frame a little larger with the dialog in its middle; null when
// none is mapped.
QRect DialogPlace(const testsupport::RootWindow &root, QSize size);

} // namespace apptest
