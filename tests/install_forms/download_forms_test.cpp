/*
 * Tests the download form and dialogs on InstallJobFixture. TDowlnoadForm drives a job through
 * InstallTimerTimer, which is ticked by hand or by the real timer. The download-error box, the
 * file-error box and the message list are checked for what they show and for the value each answer
 * returns, and TWidgetProgressBar for how it scales large ranges. The dialogs are modal, so
 * WhenShown schedules an action before the showing call and fires it from inside the dialog's own
 * event loop. RequestOrder gives the order of requests the test server saw, as short labels.
 */
#include "connection/ruv_dm.h"
#include "environment/translation.h"
#include "install/forms/dowlnoad_form.h"
#include "install/forms/form_message.h"
#include "install/forms/widget_progress_bar.h"
#include "tests/install/install_job_fixture.h"
#include "tests/support/widget_application.h"
#include "tests/ui_forms/dialog_runner.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using testserver::Fault;
using testserver::RequestMatch;

namespace installtest {
namespace {

// The dialogs are clicked through QTest, whose input devices outlive the
// application only where their registry was made first.
void EnsureApplication()
{
    // The widget application must exist before QTest makes its input devices; see the comment
    // above.
    testsupport::EnsureWidgetApplication();
}

// Acts on a dialog of type T once it is shown modally.
template <class T>
void WhenShown(const std::function<void(T &)> &act)
{
    // The timer fires inside the modal dialog's event loop. If the active modal widget is not yet
    // a T, the function schedules itself again 10 ms later and keeps polling.
    QTimer::singleShot(10, [act] {
        // dynamic_cast means a modal dialog of another type is not acted on; polling continues
        // until a T is shown.
        if (auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget()))
            act(*dialog);
        else
            WhenShown<T>(act);
    });
}

void WhenDialogShows(const std::function<void(TFormMessage &)> &act)
{
    WhenShown<TFormMessage>(act);
}

using Order = std::vector<std::string>;

class DownloadFormsTest : public InstallJobFixture {
protected:
    void SetUp() override
    {
        EnsureApplication();
        InstallJobFixture::SetUp();
    }
};

TEST_F(DownloadFormsTest, AJobTakesThreeTicksOfTheWindowsTimer)
{
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    TDowlnoadForm form;
    // A one-hour interval keeps the timer running without ever firing, so the test can call
    // InstallTimerTimer itself and step the three ticks one by one.
    form.InstallTimer->setInterval(3600 * 1000); // ticked by hand here
    // Start must reset the main bar from 40 to 0 and set the text for job 1, the databases job.
    form.MainProgress->setValue(40);
    form.Start(1);
    EXPECT_EQ(form.TopText->text(), QStringLiteral("Pobieranie baz"));
    EXPECT_EQ(form.MainProgress->value(), 0);
    EXPECT_TRUE(form.InstallTimer->isActive());
    // The "?add" request goes out in Start, before any tick.
    EXPECT_EQ(RequestOrder(), Order({"?add"}));

    // Tick one starts the worker.
    form.InstallTimerTimer();
    EXPECT_TRUE(form.FStarted);
    ASSERT_NE(manager_->InstallWorker(), nullptr);
    ASSERT_TRUE(RunToEnd());
    // Tick two, after the worker has finished, clears FStarted but keeps the worker, and nothing
    // is resumed yet.
    form.InstallTimerTimer();
    EXPECT_FALSE(form.FStarted);
    EXPECT_NE(manager_->InstallWorker(), nullptr);
    EXPECT_EQ(resumed_, 0);
    // Tick three stops the timer, frees the worker and resumes once; "?sub" is then the last
    // request.
    form.InstallTimerTimer();
    EXPECT_FALSE(form.InstallTimer->isActive());
    EXPECT_EQ(manager_->InstallWorker(), nullptr);
    EXPECT_EQ(resumed_, 1);
    EXPECT_EQ(RequestOrder(), Order({"?add", "/update7/download.php 0-0", "/web/plytki.fdb.ini", "?sub"}));
}

TEST_F(DownloadFormsTest, TheTimerDrivesAFilesJobToItsEnd)
{
    OfferFile(QStringLiteral("a.dll"), 3000);
    TDowlnoadForm form;
    // Here the real timer ticks every 20 ms while PumpUntil runs the event loop, so at least the
    // three ticks counted above must occur.
    form.InstallTimer->setInterval(20);
    int ticks = 0;
    QObject::connect(form.InstallTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    QProgressBar mainBar;
    TWidgetProgressBar bar(&mainBar);
    mainBar.setValue(30);
    // Handing the bar to the manager resets it, from 30 to 0.
    manager_->SetProgressBars(&bar, nullptr);
    EXPECT_EQ(mainBar.value(), 0);
    form.Start(0);
    EXPECT_EQ(form.TopText->text(), QStringLiteral("Pobieranie plikow"));
    ASSERT_TRUE(PumpUntil([&] { return !form.InstallTimer->isActive(); }));

    EXPECT_GE(ticks, 3);
    EXPECT_EQ(resumed_, 1);
    EXPECT_EQ(manager_->InstallWorker(), nullptr);
    EXPECT_TRUE(manager_->IsDownloadOver());
    EXPECT_TRUE(product_->FilesToUpdate[0].IsDownloaded());
    // Unlike the databases job, the files job also sends "saveLog.php" before the download.
    EXPECT_EQ(RequestOrder(), Order({"?add", "saveLog.php", "/update7/download.php 0-0", "?sub"}));
}

TEST_F(DownloadFormsTest, DownloadErrorDialogAnswers)
{
    struct Case {
        const char *name;
        std::function<void(TFormMessage &)> act;
        int result;
    };
    // Retry is vgButton3 and Cancel is vgButton2; closing the window counts as Cancel.
    const Case cases[] = {
        {"Retry", [](TFormMessage &form) { form.vgButton3->click(); }, TFormMessage::kRetry},
        {"Cancel", [](TFormMessage &form) { form.vgButton2->click(); }, TFormMessage::kCancel},
        {"closed", [](TFormMessage &form) { form.close(); }, TFormMessage::kCancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool looked = false;
        WhenDialogShows([&](TFormMessage &form) {
            looked = true;
            EXPECT_EQ(form.vgText1->text(), QStringLiteral("Quillon"));
            EXPECT_EQ(form.vgText2->text(), QStringLiteral("No reply from the server"));
            // In this dialog the list area is hidden, buttons 1 and 3 are shown and button 4 is
            // hidden. The Retry and Cancel captions come from the translation table.
            EXPECT_FALSE(form.NonVGLayout->isVisible());
            EXPECT_TRUE(form.vgButton1->isVisible());
            EXPECT_TRUE(form.vgButton3->isVisible());
            EXPECT_FALSE(form.vgButton4->isVisible());
            EXPECT_EQ(form.vgButton3->text(), TLUM->GetText(160));
            EXPECT_EQ(form.vgButton2->text(), TLUM->GetText(5));
            c.act(form);
        });
        EXPECT_EQ(ShowDownloadErrorDialog(QStringLiteral("No reply from the server"), QStringLiteral("Quillon")),
                  c.result);
        EXPECT_TRUE(looked);
    }
}

// The text of a file the server does not have: its address, each script
// its ranges asked with the answer, and the plain request's answer. All of
// it shows, no word cut at the side and no line below the dialog's edge, and the
// buttons stay where a click finds them.
TEST_F(DownloadFormsTest, TheDownloadErrorDialogShowsTheWholeText)
{
    const QString address = QStringLiteral("http://127.0.0.1:40001/files/ferrinadd.dll");
    // The translated message with its "%s" replaced by the address, followed by a line for the
    // script's ranges and a line for the plain request's answer.
    const QString text = TLUM->GetText(8).replace(QStringLiteral("%s"), address)
                       + QStringLiteral("\n'http://127.0.0.1:40001/update7/download.php' "
                                        "(./_cache/0123456789abcdef0123456789abcdef.gz): 'HTTP/1.1 404 Not Found', 12 times")
                       + QStringLiteral("\nException #1: 'HTTP/1.1 404 Not Found', HTTP->ResponseCode: '404'");
    bool looked = false;
    WhenDialogShows([&](TFormMessage &form) {
        looked = true;
        QLabel &label = *form.vgText2;
        // The label shows the text with "\r\n" turned into "\n".
        EXPECT_EQ(label.text(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // heightForWidth gives the height the wrapped text needs at the label's current width. A
        // shorter label would cut lines off.
        EXPECT_GE(label.height(), label.heightForWidth(label.width())) << "lines cut off below";
        // A line wider than the screen wraps where the label may break it
        // (between words, after "/" or "-"); no piece between two such places is cut.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, label.text());
        // toNextBoundary returns -1 after the last boundary, which ends the loop. Each trimmed
        // piece between break opportunities must fit in the label's width.
        for (qsizetype from = 0, to = breaks.toNextBoundary(); to > 0; from = to, to = breaks.toNextBoundary()) {
            const QString piece = label.text().mid(from, to - from).trimmed();
            EXPECT_LE(label.fontMetrics().horizontalAdvance(piece), label.width()) << piece.toStdString();
        }
        // The label's rectangle in dialog coordinates must lie inside the dialog, and the dialog
        // frame inside the screen's available area.
        const QRect inDialog(label.mapTo(&form, QPoint(0, 0)), label.size());
        EXPECT_TRUE(form.rect().contains(inDialog));
        EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry()));
        for (QPushButton *button : {form.vgButton1, form.vgButton2, form.vgButton3})
            EXPECT_FALSE(inDialog.intersects(QRect(button->mapTo(&form, QPoint(0, 0)), button->size())));
        // ClickAt returns the widget actually hit, which proves Retry is reachable. The click
        // makes the call below return kRetry.
        EXPECT_EQ(formstest::ClickAt(form.vgButton3), form.vgButton3);
    });
    EXPECT_EQ(ShowDownloadErrorDialog(text, QStringLiteral("Quillon")), TFormMessage::kRetry);
    EXPECT_TRUE(looked);
}

TEST_F(DownloadFormsTest, FileErrorBoxAnswers)
{
    struct Case {
        const char *name;
        std::function<void(QMessageBox &)> act;
        int result;
    };
    // Each of the three buttons maps to its own result, and closing the box counts as Abort.
    const Case cases[] = {
        {"Abort", [](QMessageBox &box) { box.button(QMessageBox::Abort)->click(); }, FileErrorAbort},
        {"Retry", [](QMessageBox &box) { box.button(QMessageBox::Retry)->click(); }, FileErrorRetry},
        {"Ignore", [](QMessageBox &box) { box.button(QMessageBox::Ignore)->click(); }, FileErrorIgnore},
        {"closed", [](QMessageBox &box) { box.close(); }, FileErrorAbort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool looked = false;
        WhenShown<QMessageBox>([&](QMessageBox &box) {
            looked = true;
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Quillon"));
            EXPECT_EQ(box.text(), QStringLiteral("CRC of file 'a.jpg' error."));
            EXPECT_EQ(box.icon(), QMessageBox::Critical);
            EXPECT_EQ(box.buttons().size(), 3);
            c.act(box);
        });
        EXPECT_EQ(ShowFileErrorBox(QStringLiteral("CRC of file 'a.jpg' error."), QStringLiteral("Quillon")), c.result);
        EXPECT_TRUE(looked);
    }
}

TEST_F(DownloadFormsTest, MessageListShowsOnlyCancelAndTheList)
{
    // The real dialogs are hooked into the manager, so ShowMessages brings up the TFormMessage
    // list.
    InstallDownloadDialogs();
    // The first pass shows that the dialog appears even with no messages, with an empty list. The
    // second pass adds two lines first.
    for (const QStringList &lines : {QStringList(), QStringList({QStringLiteral("one"), QStringLiteral("two")})}) {
        for (const QString &line : lines)
            manager_->AddMessage(line);
        bool looked = false;
        WhenDialogShows([&](TFormMessage &form) {
            looked = true;
            EXPECT_TRUE(form.NonVGLayout->isVisible());
            EXPECT_EQ(form.TextEdit->toPlainText(), lines.join(QLatin1Char('\n')));
            EXPECT_FALSE(form.vgButton1->isVisible());
            EXPECT_FALSE(form.vgButton3->isVisible());
            EXPECT_FALSE(form.vgButton4->isVisible());
            EXPECT_TRUE(form.vgButton2->isVisible());
            EXPECT_EQ(form.vgText1->text(), QStringLiteral("Pytanie, ostrzeżenie, etc."));
            form.vgButton2->click();
        });
        manager_->ShowMessages();
        EXPECT_TRUE(looked);
    }
    WhenDialogShows([](TFormMessage &form) { form.vgButton2->click(); });
    // Called directly, the list dialog answers Cancel when its only shown button is clicked.
    EXPECT_EQ(ShowMessageList({QStringLiteral("x")}), TFormMessage::kCancel);
}

// The worker's failed request brings up the real dialog on the main thread;
// Retry there fetches the file after all.
TEST_F(DownloadFormsTest, RetryInTheDialogFetchesTheWorkersFileAgain)
{
    // The worker's download error goes to the real dialog; the answer comes back from the main
    // thread.
    dm_->Hooks().showDownloadError = ShowDownloadErrorDialog;
    OfferBase(QStringLiteral("plytki.fdb"), 1000);
    // The test expects exactly two requests for the ini file, the failed one and the retried one,
    // and the base downloaded in the end.
    server_.Fail(RequestMatch("/web/plytki.fdb.ini"), Fault::Status(503));
    int shown = 0;
    WhenDialogShows([&shown](TFormMessage &form) {
        ++shown;
        form.vgButton3->click();
    });
    manager_->StartBasesJob();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dm_->RemoteBases[0]->IsDownloaded());
    EXPECT_EQ(server_.RequestsTo("/web/plytki.fdb.ini").size(), 2u);
}

// A copy's range is its byte count, beyond what the widget's int holds; the
// widget shows the fraction, and a bar whose widget has gone takes values.
TEST(WidgetProgressBar, ShowsTheFractionOfAnyRange)
{
    EnsureApplication();
    struct Case {
        double minimum, maximum, value;
        int shown; // of 10000
    };
    // Worked cases: a range up to 6e9, beyond an int, still shows half. A nonzero minimum is
    // subtracted first. A value above the maximum shows full, and an empty range shows 0.
    const Case cases[] = {{0, 100, 25, 2500},
                          {0, 6e9, 3e9, 5000},
                          {1000, 2000, 1500, 5000},
                          {0, 100, 150, 10000},
                          {0, 0, 5, 0}};
    for (const Case &c : cases) {
        QProgressBar widget;
        TWidgetProgressBar bar(&widget);
        bar.SetRange(c.minimum, c.maximum);
        bar.SetValue(c.value);
        // The check normalises to parts of 10000, so it holds whatever maximum the bar gives the
        // widget.
        EXPECT_EQ(widget.value() * 10000 / widget.maximum(), c.shown) << c.maximum << " " << c.value;
        EXPECT_EQ(bar.Value(), c.value);
    }
    auto *widget = new QProgressBar;
    TWidgetProgressBar bar(widget);
    // The widget is deleted while the bar still refers to it. SetValue must still be accepted, and
    // Value still returns what was set.
    delete widget;
    bar.SetValue(40);
    EXPECT_EQ(bar.Value(), 40);
}

} // namespace
} // namespace installtest
