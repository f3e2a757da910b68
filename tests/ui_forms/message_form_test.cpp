/*
 * Tests TMessageForm in its info, question, licence-agreement and no-internet modes. ShowInfo,
 * AskQuestion and ShowAgreement run a modal loop and return only once the dialog closes, so most
 * tests queue their checks and clicks with WhenShown before making that call. FakeTerms and
 * FakeWorker stand in for the agreement source and the background worker, and count every call so
 * the test can check them after the dialog returns. Agreement tests keep the text at
 * program/license.rtf inside the TestEnvironment folder. One test routes Qt warnings through
 * CaptureWarning to check what the form logs.
 */
#include "tests/support/test_environment.h"
#include "tests/support/confined_changes.h"
#include "tests/ui_forms/dialog_runner.h"
#include "ui/agreement_terms.h"
#include "ui/forms/message_form.h"
#include "ui/worker_pause.h"
#include "tests/support/widget_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

void EnsureApplication()
{
    testsupport::EnsureWidgetApplication();
}

using formstest::WhenShown;

// Pumps events until `done` holds; false after 20 s.
bool WaitFor(const std::function<bool()> &done)
{
    // The clock starts before the first check, so the 20000 ms limit covers the whole wait. Each
    // processEvents call handles events for at most 10 ms, so `done` is checked again soon after
    // every state change.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The flags are public so a test can set them before showing the form, and the counters are public
// so it can read them afterwards.
class FakeTerms : public IAgreementTerms {
public:
    explicit FakeTerms(QString path) : path_(std::move(path)) {}
    bool IsNeeded() const override { return needed; }
    bool IsDownloadNeeded() const override { return downloadNeeded; }
    QString TextPath() const override { return path_; }
    bool DownloadText() override
    {
        // Every call is counted, including failed ones, so tests can tell how often the form tried
        // to fetch the text.
        ++downloads;
        // An empty `served` makes the fetch fail and leaves the file untouched. This is how the
        // no-text test gets an agreement with nothing to show.
        if (served.isEmpty())
            return false;
        QFile file(path_);
        // Opening WriteOnly truncates the file. The fetch succeeds only if every byte of `served`
        // was written.
        return file.open(QIODevice::WriteOnly) && file.write(served) == served.size();
    }
    void Accepted() override { ++accepted; }

    bool needed = true;
    bool downloadNeeded = false;
    QByteArray served;
    int downloads = 0;
    int accepted = 0;

private:
    QString path_;
};

// Pause reports true only when it actually stopped a running job, and it counts every call. Resume
// always sets running. Together these let a test see whether the form resumes only what it paused.
class FakeWorker : public IWorkerPause {
public:
    bool Pause() override
    {
        ++pauses;
        if (!running)
            return false;
        running = false;
        return true;
    }
    void Resume() override
    {
        ++resumes;
        running = true;
    }
    bool running = true;
    int pauses = 0;
    int resumes = 0;
};

// An RTF text declared with ansicpg1250 whose \' escapes are bytes in that code page. The
// agreement test states the plain text the form must produce from it.
const QByteArray kPolishAgreement = "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Tahoma;}}\\b Umowa\\b0\\par "
                                    "Za\\'bf\\'f3\\'b3\\'e6 g\\'eal\\'b9 ja\\'9f\\'f1\\par}";

class MessageFormTest : public ::testing::Test {
protected:
    // A widget application has to exist before any TMessageForm is built.
    void SetUp() override { EnsureApplication(); }
    QString AgreementPath() const { return env_.FilePath(QStringLiteral("program/license.rtf")); }

    TestEnvironment env_;
};

TEST_F(MessageFormTest, InfoShowsOnlyOkAndClosesWithIt)
{
    TMessageForm form;
    WhenShown(form, [&] {
        EXPECT_EQ(form.TextMessage->text(), QStringLiteral("Gotowe"));
        EXPECT_EQ(form.TextWindowTitle->text(), QStringLiteral("Quillon"));
        EXPECT_TRUE(form.ButtonOk->isVisible());
        EXPECT_FALSE(form.ButtonYes->isVisible());
        EXPECT_FALSE(form.ButtonNo->isVisible());
        EXPECT_EQ(form.size(), QSize(472, 200));
        // Asked again while showing: nothing happens.
        form.ShowInfo(QStringLiteral("other"), QStringLiteral("other"));
        form.ButtonOk->click();
    });
    form.ShowInfo(QStringLiteral("Gotowe"), QStringLiteral("Quillon"));
    // ShowInfo returned only because OK closed the dialog.
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MessageFormTest, QuestionAnswersYesOrNoWithTheChosenDefault)
{
    // Both defaults are run, so the focus check proves the default is taken from the argument and
    // not fixed.
    for (const bool yes : {true, false}) {
        TMessageForm form;
        WhenShown(form, [&] {
            EXPECT_TRUE(form.ButtonYes->isVisible());
            EXPECT_TRUE(form.ButtonNo->isVisible());
            EXPECT_FALSE(form.ButtonOk->isVisible());
            EXPECT_EQ(form.focusWidget(), yes ? form.ButtonYes : form.ButtonNo);
            (yes ? form.ButtonYes : form.ButtonNo)->click();
        });
        EXPECT_EQ(form.AskQuestion(QStringLiteral("Czy?"), QStringLiteral("Quillon"), yes), yes);
        // Answer mirrors the boolean result: 1 for Yes, 0 for No.
        EXPECT_EQ(form.Answer(), yes ? 1 : 0);
    }
}

TEST_F(MessageFormTest, AgreementShowsPolishTextAndIsAcceptedOnlyWithTheBoxTicked)
{
    WriteFile(AgreementPath(), kPolishAgreement);
    FakeTerms terms(AgreementPath());
    TMessageForm form;
    form.SetAgreementTerms(&terms);
    WhenShown(form, [&] {
        // The agreement layout is larger than the 472x200 used for messages.
        EXPECT_EQ(form.size(), QSize(572, 400));
        EXPECT_EQ(form.RichEditLicense->toPlainText(), QStringLiteral("Umowa\nZażółć gęlą jaźń"));
        EXPECT_EQ(form.LicenceCheckBox->text(), QStringLiteral("Akceptuję licencję"));
        EXPECT_FALSE(form.ButtonYes->isEnabled());
        // Clicked where the user sees it: the box lies on top there.
        EXPECT_EQ(formstest::ClickAt(form.LicenceCheckBox), form.LicenceCheckBox);
        EXPECT_TRUE(form.ButtonYes->isEnabled());
        // These clicks untick the box, then tick it again, checking that Yes follows the box both
        // ways before it is pressed.
        formstest::ClickAt(form.LicenceCheckBox);
        EXPECT_FALSE(form.ButtonYes->isEnabled());
        formstest::ClickAt(form.LicenceCheckBox);
        EXPECT_EQ(formstest::ClickAt(form.ButtonYes), form.ButtonYes);
        if (form.isVisible())
            form.reject();  // the click missed: fail, not wait
    });
    EXPECT_TRUE(form.ShowAgreement(QStringLiteral("Akceptuję licencję"), QStringLiteral("Quillon")));
    EXPECT_EQ(terms.accepted, 1);
    EXPECT_EQ(terms.downloads, 0);
    // After acceptance, no one may write to the agreement file.
    EXPECT_FALSE(QFile::permissions(AgreementPath()) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // Accepted once: the run does not ask again.
    EXPECT_TRUE(form.ShowAgreement(QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_EQ(terms.accepted, 1);
}

// A Qt message handler is a plain function pointer with no context, so the list is passed through
// this global. It stays null outside the test so the handler ignores messages.
QStringList *capturedWarnings = nullptr;

void CaptureWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && capturedWarnings)
        capturedWarnings->append(text);
}

// A text that is a link out of its folder is read, but its mode is not
// changed through the link: the file it points to stays writable, and the
// refusal is logged.
TEST_F(MessageFormTest, TheModeOfALinkedTextIsNotChangedThroughTheLink)
{
    testsupport::TemporaryFolder elsewhere;
    const QString outside = elsewhere.FilePath(QStringLiteral("license.rtf"));
    WriteFile(outside, kPolishAgreement);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(AgreementPath()).absolutePath()));
    // AgreementPath becomes a symbolic link to the file in the other folder.
    ASSERT_TRUE(QFile::link(outside, AgreementPath()));
    const QFileDevice::Permissions before = QFile::permissions(outside);
    // The outside file must start out writable, otherwise an unchanged mode would prove nothing.
    ASSERT_TRUE(before & QFileDevice::WriteOwner);
    FakeTerms terms(AgreementPath());
    TMessageForm form;
    form.SetAgreementTerms(&terms);
    QStringList warnings;
    capturedWarnings = &warnings;
    // The handler is installed before the dialog shows and restored as soon as ShowAgreement
    // returns, so only warnings from this showing are captured.
    const QtMessageHandler previous = qInstallMessageHandler(CaptureWarning);
    WhenShown(form, [&] {
        EXPECT_EQ(formstest::ClickAt(form.ButtonNo), form.ButtonNo);
        if (form.isVisible())
            form.reject();  // the click missed: fail, not wait
    });
    EXPECT_FALSE(form.ShowAgreement(QStringLiteral("Akceptuję licencję"), QStringLiteral("Quillon")));
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    EXPECT_EQ(QFile::permissions(outside), before);
    EXPECT_TRUE(QFileInfo(AgreementPath()).isSymLink());
    // Exactly two warnings must mention both phrases. On failure every captured warning is
    // printed.
    EXPECT_EQ(warnings.filter(QStringLiteral("Agreement text's mode not changed")).filter(QStringLiteral("symbolic link")).size(), 2)
        << warnings.join(u'\n').toStdString();
}

