/*
 * Checks the tray icon and its balloons together. TShowBaloon::SetMainForm registers the window
 * and tray that each balloon made afterwards uses. The fixture reports a tray as present and
 * minimises the window, since a balloon goes to the tray only then. A balloon that is up stops the
 * icon cycling and arms BalloonTimer, and its timeout or a click frees it. QPointer tracks each
 * balloon, so a test can see when it is deleted, and TearDown clears the registration so that no
 * later test reaches this fixture's destroyed objects.
 */
#include "tests/support/widget_application.h"
#include "ui/window/show_baloon.h"
#include "ui/window/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace uitest {
namespace {

class TrayTest : public ::testing::Test, private testsupport::WidgetApplication {
protected:
    void SetUp() override
    {
        // Replaces the real tray check so the icon can be shown offscreen; one test puts the real
        // check back.
        tray_.TrayAvailable = [] { return true; };
        tray_.SetIconVisible(true);
        window_.setWindowState(Qt::WindowMinimized);
        TShowBaloon::SetMainForm(&window_, &tray_);
    }
    void TearDown() override { TShowBaloon::SetMainForm(nullptr, nullptr); }

    // As the step machine shows one: no callback, 30 seconds.
    static QPointer<TShowBaloon> Balloon(const QString &text, TShowBaloon::Callback onClick = {})
    {
        // The 30 is in seconds: the tray's BalloonTimer then runs for 30000 ms.
        return new TShowBaloon(QStringLiteral("Quillon"), text, QSystemTrayIcon::NoIcon, 30, std::move(onClick));
    }

    QWidget window_;
    TTrayIcon tray_;
};

TEST_F(TrayTest, NoBalloonWhileTheWindowIsInItsNormalState)
{
    window_.setWindowState(Qt::WindowNoState);
    QPointer<TShowBaloon> balloon = Balloon(QStringLiteral("checking"));
    ASSERT_TRUE(balloon);
    // No tray took this balloon and no tray callbacks were set, so the tray knows nothing of it.
    EXPECT_EQ(balloon->FTrayIcon, nullptr);
    EXPECT_FALSE(tray_.OnBalloonHintClick);
    EXPECT_FALSE(tray_.OnBalloonHintTimeout);
    EXPECT_FALSE(tray_.IsBalloonUp());
    delete balloon;  // as the application's end would
}

TEST_F(TrayTest, TheNextBalloonReplacesOneStillUpAndTheIconCyclesAgainAfterwards)
{
    tray_.SetCycleIcons(true);
    QPointer<TShowBaloon> first = Balloon(QStringLiteral("downloading"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FTrayIcon, &tray_);
    EXPECT_FALSE(tray_.CycleIcons());
    EXPECT_TRUE(tray_.IsBalloonUp());
    EXPECT_EQ(tray_.BalloonTimer.interval(), 30000);

    QPointer<TShowBaloon> second = Balloon(QStringLiteral("installing"));
    // Creating the second balloon deleted the first, so its QPointer is now null.
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(tray_.BalloonText(), QStringLiteral("installing"));
    EXPECT_FALSE(tray_.CycleIcons());

    // Calling the timer's handler directly ends the balloon as its timeout would, without waiting
    // 30 s; the icons cycle again and both callbacks are cleared.
    tray_.BalloonTimerTimer();
    EXPECT_FALSE(second);
    EXPECT_TRUE(tray_.CycleIcons());
    EXPECT_FALSE(tray_.OnBalloonHintTimeout);
    EXPECT_FALSE(tray_.OnBalloonHintClick);
}

TEST_F(TrayTest, AClickFreesTheBalloonThenCallsItsCallback)
{
    QObject *clickedBy = nullptr;
    QPointer<TShowBaloon> balloon;
    bool freedFirst = false;
    // The callback reads balloon when it runs, so freedFirst is true only if the balloon was
    // already deleted before its callback was called.
    balloon = Balloon(QStringLiteral("done"), [&](QObject *sender) {
        clickedBy = sender;
        freedFirst = balloon.isNull();
    });
    // Called as the tray's click handler; the sender passed on to the callback is the tray itself.
    tray_.BalloonClicked();
    EXPECT_EQ(clickedBy, &tray_);
    EXPECT_TRUE(freedFirst);
    EXPECT_FALSE(tray_.IsBalloonUp());

    // Without a callback it is freed all the same.
    QPointer<TShowBaloon> plain = Balloon(QStringLiteral("done"));
    tray_.BalloonClicked();
    EXPECT_FALSE(plain);
}

TEST_F(TrayTest, WithoutASystemTrayNothingIsShownAndTheRunGoesOn)
{
    // Restores the real check; offscreen there is no tray, so the icon refuses to show and
    // balloons do not reach the tray.
    tray_.TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the tests run offscreen";
    tray_.SetIconVisible(true);
    EXPECT_FALSE(tray_.IconVisible());
    EXPECT_FALSE(tray_.Icon.isVisible());
    QPointer<TShowBaloon> balloon = Balloon(QStringLiteral("downloading"));
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->FTrayIcon, nullptr);
    EXPECT_FALSE(tray_.IsBalloonUp());
    // Nothing else frees a balloon that no tray took, so the test deletes it.
    delete balloon;
}

TEST_F(TrayTest, TheMenuShowsTheWindowOpensTheProxyOptionsAndExits)
{
    // Actions are found by position, so the order of the five entries is part of what is checked.
    const QList<QAction *> actions = tray_.PMTray->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0], tray_.Pokaokno1);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2], tray_.TrProxyOptions);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4], tray_.Pokaokno2);
    EXPECT_EQ(tray_.Pokaokno1->text(), QStringLiteral("Pokaż okno"));
    EXPECT_EQ(tray_.Pokaokno2->text(), QStringLiteral("Zakończ"));
    EXPECT_EQ(tray_.Icon.contextMenu(), tray_.PMTray);

    QStringList calls;
    tray_.OnShowWindow = [&] { calls << QStringLiteral("show"); };
    tray_.OnProxyOptions = [&] { calls << QStringLiteral("proxy"); };
    tray_.OnExit = [&] { calls << QStringLiteral("exit"); };
    // Triggering the actions in turn checks that each reaches its own callback exactly once.
    tray_.Pokaokno1->trigger();
    tray_.TrProxyOptions->trigger();
    tray_.Pokaokno2->trigger();
    EXPECT_EQ(calls, (QStringList {QStringLiteral("show"), QStringLiteral("proxy"), QStringLiteral("exit")}));

    // The hint set on the tray reads back unchanged.
    tray_.SetHint(QStringLiteral("Downloading 40%"));
    EXPECT_EQ(tray_.Hint(), QStringLiteral("Downloading 40%"));
}

} // namespace
} // namespace uitest
