/*
 * Checks the busy spinner's turning through its public state: IsTurning says whether it advances
 * and Step says which frame it is on. Each test shows the spinner inside a fixed window and then
 * waits in real time, so the event loop must run (qWait, qWaitFor) for any step to move. Turning
 * is expected only while both the spinner and its window are visible, and a stopped spinner keeps
 * its step until it is shown again.
 */
#include "tests/support/widget_application.h"
#include "ui/window/busy_spinner.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace uitest {
namespace {

class BusySpinnerTest : public ::testing::Test, private testsupport::WidgetApplication {
protected:
    void SetUp() override
    {
        window_.resize(120, 120);
        spinner_->setGeometry(10, 10, 50, 50);
        // The window is shown but the spinner starts hidden, so each test decides when turning
        // begins.
        spinner_->hide();
        window_.show();
    }
    // Waits the given number of step periods with the event loop running; for example, 4 waits 4 *
    // kStepMs milliseconds.
    static void WaitTicks(int ticks) { QTest::qWait(ticks * TBusySpinner::kStepMs); }

    QWidget window_;
    // Owned by window_ as its parent, so it is not deleted separately; window_ is declared first,
    // so it already exists when the spinner takes it as parent.
    TBusySpinner *spinner_ = new TBusySpinner(&window_);
};

TEST_F(BusySpinnerTest, TurnsWhileShown)
{
    spinner_->show();
    EXPECT_TRUE(spinner_->IsTurning());
    const int first = spinner_->Step();
    // Two changes in turn show that the spinner keeps advancing, not only that it moved once; each
    // wait gives up after 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner_->Step() != first; }, 5000));
    const int second = spinner_->Step();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner_->Step() != second; }, 5000));
}

// The picture moves with the head, and only the dots are drawn: the corners
// show what lies below.
TEST_F(BusySpinnerTest, EachStepDrawsTheHeadElsewhere)
{
    window_.setStyleSheet(QStringLiteral("background: white;"));
    spinner_->show();
    const int first = spinner_->Step();
    const QImage before = spinner_->grab().toImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner_->Step() != first; }, 5000));
    const QImage after = spinner_->grab().toImage();
    EXPECT_NE(before, after);
    // The corner keeps the window's white, so the spinner leaves part of its area unpainted.
    EXPECT_EQ(QColor(before.pixel(0, 0)), QColor(Qt::white));
    bool drawn = false;
    for (int y = 0; y < before.height() && !drawn; ++y) {
        for (int x = 0; x < before.width() && !drawn; ++x)
            drawn = QColor(before.pixel(x, y)).hsvSaturation() > 100;
    }
    EXPECT_TRUE(drawn);
}

// Hidden by itself or with the window, it stops, and shown again it goes on.
TEST_F(BusySpinnerTest, StopsWhenHidden)
{
    for (QWidget *hidden : {static_cast<QWidget *>(spinner_), &window_}) {
        SCOPED_TRACE(hidden == &window_ ? "window hidden" : "spinner hidden");
        window_.show();
        spinner_->show();
        ASSERT_TRUE(spinner_->IsTurning());
        hidden->hide();
        EXPECT_FALSE(spinner_->IsTurning());
        const int stopped = spinner_->Step();
        // Four periods would have moved a turning spinner, so an unchanged Step shows that it
        // stopped.
        WaitTicks(4);
        EXPECT_EQ(spinner_->Step(), stopped);
        hidden->show();
        EXPECT_TRUE(spinner_->IsTurning());
    }
}

TEST_F(BusySpinnerTest, NeverTurnsWhileItsWindowWasNeverShown)
{
    QWidget window;
    auto *spinner = new TBusySpinner(&window);
    // Shown in a window that was never shown, the spinner is not visible, so it waits for the
    // window.
    spinner->show();
    EXPECT_FALSE(spinner->IsTurning());
    window.show();
    EXPECT_TRUE(spinner->IsTurning());
}

} // namespace
} // namespace uitest