// The text, the box and the buttons each lie whole inside the dialog, none
// over another.
TEST_F(MessageFormTest, AgreementTextBoxAndButtonsDoNotOverlap)
{
    WriteFile(AgreementPath(), kPolishAgreement);
    FakeTerms terms(AgreementPath());
    TMessageForm form;
    form.SetAgreementTerms(&terms);
    WhenShown(form, [&] {
        // Maps each widget's origin into form coordinates so all rectangles share one frame.
        const auto place = [&](QWidget *widget) { return QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size()); };
        const QRect text = place(form.RichEditLicense);
        const QRect box = place(form.LicenceCheckBox);
        const QRect yes = place(form.ButtonYes);
        const QRect no = place(form.ButtonNo);
        for (const QRect &part : {text, box, yes, no})
            EXPECT_TRUE(form.rect().contains(part));
        EXPECT_FALSE(text.intersects(box));
        EXPECT_FALSE(box.intersects(yes) || box.intersects(no));
        // The casts give the initializer list one element type.
        for (QWidget *widget : {static_cast<QWidget *>(form.LicenceCheckBox), static_cast<QWidget *>(form.ButtonNo)}) {
            const QPoint centre = widget->mapToGlobal(widget->rect().center());
            // widgetAt at the centre checks that nothing is drawn on top of the box or the No
            // button.
            EXPECT_EQ(QApplication::widgetAt(centre), widget);
        }
        formstest::ClickAt(form.ButtonNo);
    });
    EXPECT_FALSE(form.ShowAgreement(QStringLiteral("Akceptuję licencję"), QStringLiteral("Quillon")));
}

