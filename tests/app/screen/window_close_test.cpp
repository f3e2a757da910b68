// The assembled program on a virtual X display, closed in the middle of its
// download as a user closes it: Alt+F4 through a real window manager, a
// mouse click on the title bar's x, and the window manager's close message
// without a window manager at all. Each asks the exit question on the
// screen, with Yes marked as the button that Enter presses; No leaves the run going, Yes ends it with nothing installed and
// the download slot given back. The keys and clicks go through the X server
// (XTEST, by xdotool), as a user's do.
#include "tests/app/program_run.h"
#include "tests/app/served_offer.h"
#include "tests/app/screen/dialog_looks.h"
#include "tests/app/screen/x_user.h"

#include "tests/server/range_scripts.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen_colours.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen/window_manager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace apptest {
namespace {

constexpr QSize kMainWindow(851, 653);
const QSize kQuestion = kQuestionLook.size;
// The title bar's x: the last 32 pixels of its 27-pixel band.
constexpr QPoint kCloseButtonCentre(851 - 16, 13);
constexpr int kHoldMs = 90000;
constexpr int kShowMs = 15000;

QString Tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// What the window manager sends when the user closes a window: the client
// message WM_DELETE_WINDOW of the WM_PROTOCOLS, to the window itself.
bool SendDeleteWindow(const QString &windowId)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(windowId.toULong());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t send = xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                          reinterpret_cast<const char *>(&message));
    // Waiting for the server's answer makes sure it has taken the request:
    // a connection closed at once may have its last requests dropped unread.
    xcb_generic_error_t *error = xcb_request_check(connection, send);
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// How the user asks to close, and how the question is answered.
struct CloseWay {
    const char *name;
    bool windowManager;
    std::function<bool(const QString &mainId, QRect main)> close;
    std::function<void(QRect question)> answerNo;
    std::function<void(QRect question)> answerYes;
};

const CloseWay kWays[] = {
    // Keys alone: Yes has the focus in the exit question, Tab goes to No.
    {"AltF4ThroughTheWindowManagerAndKeys", true,
     [](const QString &mainId, QRect) {
         Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainId});
         Keys({QStringLiteral("alt+F4")});
         return true;
     },
     [](QRect) { Keys({QStringLiteral("Tab"), QStringLiteral("Return")}); },
     [](QRect) { Keys({QStringLiteral("Return")}); }},
    // The mouse alone.
    {"TheTitleBarsXByMouse", true,
     [](const QString &, QRect main) {
         Click(main.topLeft() + kCloseButtonCentre);
         return true;
     },
     [](QRect question) { Click(question.topLeft() + kQuestionNo); },
     [](QRect question) { Click(question.topLeft() + kQuestionYes); }},
    // No window manager: the close message comes to the window all the same.
    {"TheCloseMessageWithoutAWindowManager", false,
     [](const QString &mainId, QRect) { return SendDeleteWindow(mainId); },
     [](QRect question) { Click(question.topLeft() + kQuestionNo); },
     [](QRect question) { Click(question.topLeft() + kQuestionYes); }},
};

void PrintTo(const CloseWay &way, std::ostream *out)
{
    *out << way.name;
}

class WindowClose : public testing::TestWithParam<CloseWay> {};

