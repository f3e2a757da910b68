// The assembled program started silently (/silent) on a virtual X display
// by a design program, whose drawing engine runs, with an update waiting on
// the server: the run downloads it out of sight; once it is downloaded the
// engine closes, and the run raises its window and asks whether to install
// it. The question is judged on the X server's root window and
// answered Yes through the X server, by a key or by a click where the
// screen shows Yes; then the end box that says the files went in must come,
// drawn, and be closed the same way, after which the run ends by itself, or,
// raised for good, when its window is closed by the title bar's x: without a
// question, for the run has said how it ended. The
// module on disk has the offered checksum, and no window of the run is left
// on the screen but its main window, its dialogs and its tray icon: the
// display has a system tray, so the balloons of its time in the tray show,
// and one left over would stand there. Without and with openbox, as root and
// as an ordinary user, on a large screen and at 800x600.
#include "tests/app/program_run.h"
#include "tests/app/screen/dialog_looks.h"
#include "tests/app/screen/x_user.h"
#include "tests/app/served_offer.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen/tray_host.h"
#include "tests/support/screen/window_manager.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace apptest {
namespace {

// Under load an ordinary user's run has taken close to a minute from its
// start to its first dialog.
constexpr int kStageMs = 120000;
constexpr int kRunMs = 300000;
// How long a dialog's picture must stay the same to count as drawn, and how
// long a dialog has to draw itself once mapped.
constexpr int kSettledShots = 3;
constexpr qint64 kDrawnWithinMs = 2000;
// A tray icon's window, which may stay; a balloon is larger.
constexpr int kTrayIconSide = 64;
// Three ticks of the silent run's access check: a run that goes on past
// them stays until it is closed.
constexpr qint64 kAtRestMs = 6500;
// The middle of the main window's own close button, the x at the right end
// of its title bar.
constexpr int kCloseButtonFromRight = 16;
constexpr int kCloseButtonFromTop = 13;
// The step a run rests in.
constexpr int kIdleStep = 14;

enum class EUser { Root, Ordinary };
enum class EInput { Mouse, Keys };

struct SilentCase {
    const char *name;
    bool windowManager;
    EUser user;
    EInput input;
};

// Each display, user and input once; the screen's size is the test's
// (QUILLON_SCREEN_SIZE).
const SilentCase kCases[] = {
    {"BareDisplayRootKeys", false, EUser::Root, EInput::Keys},
    {"BareDisplayOrdinaryUserMouse", false, EUser::Ordinary, EInput::Mouse},
    {"OpenboxRootMouse", true, EUser::Root, EInput::Mouse},
    {"OpenboxOrdinaryUserKeys", true, EUser::Ordinary, EInput::Keys},
};

// A dialog of ours as the screen shows it, and the button that Enter
// presses, clicked where the screen shows it.
struct Asked {
    const DialogLook &look;
    QPoint button;
};

const Asked kQuestion {kQuestionLook, kQuestionYes};
const Asked kEndBox {kInformationLook, kInformationOk};

// What the screen showed of one dialog once it stayed the same.
struct Seen {
    QImage shot;
    bool drawn = false;
    bool enterMarked = false;
    // Windows mapped beside the main window and the dialog.
    QList<QRect> others;
};

// Mapped windows other than the largest (the main window, or its frame),
// the dialog's place (or a frame round it) and a tray icon.
QList<QRect> OtherWindows(const QList<QRect> &mapped, const QRect &dialog)
{
    QRect largest;
    for (const QRect &window : mapped) {
        if (qint64(window.width()) * window.height() > qint64(largest.width()) * largest.height())
            largest = window;
    }
    QList<QRect> others;
    for (const QRect &window : mapped) {
        const bool dialogOrFrame = window.contains(dialog) && window.width() < largest.width();
        const bool trayIcon = window.width() <= kTrayIconSide && window.height() <= kTrayIconSide;
        if (window != largest && !dialogOrFrame && !trayIcon)
            others.append(window);
    }
    return others;
}

std::string Described(const QList<QRect> &windows)
{
    std::string text;
    for (const QRect &r : windows)
        text += " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
                + std::to_string(r.height());
    return text;
}

class SilentRunScreen : public testing::TestWithParam<SilentCase> {
protected:
    void SaveForLooking(const QImage &image, const QString &what) const
    {
        const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
        if (!folder.isEmpty() && !image.isNull())
            image.save(QDir(folder).filePath(
                QStringLiteral("silent_run_%1_%2.png").arg(QString::fromLatin1(GetParam().name), what)));
    }
};

TEST_P(SilentRunScreen, RaisedToAskInstallsOnYesShowsItsEndBoxAndEnds)
{
    const SilentCase &run = GetParam();
    if (const QString why = CannotDriveARun(run.user == EUser::Root); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testsupport::WindowManager manager;
    if (run.windowManager) {
        ASSERT_TRUE(manager.Start());
    }
    const testsupport::RootWindow screen;
    ASSERT_TRUE(screen.IsOpen()) << "no X display";
    // The run's tray icon and balloons show while it is out of sight.
    const testsupport::TrayHost tray;
    ASSERT_TRUE(tray.IsHosting());
    ParkPointer();

    ServedProgramOnDisplay served(run.user == EUser::Ordinary, kRunMs);
    if (HasFatalFailure())
        return;
    ProgramFolder &program = served.program;
    const testsupport::SampleOffer &offer = served.offer;
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang1\r\n");

    // The engine lives while the run downloads, so the run lives too.
    std::unique_ptr<FakeProcess> engine = program.StartEngine();
    const Asked steps[] = {kQuestion, kEndBox};
    Seen seen[std::size(steps)];
    std::size_t step = 0;
    QRect answered;
    QRect place;
    QImage last;
    int same = 0;
    QString failure;
    QDeadlineTimer stage(kStageMs);
    QElapsedTimer rest;
    QElapsedTimer mapped;
    bool closing = false;
    // Never closed from outside while it goes as it should. Given up, it is
    // closed.
    program.CloseWindowWhen([&] {
        if (!failure.isEmpty())
            return true;
        if (stage.hasExpired()) {
            failure = (step == std::size(steps) ? QStringLiteral("the run did not end after its end box%1")
                                                      .arg(closing ? QStringLiteral(" and its close") : QString())
                                                : QStringLiteral("stuck before dialog %1").arg(step))
                      + QStringLiteral("; mapped:") + QString::fromStdString(Described(screen.MappedWindows()));
            SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()), QStringLiteral("stuck"));
            return true;
        }
        if (engine && program.Trace().contains(QStringLiteral("AreFilesDownloaded"))
            && program.LastTracedStep() == kIdleStep)
            engine.reset();
        const QRect dialog = DialogPlace(screen, step < std::size(steps) ? steps[step].look.size : kQuestionLook.size);
        // The dialog just answered is waited for to leave the screen.
        if (!answered.isNull()) {
            if (dialog == answered)
                return false;
            answered = QRect();
            rest.start();
        }
        if (step == std::size(steps)) {
            // After its end box the run ends by itself, or its window,
            // raised for good, stays until its user closes it: then it asks
            // nothing, for it has said how the run ended.
            if (closing && !dialog.isNull())
                failure = QStringLiteral("a question when the window was closed after the end box");
            if (closing || !dialog.isNull() || rest.elapsed() < kAtRestMs)
                return false;
            QRect main;
            for (const auto &[id, window] : VisibleWindows()) {
                if (window.width() * window.height() > main.width() * main.height())
                    main = window;
            }
            SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()), QStringLiteral("at_rest"));
            Click(main.topLeft() + QPoint(main.width() - kCloseButtonFromRight, kCloseButtonFromTop));
            closing = true;
            stage = QDeadlineTimer(kStageMs);
            return false;
        }
        const Asked &current = steps[step];
        if (dialog.isNull())
            return false;
        const QImage shot = screen.Capture(dialog);
        if (dialog != place)
            mapped.start();
        same = dialog == place && shot == last ? same + 1 : 0;
        place = dialog;
        last = shot;
        // Judged once drawn and still, or once it has had its time to draw.
        if (same < kSettledShots || (!current.look.drawn(shot) && mapped.elapsed() < kDrawnWithinMs))
            return false;
        Seen &judged = seen[step];
        judged.shot = shot;
        judged.drawn = current.look.drawn(shot);
        judged.enterMarked = EnterButtonMarked(current.look, shot);
        judged.others = OtherWindows(screen.MappedWindows(), dialog);
        SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()),
                       QString::fromLatin1(current.look.name) + QStringLiteral("_screen"));
        if (run.input == EInput::Mouse)
            Click(dialog.topLeft() + current.button);
        else
            Keys({QStringLiteral("Return")});
        answered = dialog;
        place = QRect();
        same = 0;
        ++step;
        stage = QDeadlineTimer(kStageMs);
        return false;
    });

    const RunResult result = program.Run({QStringLiteral("/silent")});

    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (!folder.isEmpty())
        testsupport::WriteFile(QDir(folder).filePath(QStringLiteral("silent_run_%1_trace.txt").arg(QString::fromLatin1(run.name))),
                               program.Trace().toUtf8());
    const std::string trace = program.Trace().right(3000).toStdString();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString() << "\ntrace:\n" << trace;
    ASSERT_TRUE(result.finished) << "trace:\n" << trace;
    EXPECT_FALSE(engine) << "the download never ended";
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const char *name = steps[i].look.name;
        SaveForLooking(seen[i].shot, QString::fromLatin1(name));
        EXPECT_TRUE(seen[i].drawn) << "the " << name << " was not drawn on the screen";
        EXPECT_TRUE(seen[i].enterMarked) << "the " << name << " did not show the button that Enter presses marked";
        EXPECT_TRUE(seen[i].others.isEmpty()) << "beside the main window and the " << name
                                              << " the screen showed" << Described(seen[i].others);
    }
    EXPECT_EQ(step, std::size(steps)) << "the end box never came\ntrace:\n" << trace;
    EXPECT_TRUE(result.normalExit);
    EXPECT_EQ(result.exitCode, 0) << result.errorOutput.toStdString();
    EXPECT_EQ(QCryptographicHash::hash(testsupport::ReadFile(program.FilePath(testsupport::SampleOffer::kModule)),
                                       QCryptographicHash::Md5),
              QCryptographicHash::hash(offer.offeredModule, QCryptographicHash::Md5))
        << "the module was not installed";
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentRunScreen, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SilentCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