TEST_F(MessageFormTest, AgreementNotNeededIsAnsweredAtOnce)
{
    FakeTerms terms(AgreementPath());
    terms.needed = false;
    TMessageForm form;
    form.SetAgreementTerms(&terms);
    // No WhenShown is queued: with the terms not needed, the call must answer true without a
    // dialog and without a fetch.
    EXPECT_TRUE(form.ShowAgreement(QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_EQ(form.Answer(), 1);
    EXPECT_EQ(terms.downloads, 0);
}

// A text due for renewal, or one that cannot be read, is fetched first; a
// read-only text is replaced all the same.
TEST_F(MessageFormTest, AgreementTextIsFetchedWhenDueOrMissing)
{
    struct Case {
        const char *what;
        bool present;
        bool downloadNeeded;
    } cases[] = {{"due", true, true}, {"missing", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file, so a file left by the first case cannot leak into the
        // second.
        testsupport::Remove(AgreementPath());
        if (c.present) {
            WriteFile(AgreementPath(), "{\\rtf1 old}");
            // Mode 0400 leaves the old text read-only for its owner, yet the fetched text must
            // still replace it.
            testsupport::SetMode(AgreementPath(), 0400);
        }
        FakeTerms terms(AgreementPath());
        terms.downloadNeeded = c.downloadNeeded;
        terms.served = kPolishAgreement;
        TMessageForm form;
        form.SetAgreementTerms(&terms);
        WhenShown(form, [&] {
            EXPECT_TRUE(form.RichEditLicense->toPlainText().startsWith(QStringLiteral("Umowa")));
            form.ButtonNo->click();
        });
        EXPECT_FALSE(form.ShowAgreement(QStringLiteral("x"), QStringLiteral("x")));
        // Exactly one fetch per showing in both cases.
        EXPECT_EQ(terms.downloads, 1);
        EXPECT_EQ(terms.accepted, 0);
    }
}

// Acceptance is offered without a text; the empty box says the text could
// not be had, and each showing tries to fetch it again.
TEST_F(MessageFormTest, AgreementWithoutATextSaysSoAndCanBeAccepted)
{
    // `served` is empty and no file exists, so every fetch fails.
    FakeTerms terms(AgreementPath());
    TMessageForm form;
    form.SetAgreementTerms(&terms);
    // The same form and terms are shown twice, declined first and then accepted.
    for (const bool accept : {false, true}) {
        WhenShown(form, [&] {
            EXPECT_TRUE(form.RichEditLicense->toPlainText().isEmpty());
            EXPECT_EQ(form.RichEditLicense->placeholderText(), QStringLiteral("Nie udało się pobrać treści licencji."));
            formstest::ClickAt(form.LicenceCheckBox);
            EXPECT_TRUE(form.ButtonYes->isEnabled());
            formstest::ClickAt(accept ? form.ButtonYes : form.ButtonNo);
            if (form.isVisible())
                form.reject();  // the click missed: fail, not wait
        });
        EXPECT_EQ(form.ShowAgreement(QStringLiteral("x"), QStringLiteral("x")), accept);
    }
    // One failed fetch per showing.
    EXPECT_EQ(terms.downloads, 2);
    EXPECT_EQ(terms.accepted, 1);
}

TEST_F(MessageFormTest, NoInternetHoldsTheWorkerAndOnlyReconnectingCloses)
{
    FakeWorker worker;
    int exits = 0;
    TMessageForm form;
    form.SetWorker(&worker);
    form.SetExitProcess([&](int code) {
        EXPECT_EQ(code, 1);
        ++exits;
    });
    // Short intervals keep the delayed opening and closing of the notice within a few event-loop
    // turns.
    form.InternetTimer.setInterval(10);
    form.CloseDelayMs = 10;
    bool checked = false;
    WhenShown(form, [&] {
        EXPECT_EQ(form.ButtonNo->text(), QStringLiteral("Nie"));
        // Neither No nor reject may close the notice.
        form.ButtonNo->click();
        form.reject();
        EXPECT_TRUE(form.isVisible());
        // Yes calls the exit hook with code 1; the hook here only counts, so the form stays up.
        form.ButtonYes->click();
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(worker.resumes, 0);
        // The worker is resumed at once, while the dialog closes later, after CloseDelayMs.
        form.CloseNoInternet();
        EXPECT_EQ(worker.resumes, 1);
        checked = true;
    });
    // ShowNoInternet does not block: it pauses the worker and returns before the notice is on
    // screen.
    form.ShowNoInternet(QStringLiteral("Brak połączenia z internetem. Czy chcesz zakończyć?"), QStringLiteral("Quillon"));
    EXPECT_EQ(worker.pauses, 1);
    EXPECT_FALSE(worker.running);
    EXPECT_FALSE(form.isVisible());
    // The notice opens and closes through timers, so events are pumped until the checks have run
    // and the form is hidden.
    ASSERT_TRUE(WaitFor([&] { return checked && !form.isVisible(); }));
    EXPECT_TRUE(worker.running);
    EXPECT_FALSE(form.IsNoInternetMode());
}

TEST_F(MessageFormTest, ReconnectingResumesOnlyAWorkerTheNoticeHeld)
{
    FakeWorker worker;
    // Pause then returns false, so the form holds nothing and must resume nothing.
    worker.running = false;  // no job was running
    TMessageForm form;
    form.SetWorker(&worker);
    form.InternetTimer.setInterval(10);
    form.CloseDelayMs = 10;
    WhenShown(form, [&] { form.CloseNoInternet(); });
    form.ShowNoInternet(QStringLiteral("offline"), QStringLiteral("Quillon"));
    ASSERT_TRUE(WaitFor([&] { return !form.IsNoInternetMode(); }));
    EXPECT_EQ(worker.pauses, 1);
    EXPECT_EQ(worker.resumes, 0);
    EXPECT_FALSE(worker.running);
}

// Yes of a question on screen answers the question; the notice follows it.
TEST_F(MessageFormTest, NoticeWaitsForTheDialogOnScreen)
{
    FakeWorker worker;
    int exits = 0;
    TMessageForm form;
    form.SetWorker(&worker);
    form.SetExitProcess([&](int) { ++exits; });
    form.InternetTimer.setInterval(10);
    form.CloseDelayMs = 10;
    WhenShown(form, [&] {
        // The notice is requested while the question is modal: the worker is paused at once, but
        // the notice waits for the question to close.
        form.ShowNoInternet(QStringLiteral("offline"), QStringLiteral("Quillon"));
        EXPECT_FALSE(worker.running);
        // Yes is clicked later from a timer, after ShowNoInternet has returned.
        QTimer::singleShot(50, &form, [&] { form.ButtonYes->click(); });
    });
    EXPECT_TRUE(form.AskQuestion(QStringLiteral("Czy?"), QStringLiteral("Quillon"), false));
    // No exit shows that Yes answered the question and not the notice.
    EXPECT_EQ(exits, 0);
    bool noticeSeen = false;
    WhenShown(form, [&] {
        EXPECT_EQ(form.TextMessage->text(), QStringLiteral("offline"));
        EXPECT_EQ(form.ButtonNo->text(), QStringLiteral("Nie"));
        noticeSeen = true;
        form.CloseNoInternet();
    });
    ASSERT_TRUE(WaitFor([&] { return noticeSeen && !form.IsNoInternetMode(); }));
    EXPECT_TRUE(worker.running);
}

TEST_F(MessageFormTest, ConnectionBackBeforeTheNoticeOpensCancelsIt)
{
    FakeWorker worker;
    TMessageForm form;
    form.SetWorker(&worker);
    // With no event loop running, the notice only arms InternetTimer. CloseNoInternet must stop it
    // before the dialog ever opens.
    form.ShowNoInternet(QStringLiteral("offline"), QStringLiteral("Quillon"));
    EXPECT_TRUE(form.InternetTimer.isActive());
    form.CloseNoInternet();
    EXPECT_FALSE(form.InternetTimer.isActive());
    EXPECT_FALSE(form.IsNoInternetMode());
    EXPECT_EQ(worker.resumes, 1);
    EXPECT_TRUE(worker.running);
}

} // namespace
