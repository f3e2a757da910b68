// The assembled program on a screen smaller than its window (800x600) and on
// a large one at twice the scale (1920x1080, QT_SCALE_FACTOR=2), as a user
// meets it at a first start: the language question answered by Enter; the
// main window inside the screen with its title bar (the only handle of the
// borderless window, with its minimise and close buttons) and its Exit and
// download buttons drawn on the screen; the run's end box inside the screen
// and closed by Enter; then Enter pressing the glowing download button, as
// a default button is pressed; and the Exit button, clicked where the screen
// shows it, ending the run. Judged on the X server's root window, without
// and with a window manager, as root and as an ordinary user; the keys and
// the click go through the X server (XTEST, by xdotool). The screen's size
// comes from the display (QUILLON_SCREEN_SIZE), the program's scale from
// QUILLON_PROGRAM_SCALE.
#include "tests/app/program_run.h"
#include "tests/app/screen/dialog_looks.h"
#include "tests/app/screen/x_user.h"
#include "tests/app/served_offer.h"

#include "tests/server/test_server.h"
#include "tests/support/confined_changes.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen_colours.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen/window_manager.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace apptest {
namespace {

// Under load an ordinary user's run has taken close to a minute from its
// start to its first dialog, and at a load of 70 over two minutes.
constexpr int kStageMs = 180000;
// What Enter is given to press the button before it counts as lost.
constexpr int kPressMs = 15000;
constexpr int kRunMs = 600000;
// No dialog for this long, with the failure said: the run has come to rest.
constexpr qint64 kQuietMs = 1000;
// The window's parts in its own (unscaled) pixels: the title bar's band with
// the close button at its right end; the Exit button at the bottom right and
// the download button somewhere in the band left of it.
constexpr int kTitleHeight = 27;
constexpr int kCloseWidth = 32;
constexpr int kEdge = 8;
constexpr QSize kExit(129, 25);
constexpr int kDownloadBand = 240;
const QColor kTitleColour(0x2f, 0x3f, 0x55);
// Narrower than any screen's share of the main window, wider than a dialog.
constexpr int kLeastMainWidth = 700;
// A window just mapped is drawn within this.
constexpr int kDrawnWithinMs = 10000;

enum class EUser { Root, Ordinary };
using FitCase = std::tuple<bool /*window manager*/, EUser>;

std::string CaseName(const FitCase &fit)
{
    const auto [windowManager, user] = fit;
    return std::string(windowManager ? "Openbox" : "BareDisplay") + (user == EUser::Root ? "Root" : "OrdinaryUser");
}

int ProgramScale()
{
    return std::max(1, qEnvironmentVariableIntValue("QUILLON_PROGRAM_SCALE"));
}

// The keyboard is with a window on the screen: not with a window manager's
// own small window off it.
bool KeyboardOnScreen(const QRect &focus, const QRect &screen)
{
    return focus.width() > 20 && focus.height() > 20 && screen.intersects(focus);
}

// A caption's letters on an enabled button; a disabled one draws them grey.
bool IsDarkLetter(const QColor &colour)
{
    return colour.value() < 60;
}

// Where the program's window and its parts lie on the screen.
struct MainParts {
    QRect window;
    QRect titleBar;
    QRect closeButton;
    QRect exitButton;
    QRect downloadBand;
};

MainParts PartsOf(const QRect &window, int scale)
{
    MainParts parts;
    parts.window = window;
    parts.titleBar = QRect(window.left(), window.top(), window.width(), kTitleHeight * scale);
    parts.closeButton = QRect(window.right() + 1 - kCloseWidth * scale, window.top(), kCloseWidth * scale,
                              kTitleHeight * scale);
    parts.exitButton = QRect(QPoint(window.right() + 1 - (kEdge + kExit.width()) * scale,
                                    window.bottom() + 1 - (kEdge + kExit.height()) * scale),
                             kExit * scale);
    parts.downloadBand = QRect(parts.exitButton.left() - kDownloadBand * scale, parts.exitButton.top(),
                               (kDownloadBand - 2) * scale, parts.exitButton.height());
    return parts;
}

std::string Described(const QRect &r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// The largest window mapped on the root: the main window, or the window
// manager's frame round it.
QRect LargestWindow(const QList<QRect> &mapped)
{
    QRect largest;
    for (const QRect &window : mapped) {
        if (qint64(window.width()) * window.height() > qint64(largest.width()) * largest.height())
            largest = window;
    }
    return largest;
}

// A window mapped over the main window, smaller than it: a dialog, or the
// window manager's frame round one.
QRect DialogOver(const QList<QRect> &mapped, const QRect &main)
{
    for (const QRect &window : mapped) {
        if (window != main && window.width() > 100 && window.height() > 100 && window.width() < main.width())
            return window;
    }
    return {};
}

// The run's failure said in red over the tree.
bool FailureSaid(const QImage &screen, const QRect &window)
{
    return testsupport::CountPixels(screen, window, [](const QColor &c) {
               return c.red() > 200 && c.green() < 80 && c.blue() < 80;
           })
           > 50;
}

// The title bar drawn on the screen: its dark band across the window, and
// the close button at its right end drawn with its letter.
bool TitleBarDrawn(const QImage &screen, const MainParts &parts)
{
    const QRect band = parts.titleBar.adjusted(0, 0, -2 * kCloseWidth * ProgramScale(), 0);
    return testsupport::Share(screen, band, [](const QColor &c) { return c == kTitleColour; }) > 0.5
           && testsupport::CountPixels(screen, parts.closeButton, [](const QColor &c) { return c.value() < 110; }) > 0
           && testsupport::Share(screen, parts.closeButton, [](const QColor &c) { return c == kTitleColour; }) < 0.9;
}

bool ButtonDrawn(const QImage &screen, const QRect &button)
{
    return testsupport::CountPixels(screen, button, IsDarkLetter) > 10;
}

class ScreenFit : public testing::TestWithParam<FitCase> {
protected:
    void SaveForLooking(const QImage &image, const QString &what) const
    {
        const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
        if (!folder.isEmpty() && !image.isNull())
            image.save(QDir(folder).filePath(QStringLiteral("screen_fit_%1x%2_%3_%4.png")
                                                 .arg(screenSize_.width())
                                                 .arg(screenSize_.height())
                                                 .arg(QString::fromStdString(CaseName(GetParam())), what)));
    }

    QSize screenSize_;
};

TEST_P(ScreenFit, TheWindowAndItsDialogsLieOnTheScreenAndEnterPressesTheGlowingButton)
{
    const auto [windowManager, user] = GetParam();
    apptest::DrivenDisplay display;
    apptest::SetUpDrivenDisplay(display, user == EUser::Root, windowManager);
    if (IsSkipped() || HasFatalFailure())
        return;
    const testsupport::RootWindow &screen = *display.screen;
    screenSize_ = screen.Size();
    const QRect screenRect(QPoint(0, 0), screenSize_);
    const int scale = ProgramScale();
    ParkPointer();

    ServedProgramOnDisplay served(user == EUser::Ordinary, kRunMs);
    if (HasFatalFailure())
        return;
    ProgramFolder &program = served.program;
    const testsupport::SampleOffer &offer = served.offer;
    program.SetEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    // English is preselected in the language question.
    program.SetEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // A first start: the language is asked before anything else.
    testsupport::Remove(program.FilePath(QStringLiteral("jezyk.ini")));

    enum class EStage { Language, MainWindow, EndBox, AfterEndBox, Ticked, Pressed, Rest, Exiting };
    EStage stage = EStage::Language;
    QDeadlineTimer deadline(kStageMs);
    QString failure;
    MainParts main;
    bool titleBarDrawn = false;
    bool exitDrawn = false;
    bool downloadDrawn = false;
    QRect endBox;
    QRect focusAfterEndBox;
    bool mainSeen = false;
    QDeadlineTimer mainMapped;
    QElapsedTimer quiet;
    // The dialogs seen, as they lay on the screen.
    QList<QRect> dialogs;
    bool answered = false;
    const QSize information = kInformationLook.size * scale;
    const auto next = [&](EStage to, int ms = kStageMs) {
        stage = to;
        deadline = QDeadlineTimer(ms);
    };
    program.CloseWindowWhen([&] {
        if (!failure.isEmpty())
            return true;
        if (deadline.hasExpired()) {
            SaveForLooking(screen.Capture(screenRect), QStringLiteral("stuck"));
            const QString keyboard = focusAfterEndBox.isNull()
                                         ? QStringLiteral("nobody's window")
                                         : QStringLiteral("the window at ") + QString::fromStdString(Described(focusAfterEndBox));
            switch (stage) {
            case EStage::AfterEndBox: {
                const QString id = Xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).trimmed();
                failure = QStringLiteral("after the end box the keyboard stayed with ") + keyboard + QStringLiteral(" (")
                          + id + QLatin1Char(' ') + Xdotool({QStringLiteral("getwindowname"), id}).trimmed()
                          + QStringLiteral(" ") + Xdotool({QStringLiteral("getwindowgeometry"), id}).simplified()
                          + QLatin1Char(')');
                break;
            }
            case EStage::Ticked:
                failure = QStringLiteral("Space after the end box ticked nothing in the tree");
                break;
            case EStage::Pressed:
                failure = QStringLiteral("Enter after the end box did not press the download button");
                break;
            default:
                failure = QStringLiteral("stuck at stage %1").arg(int(stage));
            }
            return true;
        }
        const QList<QRect> mapped = screen.MappedWindows();
        const QImage shot = screen.Capture(screenRect);
        switch (stage) {
        case EStage::Language: {
            // Enter once the question has the keyboard.
            if (!program.Trace().contains(QStringLiteral("asking for the language"))
                || !KeyboardOnScreen(screen.FocusedWindow(), screenRect))
                return false;
            SaveForLooking(shot, QStringLiteral("language"));
            Keys({QStringLiteral("Return")});
            next(EStage::MainWindow);
            return false;
        }
        case EStage::MainWindow: {
            const QRect window = LargestWindow(mapped);
            if (window.width() < kLeastMainWidth)
                return false;
            if (!mainSeen) {
                mainSeen = true;
                mainMapped = QDeadlineTimer(kDrawnWithinMs);
            }
            main = PartsOf(window, scale);
            titleBarDrawn = TitleBarDrawn(shot, main);
            exitDrawn = ButtonDrawn(shot, main.exitButton);
            // Judged at the end: a window off the screen goes on all the same.
            if ((!titleBarDrawn || !exitDrawn) && mainMapped.remainingTime() > 0)
                return false;
            SaveForLooking(shot, QStringLiteral("main_window"));
            next(EStage::EndBox);
            return false;
        }
        case EStage::EndBox: {
            endBox = DialogPlace(screen, information);
            if (endBox.isNull() || !endBox.intersects(screen.FocusedWindow()))
                return false;
            dialogs.append(endBox);
            SaveForLooking(shot, QStringLiteral("end_box"));
            Keys({QStringLiteral("Return")});
            next(EStage::AfterEndBox);
            return false;
        }
        case EStage::AfterEndBox:
            // The keyboard comes back to the window once the box has gone.
            if (!DialogPlace(screen, information).isNull())
                return false;
            focusAfterEndBox = screen.FocusedWindow();
            if (!main.window.intersects(focusAfterEndBox))
                return false;
            SaveForLooking(shot, QStringLiteral("after_end_box"));
            // Space ticks the databases in the tree, which has the focus.
            Keys({QStringLiteral("space")});
            next(EStage::Ticked, kPressMs);
            return false;
        case EStage::Ticked:
            if (!ButtonDrawn(shot, main.downloadBand))
                return false;
            downloadDrawn = true;
            SaveForLooking(shot, QStringLiteral("ticked"));
            Keys({QStringLiteral("Return")});
            next(EStage::Pressed, kPressMs);
            return false;
        case EStage::Pressed:
            // Pressed, the button is greyed while the databases come.
            if (ButtonDrawn(shot, main.downloadBand))
                return false;
            SaveForLooking(shot, QStringLiteral("pressed"));
            quiet.restart();
            next(EStage::Rest);
            return false;
        case EStage::Rest: {
            // What the run then shows (the database's download fails: the
            // test server does not have it) is closed by Escape as a user
            // closes it; once the run has said so and nothing has shown for
            // a while, Exit is clicked where the screen shows it.
            const QRect dialog = DialogOver(mapped, main.window);
            if (!dialog.isNull()) {
                if (dialog.intersects(screen.FocusedWindow())) {
                    dialogs.append(dialog);
                    SaveForLooking(shot, QStringLiteral("rest_dialog%1").arg(dialogs.size()));
                    Keys({QStringLiteral("Escape")});
                }
                quiet.restart();
                return false;
            }
            // At rest the window says in red over the tree why the
            // database did not come.
            if (quiet.elapsed() < kQuietMs || !FailureSaid(shot, main.window))
                return false;
            SaveForLooking(shot, QStringLiteral("at_rest"));
            Click(main.exitButton.center());
            next(EStage::Exiting);
            return false;
        }
        case EStage::Exiting: {
            // After a failed download closing asks first: Yes has the focus.
            const QRect question = DialogOver(mapped, main.window);
            if (!question.isNull() && question.intersects(screen.FocusedWindow()) && !answered) {
                dialogs.append(question);
                SaveForLooking(shot, QStringLiteral("exit_question"));
                Keys({QStringLiteral("Return")});
                answered = true;
            }
            return false;
        }
        }
        return false;
    });

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished) << failure.toStdString() << "\ntrace:\n" << program.Trace().right(3000).toStdString();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_FALSE(main.window.isNull()) << "the main window never showed";
    EXPECT_TRUE(screenRect.contains(main.titleBar))
        << "the title bar lies at " << Described(main.titleBar) << " on a screen of " << Described(screenRect);
    EXPECT_TRUE(screenRect.contains(main.exitButton))
        << "the Exit button lies at " << Described(main.exitButton) << " on a screen of " << Described(screenRect);
    EXPECT_TRUE(screenRect.contains(main.downloadBand))
        << "the download button's band lies at " << Described(main.downloadBand) << " on a screen of "
        << Described(screenRect);
    EXPECT_TRUE(titleBarDrawn) << "the screen does not show the title bar at " << Described(main.titleBar);
    EXPECT_TRUE(exitDrawn) << "the screen does not show the Exit button at " << Described(main.exitButton);
    EXPECT_TRUE(downloadDrawn) << "the screen never showed the download button in " << Described(main.downloadBand);
    EXPECT_FALSE(endBox.isNull()) << "the end box never showed";
    EXPECT_GE(dialogs.size(), 2) << "no dialog showed after the databases' download";
    for (const QRect &dialog : dialogs) {
        EXPECT_TRUE(screenRect.contains(dialog)) << "a dialog lies at " << Described(dialog);
        EXPECT_LE(dialog.width(), screenRect.width() * 2 / 3 + 1) << "a dialog is " << dialog.width() << " wide";
    }
    EXPECT_EQ(stage, EStage::Exiting);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_EQ(testsupport::ReadFile(program.FilePath(testsupport::SampleOffer::kModule)), offer.offeredModule);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenFit,
                         testing::Combine(testing::Bool(), testing::Values(EUser::Root, EUser::Ordinary)),
                         [](const testing::TestParamInfo<FitCase> &info) { return CaseName(info.param); });

} // namespace
} // namespace apptest
