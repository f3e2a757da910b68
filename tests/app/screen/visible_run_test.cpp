// The assembled program on a virtual X display, driven from its start to its
// end as a user drives it: the sample offer's product has no licence text
// yet, so the run asks for the agreement, downloads and installs the module,
// says that the files have been updated, and the window is closed. Every
// dialog is judged on the X server's root window before anything touches
// it (drawn within two seconds of being mapped, the pointer far away, the
// button that Enter presses marked), then
// answered by the mouse alone or by the keys alone, without and with a
// window manager, as root and as an ordinary user.
#include "tests/app/program_run.h"
#include "tests/app/screen/dialog_looks.h"
#include "tests/app/screen/x_user.h"
#include "tests/app/served_offer.h"

#include "tests/server/test_server.h"
#include "tests/support/confined_changes.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen/window_manager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace apptest {
namespace {

constexpr qint64 kPaintedWithinMs = 2000;
// Under load an ordinary user's run, whose strip starts the web engine, has
// taken close to a minute from its start to its first dialog.
constexpr int kStageMs = 90000;
constexpr int kRunMs = 240000;
constexpr QSize kMainWindow(851, 653);
// The title bar's x: the last 32 pixels of its 27-pixel band.
constexpr QPoint kCloseButtonCentre(851 - 16, 13);
// The Exit button at the bottom right; a keyboard user Tabs until it shows
// the focus.
constexpr QRect kExitButton(714, 620, 129, 25);
constexpr int kMostTabs = 20;
constexpr int kFocusDrawnMs = 1000;

enum class EInput { Mouse, Keys };
enum class EUser { Root, Ordinary };

using testsupport::DifferingShare;
using RunCase = std::tuple<bool /*window manager*/, EInput, EUser>;

std::string CaseName(const RunCase &run)
{
    const auto [windowManager, input, user] = run;
    return std::string(windowManager ? "Openbox" : "BareDisplay") + (input == EInput::Mouse ? "Mouse" : "Keys")
           + (user == EUser::Root ? "Root" : "OrdinaryUser");
}

// A dialog as the run shows it, and how the user answers it.
struct Step {
    const DialogLook &look;
    std::function<void(QRect place)> byMouse;
    QStringList keys;
};

// The agreement: the box ticked and Yes; the end message: OK. Keys alone
// start from the focus the dialog gives itself: Cancel in the agreement,
// after which Tab comes round to the box, then the text, then Yes.
const Step kSteps[] = {
    {kAgreementLook,
     [](QRect place) {
         Click(place.topLeft() + kAgreementBox);
         Click(place.topLeft() + kAgreementYes);
     },
     {QStringLiteral("Tab"), QStringLiteral("space"), QStringLiteral("Tab"), QStringLiteral("Tab"),
      QStringLiteral("Return")}},
    {kInformationLook, [](QRect place) { Click(place.topLeft() + kInformationOk); }, {QStringLiteral("Return")}},
};

// What the screen showed of one dialog.
struct Seen {
    QImage first;
    QImage last;
    qint64 mappedAt = -1;
    qint64 drawnAfterMs = -1;
    // Drawn, it showed the button that Enter presses marked.
    bool enterMarked = false;
};

class VisibleRun : public testing::TestWithParam<RunCase> {
protected:
    void SaveForLooking(const QImage &image, const QString &what) const
    {
        const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
        if (!folder.isEmpty() && !image.isNull())
            image.save(QDir(folder).filePath(
                QStringLiteral("visible_run_%1_%2.png").arg(QString::fromStdString(CaseName(GetParam())), what)));
    }
};

TEST_P(VisibleRun, EveryDialogIsDrawnWithoutTheMouseAndTheRunEndsByOneInputAlone)
{
    const auto [windowManager, input, user] = GetParam();
    apptest::DrivenDisplay display;
    apptest::SetUpDrivenDisplay(display, user == EUser::Root, windowManager);
    if (IsSkipped() || HasFatalFailure())
        return;
    const testsupport::RootWindow &screen = *display.screen;
    // Nothing of the program lies under the pointer: no dialog is entered,
    // so none is made to draw by it.
    ParkPointer();

    ServedProgramOnDisplay served(user == EUser::Ordinary, kRunMs);
    if (HasFatalFailure())
        return;
    ProgramFolder &program = served.program;
    const testsupport::SampleOffer &offer = served.offer;
    // The licence is to be accepted anew: its text is not in the product's
    // folder, the server has one.
    testsupport::Remove(program.FilePath(QStringLiteral("license.rtf")));
    testsupport::WriteFile(QDir(program.Path()).filePath(QStringLiteral("../server/license/ENG/license.rtf")),
                           "{\\rtf1\\ansi Sample licence agreement.\\par}");
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang1\r\n");

    QElapsedTimer clock;
    clock.start();
    std::vector<Seen> seen(std::size(kSteps));
    std::size_t step = 0;
    bool closing = false;
    QString failure;
    QDeadlineTimer stageDeadline(kStageMs);
    const auto answer = [&](const Step &current, QRect place) {
        if (input == EInput::Mouse)
            current.byMouse(place);
        else
            Keys(current.keys);
    };
    // The main window is made once: a window made anew is off the screen
    // in between.
    std::set<QString> mainWindows;
    program.CloseWindowWhen([&] {
        if (!failure.isEmpty())
            return true;
        if (const auto main = VisibleWindowOfSize(kMainWindow))
            mainWindows.insert(main->first);
        if (stageDeadline.hasExpired()) {
            failure = QStringLiteral("stuck at step %1%2").arg(step).arg(closing ? QStringLiteral(", closing") : QString());
            return true;
        }
        if (step < std::size(kSteps)) {
            const Step &current = kSteps[step];
            Seen &dialog = seen[step];
            const QRect place = DialogPlace(screen, current.look.size);
            if (place.isNull())
                return false;
            const QImage shot = screen.Capture(place);
            if (dialog.mappedAt < 0) {
                dialog.mappedAt = clock.elapsed();
                dialog.first = shot;
                SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()),
                               QString::fromLatin1(current.look.name) + QStringLiteral("_screen"));
            }
            dialog.last = shot;
            const qint64 showing = clock.elapsed() - dialog.mappedAt;
            if (dialog.drawnAfterMs < 0 && current.look.drawn(shot)) {
                dialog.drawnAfterMs = showing;
                dialog.enterMarked = EnterButtonMarked(current.look, shot);
            }
            if (dialog.drawnAfterMs < 0 && showing <= kPaintedWithinMs)
                return false;
            // Judged: answered whether drawn or not, so that the run goes on.
            answer(current, place);
            ++step;
            stageDeadline = QDeadlineTimer(kStageMs);
            return false;
        }
        // The run has come to rest: the window is closed by the same input,
        // once the end message has gone. Closing asks nothing now.
        const auto main = VisibleWindowOfSize(kMainWindow);
        const bool dialogShown = !DialogPlace(screen, kInformationLook.size).isNull();
        if (closing && dialogShown)
            failure = QStringLiteral("a question after the run's end");
        if (closing || dialogShown || !main)
            return false;
        closing = true;
        stageDeadline = QDeadlineTimer(kStageMs);
        SaveForLooking(screen.Capture(main->second), QStringLiteral("main_window_at_rest"));
        if (input == EInput::Mouse) {
            Click(main->second.topLeft() + kCloseButtonCentre);
        } else if (windowManager) {
            Keys({QStringLiteral("alt+F4")});
        } else {
            const QRect exit = kExitButton.translated(main->second.topLeft());
            const QImage unfocused = screen.Capture(exit);
            const auto focused = [&] {
                // The focus frame is drawn a moment after the key.
                const QDeadlineTimer drawn(kFocusDrawnMs);
                while (!drawn.hasExpired() && DifferingShare(screen.Capture(exit), unfocused) == 0)
                    QThread::msleep(20);
                return DifferingShare(screen.Capture(exit), unfocused) > 0;
            };
            int tabs = 0;
            for (; tabs < kMostTabs; ++tabs) {
                Keys({QStringLiteral("Tab")});
                if (focused())
                    break;
            }
            SaveForLooking(screen.Capture(main->second), QStringLiteral("main_window_exit_focused"));
            if (tabs == kMostTabs)
                failure = QStringLiteral("Tab never came to Exit");
            else
                Keys({QStringLiteral("Return")});
        }
        return false;
    });

    const RunResult run = program.Run({});

    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        SaveForLooking(seen[i].first, QString::fromLatin1(kSteps[i].look.name) + QStringLiteral("_first"));
        SaveForLooking(seen[i].last, QString::fromLatin1(kSteps[i].look.name) + QStringLiteral("_judged"));
    }
    ASSERT_TRUE(run.finished) << failure.toStdString() << "\ntrace:\n" << program.Trace().right(3000).toStdString();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << "\ntrace:\n"
                                   << program.Trace().right(3000).toStdString();
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        EXPECT_GE(seen[i].mappedAt, 0) << kSteps[i].look.name << " never showed";
        RecordProperty(std::string(kSteps[i].look.name) + "_drawn_after_ms", std::to_string(seen[i].drawnAfterMs));
        EXPECT_GE(seen[i].drawnAfterMs, 0) << "the screen did not show the " << kSteps[i].look.name
                                           << " drawn within " << kPaintedWithinMs << " ms";
        EXPECT_TRUE(seen[i].enterMarked) << "the " << kSteps[i].look.name
                                         << " did not show the button that Enter presses marked";
    }
    EXPECT_EQ(mainWindows.size(), 1u) << "the main window was made anew during the run";
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_EQ(testsupport::ReadFile(program.FilePath(testsupport::SampleOffer::kModule)), offer.offeredModule);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisibleRun,
                         testing::Combine(testing::Bool(), testing::Values(EInput::Mouse, EInput::Keys),
                                          testing::Values(EUser::Root, EUser::Ordinary)),
                         [](const testing::TestParamInfo<RunCase> &info) { return CaseName(info.param); });

} // namespace
} // namespace apptest
