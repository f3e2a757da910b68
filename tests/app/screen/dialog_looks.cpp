/*
 * Describes three dialogs of the program by their size, a check of colours in regions of their
 * picture and the rectangles of their two buttons, and finds such a dialog among the root window's
 * mapped windows. A caller gets the rectangle from DialogPlace, captures it, and passes the
 * picture to a look's drawn function or to EnterButtonMarked; every region is measured from the
 * picture's top-left. Each drawn function starts from FrameDrawn's title band, button band and
 * no-black checks and adds a check of its own body.
 */
#include "tests/app/screen/dialog_looks.h"

#include "tests/support/screen_colours.h"

#include <QColor>

namespace apptest {

namespace {

// A window manager may frame a dialog by a few pixels.
constexpr int kFrameSlack = 8;
const QColor kTitleBand(0x2f, 0x3f, 0x55);
const QColor kBody(0xef, 0xef, 0xef);
const QColor kButtonBand(0xdd, 0xe3, 0xea);

using testsupport::Share;

// Exact equality: a colour one level off the wanted one does not count.
bool Is(const QColor &wanted, const QColor &seen)
{
    return seen == wanted;
}

// What every dialog of ours shows: the dark title band with its title's
// letters, the light button band, nowhere black.
bool FrameDrawn(const QImage &shot)
{
    // The title band is taken 20 pixels in from either side, rows 3 to 22; the button band's
    // sample is 60 by 40 at the bottom left.
    const QRect title(20, 3, shot.width() - 40, 20);
    const QRect buttons(5, shot.height() - 45, 60, 40);
    return Share(shot, title, [](const QColor &c) { return Is(kTitleBand, c); }) > 0.6
           && testsupport::ColourCount(shot, title) > 8
           && Share(shot, buttons, [](const QColor &c) { return Is(kButtonBand, c); }) > 0.9
           && Share(shot, shot.rect(), [](const QColor &c) { return c == Qt::black; }) < 0.01;
}

bool AgreementDrawn(const QImage &shot)
{
    // Rows 100 to 249 must be mostly white, and the strip at (5, 30), 300 by 20, must hold more
    // than 8 colours.
    const QRect text(20, 100, shot.width() - 40, 150);
    return FrameDrawn(shot) && Share(shot, text, [](const QColor &c) { return c == Qt::white; }) > 0.9
           && testsupport::ColourCount(shot, QRect(5, 30, 300, 20)) > 8;
}

bool InformationDrawn(const QImage &shot)
{
    const QRect body(0, 30, shot.width(), 115);
    return FrameDrawn(shot) && Share(shot, body, [](const QColor &c) { return Is(kBody, c); }) > 0.8
           && testsupport::ColourCount(shot, body) > 8
           && testsupport::ColourCount(shot, QRect(kInformationOk - QPoint(60, 8), QSize(120, 16))) > 8;
}

bool QuestionDrawn(const QImage &shot)
{
    const QRect body(0, 30, shot.width(), 115);
    // The question passes with half its body in the body colour, where the information needs 80
    // percent.
    return FrameDrawn(shot) && Share(shot, body, [](const QColor &c) { return Is(kBody, c); }) > 0.5
           && testsupport::ColourCount(shot, body) > 8;
}

// The buttons lie in the band of the last 50 pixels, 26 high at 14 in it:
// the agreement's Yes and Cancel, the information's OK, the question's Yes
// and No.
constexpr int kButtonTop = 14;
constexpr int kButtonHeight = 26;

// For the agreement's 400 pixel height the button's top is 400 - 50 + 14 = 364, so it covers rows
// 364 to 389.
QRect Button(QSize dialog, int left, int width)
{
    return QRect(left, dialog.height() - 50 + kButtonTop, width, kButtonHeight);
}

} // namespace

const DialogLook kAgreementLook {"agreement", QSize(572, 400), &AgreementDrawn, Button(QSize(572, 400), 306, 122),
                                 Button(QSize(572, 400), 148, 122)};
// A null other button makes EnterButtonMarked check the OK button alone.
const DialogLook kInformationLook {"information", QSize(472, 200), &InformationDrawn, Button(QSize(472, 200), 146, 181),
                                   QRect()};
const DialogLook kQuestionLook {"question", QSize(472, 200), &QuestionDrawn, Button(QSize(472, 200), 98, 122),
                                Button(QSize(472, 200), 256, 122)};

bool EnterButtonMarked(const DialogLook &look, const QImage &shot)
{
    return testsupport::ButtonMarked(shot, look.enterButton)
           && (look.otherButton.isNull() || testsupport::ButtonUnmarked(shot, look.otherButton));
}

QRect DialogPlace(const testsupport::RootWindow &root, QSize size)
{
    // The first mapped window that fits wins.
    for (const QRect &window : root.MappedWindows()) {
        const QSize extra = window.size() - size;
        // A window of 580 by 408 at (100, 50) fits a 572 by 400 dialog with 8 to spare each way;
        // centres 389,253 and 285,199 give QRect(104, 54, 572, 400).
        if (extra.width() >= 0 && extra.height() >= 0 && extra.width() <= kFrameSlack && extra.height() <= kFrameSlack)
            return QRect(window.center() - QRect(QPoint(), size).center(), size);
    }
    return {};
}

} // namespace apptest