TEST_P(WindowClose, AsksOnTheScreenAndHonoursNoThenYes)
{
    const CloseWay &way = GetParam();
    for (const char *tool : {"xdotool", "openbox"}) {
        if (Tool(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    testsupport::WindowManager manager;
    if (way.windowManager) {
        ASSERT_TRUE(manager.Start());
    }

    ServedProgramOnDisplay served(false);
    ASSERT_FALSE(HasFatalFailure());
    ProgramFolder &program = served.program;
    testserver::TestServer &server = served.server;
    const testsupport::SampleOffer &offer = served.offer;
    // The language is chosen already; on a display the first run would ask.
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");

    // The module's download waits here while the window is closed.
    std::atomic<bool> held {false};
    std::atomic<bool> released {false};
    const std::string script(testserver::kHostScriptPath);
    server.Handle(script, [&](const testserver::RecordedRequest &request) {
        held = true;
        const QDeadlineTimer deadline(kHoldMs);
        while (!released && !deadline.hasExpired())
            QThread::msleep(10);
        return testserver::ServeRangeScript(server.Store(), request).value_or(testserver::Reply::Error(404));
    });

    // One step per look of the run loop (every 50 ms), never waiting in it
    // for more than a tool's call.
    enum class EStage { WaitForDownload, Close, WaitForQuestion, AnswerNo, WaitForItToGo, CloseAgain,
                        WaitForSecondQuestion, AnswerYes, Done };
    EStage stage = EStage::WaitForDownload;
    QDeadlineTimer stageDeadline(kHoldMs);
    QString mainId;
    QRect main;
    QRect question;
    const testsupport::RootWindow screen;
    ASSERT_TRUE(screen.IsOpen()) << "no X display";
    QImage questionShot;
    int questionsSeen = 0;
    int questionsMarked = 0;
    bool stayedAfterNo = false;
    QString failure;
    const auto next = [&](EStage to) {
        stage = to;
        stageDeadline = QDeadlineTimer(kShowMs);
    };
    program.CloseWindowWhen([&] {
        if (stage != EStage::Done && stage != EStage::WaitForDownload && stageDeadline.hasExpired()) {
            failure = QStringLiteral("stuck at stage %1").arg(int(stage));
            released = true;
            stage = EStage::Done;
            return true;  // the close message ends it, so that the test fails rather than waits
        }
        switch (stage) {
        case EStage::WaitForDownload:
            if (const auto window = VisibleWindowOfSize(kMainWindow); held && window) {
                mainId = window->first;
                main = window->second;
                next(EStage::Close);
            }
            break;
        case EStage::Close:
        case EStage::CloseAgain:
            if (!way.close(mainId, main))
                failure = QStringLiteral("could not close");
            next(stage == EStage::Close ? EStage::WaitForQuestion : EStage::WaitForSecondQuestion);
            break;
        case EStage::WaitForQuestion:
        case EStage::WaitForSecondQuestion:
            if (const auto window = VisibleWindowOfSize(kQuestion)) {
                // Painted a moment after it is mapped: answered once the
                // screen shows it drawn, or stuck when it never is. Drawn,
                // it shows Yes as the button that Enter presses.
                const QImage shot = screen.Capture(window->second);
                if (!kQuestionLook.drawn(shot))
                    break;
                question = window->second;
                ++questionsSeen;
                questionsMarked += EnterButtonMarked(kQuestionLook, shot) ? 1 : 0;
                if (questionShot.isNull())
                    questionShot = shot;
                next(stage == EStage::WaitForQuestion ? EStage::AnswerNo : EStage::AnswerYes);
            }
            break;
        case EStage::AnswerNo:
            way.answerNo(question);
            next(EStage::WaitForItToGo);
            break;
        case EStage::WaitForItToGo:
            if (!VisibleWindowOfSize(kQuestion)) {
                // Give a wrong No the time to end the program.
                QThread::msleep(1000);
                stayedAfterNo = VisibleWindowOfSize(kMainWindow).has_value();
                next(EStage::CloseAgain);
            }
            break;
        case EStage::AnswerYes:
            way.answerYes(question);
            next(EStage::Done);
            break;
        case EStage::Done:
            break;
        }
        return false;
    });

    const RunResult run = program.Run({});
    released = true;
    server.RemoveHandler(script);

    const QString path = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (!path.isEmpty() && !questionShot.isNull())
        questionShot.save(QDir(path).filePath(QStringLiteral("exit_question_%1.png").arg(QLatin1String(way.name))));
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString() << "\n" << run.errorOutput.toStdString();
    EXPECT_EQ(questionsSeen, 2);
    EXPECT_EQ(questionsMarked, questionsSeen) << "Yes is not marked as the button Enter presses";
    EXPECT_TRUE(stayedAfterNo) << "No ended the program";
    EXPECT_GT(testsupport::ColourCount(questionShot, questionShot.rect()), 8u) << "the question is not drawn on the screen";
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    // Nothing installed half-way, and the slot taken for the download given back.
    EXPECT_EQ(testsupport::ReadFile(program.FilePath(testsupport::SampleOffer::kModule)), offer.installedModule);
    const auto requests = server.Requests();
    const auto add = std::find_if(requests.begin(), requests.end(),
                                  [](const auto &request) { return request.target == "/update7-general.php?add"; });
    ASSERT_NE(add, requests.end());
    EXPECT_NE(std::find_if(add, requests.end(),
                           [](const auto &request) { return request.target == "/update7-general.php?sub"; }),
              requests.end());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, WindowClose, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<CloseWay> &info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
