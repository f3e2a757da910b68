// The main window's own handlers: its link and option buttons, the messages
// posted to it, the tray and the minimise button.
#include "environment/application_end.h"
#include "install/download_manager.h"
#include "install/forms/form_message.h"
#include "tests/install/finish_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/ui/update_run_fakes.h"
#include "tests/ui_forms/dialog_runner.h"
#include "ui/forms/form_proxy_options.h"
#include "ui/mainwindow/start_form.h"
#include "ui/advert_manager.h"
#include "ui/update_step_machine.h"
#include "ui/window/banner_browser.h"
#include "ui/window/update_tree_widget.h"
#include "ui/window_message_poster.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <memory>
#include <utility>
#include <vector>

namespace mainwindowtest {
namespace {

using Message = std::pair<platform::WindowMessage, uintptr_t>;

bool WaitFor(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The run's operations, counting the refreshes of the window's state, which
// start by clearing the trees' marks.
class CountingOperations : public uitest::ScriptedOperations {
public:
    int refreshes = 0;
    void ClearTreesBuilt() override
    {
        ++refreshes;
        ScriptedOperations::ClearTreesBuilt();
    }
};

class StartFormTest : public installtest::FinishFixture {
protected:
    void SetUp() override
    {
        FinishFixture::SetUp();
        // The program's own end: the window's close ends the application.
        TRuvDMSetup setup = FixtureSetup();
        setup.hooks.terminate = [this] {
            ++terminations_;
            TerminateApplication();
        };
        setup.hooks.terminating = ApplicationTerminating;
        Recreate(setup);
        RuvDM = dm_.get();
        manager_->SetMessageListDialog([this](const QStringList &) {
            shown_.append(QStringLiteral("messages"));
            return 1;
        });
        form_ = std::make_unique<TFormStart>(TFormStartParts {ops_, dialogs_, [] { return false; }});
        form_->OpenAddress = [this](const QString &url) { opened_.append(url); };
        form_->Tray().TrayAvailable = [this] { return trayAvailable_; };
        proxy_ = std::make_unique<TFormProxyOptions>(form_.get());
        FormProxyOptions = proxy_.get();
    }
    void TearDown() override
    {
        // It holds the window's strip and timer.
        TAdvertManager::DeleteInstance();
        FormProxyOptions = nullptr;
        proxy_.reset();
        form_.reset();
        FinishFixture::TearDown();
    }

    // The options button, with the proxy dialog closed by its button.
    void ClickOptions()
    {
        formstest::WhenShown(*proxy_, [this] {
            shown_.append(QStringLiteral("proxy"));
            proxy_->ExitButton->click();
        });
        QTest::mouseClick(form_->butOptionsWindow, Qt::LeftButton);
    }
    void ShowWindow()
    {
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    CountingOperations ops_;
    uitest::FakeDialogs dialogs_;
    std::unique_ptr<TFormStart> form_;
    std::unique_ptr<TFormProxyOptions> proxy_;
    bool trayAvailable_ = true;
    int terminations_ = 0;
    QStringList opened_;
    QStringList shown_;
};

// No product in the program's folder: the spinner does not turn on for
// nothing; the reason stands where the user looks.
TEST_F(StartFormTest, ARunThatCannotGoOnSaysWhyInsteadOfTurningTheSpinner)
{
    ops_.products = 0;
    ShowWindow();
    form_->StartUp();
    ASSERT_TRUE(form_->FilesIndicator->isVisible());

    form_->Machine().BeginTimerTimer();

    const QString reason = QStringLiteral("No installed product was found in the program's folder /program/");
    EXPECT_FALSE(form_->FilesIndicator->isVisible());
    ASSERT_TRUE(form_->RunProblemText->isVisible());
    EXPECT_EQ(form_->RunProblemText->text(), reason);
    EXPECT_EQ(form_->ProgressText->text(), reason);
    const QPoint centre = form_->RunProblemText->mapToGlobal(form_->RunProblemText->rect().center());
    EXPECT_EQ(QApplication::widgetAt(centre), form_->RunProblemText);
    EXPECT_TRUE(form_->Timers().IsEnabled(EFormTimer::BeginTimer)) << "the passes go on";
    // The later steps' busy look keeps it away.
    form_->LockInterface(false);
    EXPECT_FALSE(form_->FilesIndicator->isVisible());
}

// The window's first frame already holds the texts of the user's language:
// none of its design captions is drawn first and replaced a moment later.
TEST_F(StartFormTest, TheFirstFrameShowsTheTextsOfTheUsersLanguage)
{
    struct FirstPaint : QObject {
        TFormStart *form;
        QStringList seen;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == form && event->type() == QEvent::Paint && seen.isEmpty())
                seen = {form->windowTitle(), form->WindowTitle->text(), form->gbAktualizacje->title(),
                        form->butAnuluj->text()};
            return false;
        }
    } firstPaint;
    firstPaint.form = form_.get();
    form_->installEventFilter(&firstPaint);

    form_->StartUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    ASSERT_TRUE(WaitFor([&] { return !firstPaint.seen.isEmpty(); }));

    const QString title = TLUM->GetText(0);
    EXPECT_TRUE(firstPaint.seen[1].startsWith(title + QLatin1Char(' '))) << firstPaint.seen[1].toStdString();
    EXPECT_EQ(firstPaint.seen, (QStringList {form_->WindowTitle->text(), form_->WindowTitle->text(), TLUM->GetText(119),
                                             TLUM->GetText(4)}));
}

// The agreement refused: it comes again at the next pass, and until it is
// accepted the status and the place over the tree say why nothing is
// installed; the log keeps the refusal.
TEST_F(StartFormTest, ARefusedAgreementIsSaidUntilItIsAccepted)
{
    ops_.filesReady = ops_.allDownloaded = ops_.updatePending = true;
    dialogs_.agreements = {false, true};
    ShowWindow();
    form_->StartUp();
    const auto tickUntilAsked = [this](qsizetype times) {
        for (int tick = 0; tick < 40 && dialogs_.asked.count(QStringLiteral("agreement")) < times; ++tick)
            form_->Machine().BeginTimerTimer();
        return dialogs_.asked.count(QStringLiteral("agreement")) == times;
    };

    ASSERT_TRUE(tickUntilAsked(1));
    const QString refused = QStringLiteral("The licence was not accepted. Nothing is installed until it is accepted.");
    ASSERT_TRUE(form_->RunProblemText->isVisible());
    EXPECT_EQ(form_->RunProblemText->text(), refused);
    EXPECT_EQ(form_->ProgressText->text(), refused);
    EXPECT_EQ(ops_.status, refused);
    EXPECT_FALSE(form_->FilesIndicator->isVisible());
    const QPoint centre = form_->RunProblemText->mapToGlobal(form_->RunProblemText->rect().center());
    EXPECT_EQ(QApplication::widgetAt(centre), form_->RunProblemText);
    EXPECT_EQ(ops_.logLines.filter(QStringLiteral("The licence agreement was not accepted")).size(), 1);
    EXPECT_TRUE(ops_.calls.filter(QStringLiteral("install files")).isEmpty());

    // The next pass asks again; accepted, the notice goes and the files go in.
    ASSERT_TRUE(tickUntilAsked(2));
    EXPECT_FALSE(form_->RunProblemText->isVisible());
    EXPECT_EQ(ops_.logLines.filter(QStringLiteral("The licence agreement was accepted")).size(), 1);
    for (int tick = 0; tick < 10 && ops_.calls.filter(QStringLiteral("install files")).isEmpty(); ++tick)
        form_->Machine().BeginTimerTimer();
    EXPECT_EQ(ops_.calls.filter(QStringLiteral("install files")).size(), 1);
    EXPECT_FALSE(form_->RunProblemText->isVisible());
}

TEST_F(StartFormTest, LinkButtonsOpenTheAddressesOfTheirTexts)
{
    struct Case {
        const char *name;
        bool online;
        bool newsButton;  // else the tree's button of new releases
        int text;         // 0: nothing opens
    };
    const Case cases[] = {
        {"news online", true, true, 171},
        {"news offline", false, true, 0},
        {"new releases online", true, false, 172},
        {"new releases offline", false, false, 172},
    };
    ShowWindow();
    form_->tvItems->ShowNewReleasesButton(true, QStringLiteral("Nowości"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened_.clear();
        ops_.online = c.online;
        QTest::mouseClick(c.newsButton ? static_cast<QWidget *>(form_->ActButton)
                                       : form_->tvItems->NewReleasesButton(),
                          Qt::LeftButton);
        EXPECT_EQ(opened_, c.text ? QStringList {TLUM->GetText(c.text)} : QStringList {});
    }
    EXPECT_TRUE(TLUM->GetText(171).startsWith(QStringLiteral("https://")));
}

TEST_F(StartFormTest, OptionsButtonShowsTheMessageListOnlyAfterTheTechniciansMessage)
{
    const platform::WindowMessage other = 0x0200;
    struct Case {
        const char *name;
        std::vector<Message> messages;
        const char *shows;
    };
    const Case cases[] = {
        {"no message", {}, "proxy"},
        {"A", {{kPrivateMessage, 'A'}}, "messages"},
        {"A then Q", {{kPrivateMessage, 'A'}, {kPrivateMessage, 'Q'}}, "messages"},
        {"A then another letter", {{kPrivateMessage, 'A'}, {kPrivateMessage, 'x'}}, "proxy"},
        {"A then another message", {{kPrivateMessage, 'A'}, {other, 'A'}}, "proxy"},
    };
    ShowWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form_->WndProc(other, 0);
        for (const auto &[message, wParam] : c.messages)
            form_->WndProc(message, wParam);
        shown_.clear();
        ClickOptions();
        EXPECT_EQ(shown_, QStringList {QString::fromLatin1(c.shows)});
    }
    // The tray menu's entry is always the proxy dialog.
    form_->WndProc(kPrivateMessage, 'A');
    shown_.clear();
    formstest::WhenShown(*proxy_, [this] {
        shown_.append(QStringLiteral("proxy"));
        proxy_->ExitButton->click();
    });
    form_->Tray().TrProxyOptions->trigger();
    EXPECT_EQ(shown_, QStringList {QStringLiteral("proxy")});
}

// Through the window's socket, as another program posts them.
TEST_F(StartFormTest, PostedMessagesReachTheWindowAndACloseEndsTheApplication)
{
    ShowWindow();
    const auto window = platform::FindWindow(QStringLiteral("TFormStart"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(platform::PostMessage(*window, kPrivateMessage, 'A', 0));
    EXPECT_TRUE(WaitFor([this] { return form_->MessagesMode(); }));
    ASSERT_TRUE(platform::PostMessage(*window, kPrivateMessage, 'Q', 0));
    EXPECT_TRUE(WaitFor([this] { return form_->Machine().FDebugDialogRequest == 1; }));
    // A request in hand is not renewed.
    form_->Machine().FDebugDialogRequest = 2;
    form_->WndProc(kPrivateMessage, 'Q');
    EXPECT_EQ(form_->Machine().FDebugDialogRequest, 2);

    ASSERT_TRUE(platform::PostMessage(*window, kCloseMessage, 0, 0));
    EXPECT_TRUE(WaitFor([this] { return !form_->isVisible(); }));
    EXPECT_EQ(terminations_, 1);
    EXPECT_TRUE(dialogs_.asked.isEmpty());
}

TEST_F(StartFormTest, TrayMenuExitLeavesAtOnceWithoutQuestionsAndKeepsTheWorker)
{
    ShowWindow();
    form_->Tray().SetIconVisible(true);
    ops_.workerRunning = true;
    form_->Tray().Pokaokno2->trigger();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_FALSE(form_->Tray().IconVisible());
    EXPECT_EQ(terminations_, 1);
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    EXPECT_TRUE(ops_.calls.isEmpty()) << ops_.calls.join(QStringLiteral(", ")).toStdString();
}

// The user's closes during a download, with the window in its busy look:
// each asks the exit question; No leaves the run going with its worker,
// Yes leaves. The window manager's close is a close event the program did
// not make itself (tests/app/screen drives it through a real window manager).
enum class EUserClose { TitleBarX, ExitButton, WindowManager };

class UserCloseTest : public StartFormTest, public testing::WithParamInterface<std::tuple<EUserClose, bool>> {};

TEST_P(UserCloseTest, AsksTheExitQuestionAndHonoursTheAnswer)
{
    const auto [way, leave] = GetParam();
    ShowWindow();
    form_->LockInterface(true);
    form_->SetUpdateStep(6);
    ops_.workerRunning = true;
    dialogs_.answers = {leave};
    ASSERT_TRUE(form_->butCloseWindow->isEnabled()) << "the busy look keeps the close button";

    switch (way) {
    case EUserClose::TitleBarX:
        QTest::mouseClick(form_->butCloseWindow, Qt::LeftButton);
        break;
    case EUserClose::ExitButton:
        QTest::mouseClick(form_->butAnuluj, Qt::LeftButton);
        break;
    case EUserClose::WindowManager:
        form_->close();
        break;
    }

    EXPECT_EQ(dialogs_.asked, QStringList {QStringLiteral("Are you sure you want to exit the program?")});
    EXPECT_EQ(form_->isVisible(), !leave);
    EXPECT_EQ(terminations_, leave ? 1 : 0);
    const QStringList workerCalls = leave ? QStringList {QStringLiteral("pause worker"), QStringLiteral("stop"),
                                                         QStringLiteral("cancel worker")}
                                          : QStringList {QStringLiteral("pause worker"), QStringLiteral("resume worker")};
    EXPECT_EQ(ops_.calls.filter(QRegularExpression(QStringLiteral("worker|^stop"))), workerCalls)
        << ops_.calls.join(QStringLiteral(", ")).toStdString();
    // Declined: the next close asks again.
    if (!leave) {
        dialogs_.answers = {false};
        form_->close();
        EXPECT_EQ(dialogs_.asked.size(), 2);
        EXPECT_TRUE(form_->isVisible());
    }
}

using UserCloseParam = testing::TestParamInfo<std::tuple<EUserClose, bool>>;

std::string UserCloseName(const UserCloseParam &info)
{
    static const char *const kWays[] = {"TitleBarX", "ExitButton", "WindowManagersClose"};
    return std::string(kWays[int(std::get<0>(info.param))]) + (std::get<1>(info.param) ? "Yes" : "No");
}

INSTANTIATE_TEST_SUITE_P(WaysAndAnswers, UserCloseTest,
                         testing::Combine(testing::Values(EUserClose::TitleBarX, EUserClose::ExitButton,
                                                          EUserClose::WindowManager),
                                          testing::Bool()),
                         UserCloseName);

TEST_F(StartFormTest, MinimiseHidesIntoTheTrayAndTellsTheDesignPrograms)
{
    platform::WindowMessageListener designPrograms(QStringLiteral("TFakeForm"));
    ASSERT_TRUE(designPrograms.IsListening());
    ShowWindow();
    ASSERT_FALSE(form_->Tray().IconVisible());
    QTest::mouseClick(form_->butMinimizeWindow, Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(form_->Tray().IconVisible());
    EXPECT_TRUE(form_->Tray().IsEnabled());
    const auto posted = designPrograms.Receive(5000);
    ASSERT_TRUE(posted);
    const auto message = platform::ParseMessageDatagram(*posted);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, platform::RegisterWindowMessage(kMessageShow));
    EXPECT_FALSE(designPrograms.Receive(0));
}

// Without a system tray a hidden window could not come back.
TEST_F(StartFormTest, MinimiseOnlyMinimisesWhereThereIsNoTray)
{
    platform::WindowMessageListener designPrograms(QStringLiteral("TFakeForm"));
    trayAvailable_ = false;
    ShowWindow();
    QTest::mouseClick(form_->butMinimizeWindow, Qt::LeftButton);
    EXPECT_TRUE(form_->isMinimized());
    EXPECT_FALSE(form_->Tray().IconVisible());
    EXPECT_FALSE(designPrograms.Receive(0));
}

TEST_F(StartFormTest, TheTrayBringsTheWindowBackAndRefreshesTreesNotYetBuilt)
{
    struct Case {
        const char *name;
        bool menu;        // the menu's "show window", else a double click
        bool treesBuilt;
        bool refreshed;
    };
    const Case cases[] = {
        {"double click, trees to build", false, false, true},
        {"double click, trees built", false, true, false},
        {"menu, trees built", true, true, true},
    };
    online_->online = false;  // the trees' builds end at once
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow();
        QTest::mouseClick(form_->butMinimizeWindow, Qt::LeftButton);
        ASSERT_FALSE(form_->isVisible());
        ops_.treesBuilt = c.treesBuilt;
        ops_.refreshes = 0;
        form_->Machine().FTreesBuilt = false;  // a refresh rebuilds once
        if (c.menu)
            form_->Tray().Pokaokno1->trigger();
        else
            Q_EMIT form_->Tray().Icon.activated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(form_->isVisible());
        EXPECT_FALSE(form_->isMinimized());
        EXPECT_EQ(ops_.refreshes, c.refreshed ? 1 : 0);
        // The menu's entry hides a window on screen, as the double click does.
        if (c.menu) {
            form_->Tray().Pokaokno1->trigger();
            EXPECT_FALSE(form_->isVisible());
        }
    }
}

// A balloon of the run while the window was in the tray does not stay over
// the window brought back, whichever way it comes back.
TEST_F(StartFormTest, TheWindowBroughtBackHasNoBalloonOverIt)
{
    online_->online = false;
    for (const bool byTheRun : {false, true}) {
        SCOPED_TRACE(byTheRun ? "raised by the run to ask" : "the tray's double click");
        // As a silent run starts: minimised to the tray.
        form_->hide();
        form_->setWindowState(Qt::WindowMinimized);
        form_->Tray().SetIconVisible(true);
        form_->ShowBalloon(QStringLiteral("Quillon"), QStringLiteral("Dateien zum Herunterladen werden geprüft"), 30);
        ASSERT_TRUE(form_->Tray().IsBalloonUp());
        if (byTheRun)
            form_->RestoreFromTray();
        else
            Q_EMIT form_->Tray().Icon.activated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(form_->isVisible());
        EXPECT_FALSE(form_->Tray().IsBalloonUp());
        EXPECT_FALSE(form_->Tray().OnBalloonHintTimeout) << "the balloon's owner was not told it ended";
    }
}

// Acts once a download-error dialog is the modal dialog on screen; one that
// is still open after 20 s is cancelled, so that a fault fails, not hangs.
void WhenErrorDialogShows(QObject *owner, const std::function<void(TFormMessage &)> &act)
{
    auto *poll = new QTimer(owner);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, owner, [poll, clock, act] {
        auto *dialog = dynamic_cast<TFormMessage *>(QApplication::activeModalWidget());
        if (!dialog && clock->elapsed() < 20000)
            return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (dialog)
            act(*dialog);
    });
    poll->start(5);
}

// Enter retries, where the dialog opens and after the proxy dialog, which
// its Proxy button opens over it as the tray menu does.
TEST_F(StartFormTest, TheDownloadErrorDialogRetriesOnEnterAndItsProxyButtonOpensTheProxyDialog)
{
    ShowWindow();
    for (const bool proxyFirst : {false, true}) {
        SCOPED_TRACE(proxyFirst);
        int proxyShown = 0;
        if (proxyFirst) {
            formstest::WhenShown(*proxy_, [&] {
                ++proxyShown;
                formstest::ClickAt(proxy_->ExitButton);
            });
        }
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto *dialog = dynamic_cast<TFormMessage *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        WhenErrorDialogShows(form_.get(), [&](TFormMessage &dialog) {
            EXPECT_EQ(dialog.focusWidget(), dialog.vgButton3);
            if (proxyFirst) {
                EXPECT_EQ(formstest::ClickAt(dialog.vgButton1), dialog.vgButton1);
                EXPECT_EQ(proxyShown, 1);
                EXPECT_TRUE(dialog.isVisible());
            }
            guard.start(20000);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        });
        EXPECT_EQ(ShowDownloadErrorDialog(QStringLiteral("HTTP->ResponseCode: '404'"), QStringLiteral("Quillon")),
                  TFormMessage::kRetry);
        EXPECT_EQ(proxyShown, proxyFirst ? 1 : 0);
    }
}

// The web engine starts slowly: the strip's browser is a module, loaded and
// made the first time the strip is shown, after the run's first request,
// and not before. It draws through OpenGL, which the offscreen platform
// lacks: the case runs on a virtual display (StartFormOnScreen).
TEST_F(StartFormTest, TheStripMakesItsBrowserWhenFirstShown)
{
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        GTEST_SKIP() << "needs a display; StartFormOnScreen runs it on a virtual one";
    form_->CanStartBrowser = [] { return true; };
    form_->BrowserModule = QStringLiteral(QUILLON_BANNER_BROWSER_MODULE);
    ShowWindow();
    form_->StartBanners();
    EXPECT_EQ(form_->CppWebBrowserBanery, nullptr);

    form_->ShowBannerPage(false);
    IBannerBrowser *browser = form_->CppWebBrowserBanery;
    ASSERT_NE(browser, nullptr);
    QWidget *strip = browser->Widget();
    // The panel gives way once the first page has loaded.
    EXPECT_TRUE(WaitFor([this] { return form_->TempImagePanel->isHidden(); }));
    EXPECT_TRUE(strip->isVisible());
    // In a window of its own inside the main window, which keeps its plain
    // surface.
    ASSERT_NE(strip->window(), static_cast<QWidget *>(form_.get()));
    const QWindow *inside = strip->window()->windowHandle();
    while (inside && inside != form_->windowHandle())
        inside = inside->parent();
    EXPECT_TRUE(inside) << "the strip's window is not in the main window";
    EXPECT_EQ(form_->windowHandle()->surfaceType(), QSurface::RasterSurface);
    form_->ShowBannerPage(true);
    EXPECT_EQ(form_->CppWebBrowserBanery, browser);
}

// Where the browser may not start (as root), or its module is missing or
// is not one, the strip keeps its panel and one trace line says why.
class StripWithoutBrowserTest : public StartFormTest {
protected:
    // Shows the strip twice; the number of requests it sent for banners.
    size_t ShowStrip(bool allowed, const QString &module)
    {
        form_->CanStartBrowser = [allowed] { return allowed; };
        form_->BrowserModule = module;
        ShowWindow();
        const size_t requests = server_.Requests().size();
        form_->StartBanners();
        form_->ShowBannerPage(false);
        form_->ShowBannerPage(true);
        EXPECT_EQ(form_->CppWebBrowserBanery, nullptr);
        const QPoint centre = form_->TempImagePanel->mapToGlobal(form_->TempImagePanel->rect().center());
        EXPECT_EQ(QApplication::widgetAt(centre), form_->TempImagePanel);
        return server_.Requests().size() - requests;
    }
    QStringList TraceLines() const
    {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(testsupport::ReadFile(trace_)).split(QLatin1Char('\n'))) {
            if (!line.contains(QStringLiteral("the banner strip shows without its browser")))
                continue;
            // Named by its unit, as every trace line is.
            EXPECT_TRUE(line.startsWith(QStringLiteral("Quillon.EXE: start_form:"))) << line.toStdString();
            lines.append(line.section(QLatin1Char(' '), 2));
        }
        return lines;
    }
    testsupport::TemporaryFolder folder_;
    QString trace_ = folder_.FilePath(QStringLiteral("trace.txt"));
    testsupport::ScopedEnv traceEnv_ {"QUILLON_TRACE", QFile::encodeName(trace_)};
};

// No banner is fetched for a strip that cannot show them.
TEST_F(StripWithoutBrowserTest, AsRoot)
{
    EXPECT_EQ(ShowStrip(false, QStringLiteral(QUILLON_BANNER_BROWSER_MODULE)), 0u);
    EXPECT_EQ(TraceLines(), QStringList {QStringLiteral("the banner strip shows without its browser")});
}

TEST_F(StripWithoutBrowserTest, WithoutItsModule)
{
    const QString missing = folder_.FilePath(QStringLiteral("libquillon_banner_browser.so"));
    EXPECT_EQ(ShowStrip(true, missing), 0u);
    EXPECT_EQ(TraceLines(),
              QStringList {QStringLiteral("the banner strip shows without its browser: %1 is missing").arg(missing)});
}

// A file that will not load is found out only when the strip is shown.
TEST_F(StripWithoutBrowserTest, WithAModuleThatWillNotLoad)
{
    const QString broken = folder_.FilePath(QStringLiteral("libquillon_banner_browser.so"));
    testsupport::WriteFile(broken, "not a shared object");
    ShowStrip(true, broken);
    const QStringList lines = TraceLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("the banner strip shows without its browser: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(broken)) << lines[0].toStdString();
}

} // namespace
} // namespace mainwindowtest
