/*
 * Helpers for the dialog-words screen tests and the fixture those tests share. PumpUntil is the
 * polling loop beneath most of the other helpers. OnScreen turns toolkit coordinates into X server
 * pixels before the root window is read. DrawnOnScreen waits until the screen matches the widget's
 * own drawing, and FrameOnScreen picks a window manager's frame out of the mapped windows. SetUp
 * loads the case's language into the global TLUM and shows the main window; TearDown clears every
 * global that SetUp or a test set.
 */
#include "tests/ui_forms/screen/dialog_words.h"

#include "install/forms/form_message.h"
#include "tests/app/screen/x_user.h"
#include "tests/support/environment/environment_fixture.h"
#include "tests/support/screen_colours.h"

#include <QCursor>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

namespace formstest {

std::string CaseName(const WordsCase &words)
{
    // The display name is appended to the language name, so {{"lang3","German"}, true} gives
    // "GermanOpenbox".
    return std::string(std::get<1>(std::get<0>(words))) + (std::get<1>(words) ? "Openbox" : "BareDisplay");
}

bool PumpUntil(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // done is asked once more after the loop, so a success that comes just at the deadline still
    // counts.
    return done();
}

void ParkPointer()
{
    apptest::Xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    // Waits the default time until the toolkit reports the pointer at 0,0; the result is not
    // checked.
    PumpUntil([] { return QCursor::pos() == QPoint(0, 0); });
}

QRect ScreenPlace(const QWidget &widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

QRect OnScreen(const QRect &place)
{
    // At a ratio of 2, the place 30,60 851x653 becomes 60,120 1702x1306; qRound keeps fractional
    // ratios on whole pixels.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    return QRect(QPoint(qRound(place.x() * scale), qRound(place.y() * scale)),
                 QSize(qRound(place.width() * scale), qRound(place.height() * scale)));
}

QImage DrawnOnScreen(const testsupport::RootWindow &root, QWidget &window, const QRect &part)
{
    // A null part stands for the whole window, in the window's own coordinates.
    const QRect inWindow = part.isNull() ? window.rect() : part;
    QImage screen;
    const bool drawn = PumpUntil([&] {
        screen = root.Capture(OnScreen(inWindow.translated(ScreenPlace(window).topLeft())));
        // The screen counts as drawn when at most 1% of its pixels differ from the widget's own
        // grab of the same rectangle.
        return testsupport::DifferingShare(screen, window.grab(inWindow).toImage()) <= kSameDrawing;
    });
    // A time-out gives a null image rather than the last capture.
    return drawn ? screen : QImage();
}

std::string Listed(const QList<QRect> &windows)
{
    std::string listed;
    for (const QRect &w : windows)
        listed += " " + std::to_string(w.x()) + "," + std::to_string(w.y()) + " " + std::to_string(w.width()) + "x"
                  + std::to_string(w.height());
    return listed;
}

bool MappedAt(const QList<QRect> &windows, const QRect &place)
{
    return std::any_of(windows.begin(), windows.end(), [&](const QRect &window) {
        // The window must contain the place, be at most 8 px larger each way and have its centre
        // within 4 px; a 300x208 window round a 296x204 place with the same centre passes.
        return window.contains(place) && window.width() - place.width() <= 8 && window.height() - place.height() <= 8
               && (window.center() - place.center()).manhattanLength() <= 4;
    });
}

QRect FrameOnScreen(const testsupport::RootWindow &root, const QWidget &window, std::string &mapped)
{
    constexpr int kBorder = 8;
    QRect frame;
    PumpUntil([&] {
        const QRect place = OnScreen(ScreenPlace(window));
        const QList<QRect> windows = root.MappedWindows();
        mapped = Listed(windows);
        // The topmost first: the frame is the last window on the root that holds it.
        const auto round = std::find_if(windows.rbegin(), windows.rend(), [&](const QRect &w) {
            // For a place at 100,100 of 400x300, the frame 96,70 of 408x334 passes: its top is
            // above the place and its left, right and bottom edges are 4 px out.
            return w.contains(place) && w.top() < place.top() && place.left() - w.left() <= kBorder
                   && w.right() - place.right() <= kBorder && w.bottom() - place.bottom() <= kBorder;
        });
        // Nothing matching leaves a null rectangle, which keeps the pump going until
        // kShownWithinMs.
        frame = round == windows.rend() ? QRect() : *round;
        return !frame.isNull();
    }, kShownWithinMs);
    return frame;
}

bool IsLetter(const QColor &colour)
{
    // Any colour whose HSV value is below 110 out of 255 counts as a letter's pixel.
    return colour.value() < kLetterValue;
}

void DialogWords::SetUp()
{
    if (Framed()) {
        // Started before the application (QUILLON_WINDOW_MANAGER), which
        // looks for a window manager only as it connects.
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "openbox is not installed (tools/bootstrap installs it)";
        // The window manager has to be running already, since it is started in main before the
        // application connects to the display.
        ASSERT_TRUE(root_.HasWindowManager()) << "no window manager runs (QUILLON_WINDOW_MANAGER=openbox)";
    }
    ASSERT_TRUE(root_.IsOpen()) << "no X display";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (tools/bootstrap installs it)";
    // The pointer is moved away first so that hovering lights no button in any screenshot.
    ParkPointer();
    const QString folder = envtest::ProgramFolder(env_);
    envtest::InstallTextLibrary(folder);
    envtest::InstallDeliveredDatabase(folder);
    // The language key of the case, such as "lang3", goes into the ini file that the texts are
    // loaded by.
    envtest::WriteJezykIni(folder, QString::fromLatin1(std::get<0>(std::get<0>(GetParam()))));
    general_ = envtest::MakeGeneralMod(env_);
    texts_ = std::make_unique<TXMLTlumaczenie>(folder, QStringLiteral("Quillon"), QStringLiteral("translation.xgz"),
                                               general_.get());
    ASSERT_TRUE(texts_->LoadLanguages());
    // TLUM points into texts_; TearDown clears it so that nothing keeps using it after the fixture
    // is gone.
    TLUM = texts_.get();
    // The main window off the screen's middle, so that a dialog centred
    // on the screen is not taken for one centred on the window.
    // On a small screen as much of it as the screen has room for.
    window_.setWindowTitle(QStringLiteral("Quillon"));
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Where the screen has 800x600 available, the size is bounded to 740x520 instead of 851x653.
    window_.setFixedSize(QSize(851, 653).boundedTo(room.size() - QSize(60, 80)));
    window_.move(30, 60);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, kShownWithinMs));
    TFormMessage::SetMainForm(&window_);
}

void DialogWords::TearDown()
{
    TFormMessage::SetMainForm(nullptr);
    // Clears any proxy callback a test installed, so that it does not carry over into the next
    // case.
    TFormMessage::SetProxyDialog({});
    TLUM = nullptr;
}

void DialogWords::SaveForLooking(const QImage &image, const QString &what) const
{
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (!folder.isEmpty() && !image.isNull())
        image.save(QDir(folder).filePath(QStringLiteral("words_%1_%2.png").arg(Name(), what)));
}

QImage DialogWords::WholeScreen() const
{
    return root_.Capture(OnScreen(QGuiApplication::primaryScreen()->geometry()));
}

QRect DialogWords::MainWindowOnScreen() const
{
    std::string mapped;
    // Without a window manager, the widget's own place is scaled to X pixels and the list of
    // mapped windows is not needed.
    return Framed() ? FrameOnScreen(root_, window_, mapped) : OnScreen(ScreenPlace(window_));
}

} // namespace formstest
