// Enter and Escape in every dialog, as a user presses them: Enter presses
// the button that has the focus, Escape does what the dialog's cancel does,
// and a question without a cancel stays open until it is answered.
#include "environment/forms/wybierz_jezyk.h"
#include "install/forms/form_message.h"
#include "tests/support/test_environment.h"
#include "tests/support/widget_application.h"
#include "tests/ui_forms/file_agreement_terms.h"
#include "ui/forms/debu_question_form.h"
#include "ui/forms/form_proxy_options.h"
#include "ui/forms/message_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace dialogkeystest {
namespace {

// Presses a key with the focus on a widget, or closes the window as the
// window manager does.
constexpr int kWindowClose = 0;

// One parameter of the suite. The case name becomes the test's suffix through the generator at the
// end and through PrintTo, and run blocks in the dialog's modal loop while the test's timer
// presses the key.
struct KeyCase {
    const char *name;
    // Shows the dialog modally; what it ended with.
    std::function<QString()> run;
    // The widget that has the focus when the key comes, in the modal dialog.
    std::function<QWidget *(QWidget &dialog)> focus;
    // A Qt key code, or kWindowClose to close the window instead of pressing a key.
    int key;
    // What the dialog ended with; "open" when the key left it open, which
    // `finish` then ends, and the ending follows after a comma.
    QString outcome;
    // Needed only when the key leaves the dialog open; without it, the test ends the dialog with
    // done(-1).
    std::function<void(QWidget &dialog)> finish = {};
};

// gtest prints a parameter through this overload, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const KeyCase &keyCase, std::ostream *out)
{
    *out << keyCase.name;
}

// One dialog of each kind, made afresh for each case.
struct Dialogs {
    // Gives the message form an agreement file and a recorder for exit codes in place of a process
    // exit, and shortens its timers to 10 ms so that each case finishes quickly.
    Dialogs()
    {
        // The file lies in the temporary folder, which lives as long as these dialogs.
        agreementPath = folder.FilePath(QStringLiteral("license.rtf"));
        QFile text(agreementPath);
        if (text.open(QIODevice::WriteOnly))
            text.write("{\\rtf1\\ansi Umowa\\par}");
        terms = std::make_unique<formstest::FileTerms>(agreementPath);
        message.SetAgreementTerms(terms.get());
        // Exit codes collect here; NoInternet reports them, for example "exit 1" after Yes.
        message.SetExitProcess([this](int code) { exits.append(QString::number(code)); });
        message.InternetTimer.setInterval(10);
        message.CloseDelayMs = 10;
    }

    // Answered tells a dialog closed without a choice apart from a No; such a dialog yields
    // "unanswered".
    QString Question()
    {
        const bool yes = message.AskQuestion(QStringLiteral("Czy jesteś pewien, że chcesz wyjść z programu?"),
                                             QStringLiteral("Quillon"), true);
        return message.Answered() ? (yes ? QStringLiteral("Yes") : QStringLiteral("No")) : QStringLiteral("unanswered");
    }
    QString Agreement()
    {
        const bool accepted = message.ShowAgreement(QStringLiteral("Akceptuję licencję"), QStringLiteral("Quillon"));
        return accepted ? QStringLiteral("accepted") : QStringLiteral("refused");
    }
    // Waits up to 20 seconds for the no-internet mode to end, and reports a timeout as its own
    // outcome.
    QString NoInternet()
    {
        message.ShowNoInternet(QStringLiteral("Brak połączenia z internetem. Czy chcesz zakończyć?"),
                               QStringLiteral("Quillon"));
        // The notice opens on the timer's tick and closes once the connection is back.
        if (!QTest::qWaitFor([this] { return !message.IsNoInternetMode(); }, 20000))
            return QStringLiteral("still waiting for the connection");
        // "closed" when no exit code was recorded; otherwise the codes, joined by commas.
        return exits.isEmpty() ? QStringLiteral("closed") : QStringLiteral("exit ") + exits.join(QLatin1Char(','));
    }
    QString Language()
    {
        // Points the form's ini file at the temporary folder.
        language.SetIniPath(folder.FilePath(QStringLiteral("jezyk.ini")));
        language.FormCreate(0x0409);
        language.exec();
        // The cases expect index 1 once the dialog ends.
        return QStringLiteral("chose ") + QString::number(language.Box->currentIndex());
    }

    // Declared first, so it exists before the constructor body writes into it and is destroyed
    // after every form.
    testsupport::TemporaryFolder folder;
    QString agreementPath;
    // Declared before message, so it outlives the form that holds its raw pointer.
    std::unique_ptr<formstest::FileTerms> terms;
    TMessageForm message;
    TFormProxyOptions proxy;
    TDebuQuestionForm debug;
    TWybierzJezyk language;
    QStringList exits;
};

// The case lambdas are static and capture nothing, so they reach the current case's dialogs
// through this pointer; SetUp sets it and TearDown clears it.
Dialogs *dialogs = nullptr;

// Ignores the dialog's result, because for these dialogs only closing counts.
QString Closed(int)
{
    return QStringLiteral("closed");
}

// The error dialogs' result as text; the cases expect 4 after Retry and 2 after Cancel or Escape.
QString Result(int result)
{
    return QString::number(result);
}

// Casts the active modal widget; a reference dynamic_cast throws std::bad_cast when a dialog of
// another type is up.
TMessageForm &Message(QWidget &dialog)
{
    return dynamic_cast<TMessageForm &>(dialog);
}

TFormMessage &ErrorDialog(QWidget &dialog)
{
    return dynamic_cast<TFormMessage &>(dialog);
}

// Each case's run opens a dialog and focus picks the widget that gets the key. The outcome is
// compared with run's result, with "open, " in front when the key left the dialog open.
const KeyCase kCases[] = {
    // "The files have been updated": OK only.
    {"InformationEnterOnOk",
     [] {
         // ShowInfo returns nothing to check, so only whether the key closed the dialog counts.
         dialogs->message.ShowInfo(QStringLiteral("Pliki zostały zaktualizowane"), QStringLiteral("Quillon"));
         return Closed(0);
     },
     [](QWidget &d) { return Message(d).ButtonOk; }, Qt::Key_Return, QStringLiteral("closed")},
    {"InformationKeypadEnterOnOk",
     [] {
         dialogs->message.ShowInfo(QStringLiteral("Pliki zostały zaktualizowane"), QStringLiteral("Quillon"));
         return Closed(0);
     },
     [](QWidget &d) { return Message(d).ButtonOk; }, Qt::Key_Enter, QStringLiteral("closed")},
    {"InformationEscape",
     [] {
         dialogs->message.ShowInfo(QStringLiteral("Pliki zostały zaktualizowane"), QStringLiteral("Quillon"));
         return Closed(0);
     },
     [](QWidget &d) { return Message(d).ButtonOk; }, Qt::Key_Escape, QStringLiteral("closed")},
    // The exit question: Yes is its default, it has no cancel.
    {"QuestionEnterOnYes", [] { return dialogs->Question(); }, [](QWidget &d) { return Message(d).ButtonYes; },
     Qt::Key_Return, QStringLiteral("Yes")},
    {"QuestionEnterOnNo", [] { return dialogs->Question(); }, [](QWidget &d) { return Message(d).ButtonNo; },
     Qt::Key_Return, QStringLiteral("No")},
    {"QuestionEscapeIsNoAnswer", [] { return dialogs->Question(); }, [](QWidget &d) { return Message(d).ButtonNo; },
     Qt::Key_Escape, QStringLiteral("open, Yes"), [](QWidget &d) { Message(d).ButtonYes->click(); }},
    {"QuestionWindowCloseIsNoAnswer", [] { return dialogs->Question(); },
     [](QWidget &d) { return Message(d).ButtonNo; }, kWindowClose, QStringLiteral("open, Yes"),
     [](QWidget &d) { Message(d).ButtonYes->click(); }},
    // The agreement: Yes once the box is ticked, No is "Cancel".
    {"AgreementEnterOnYesWithTheBoxTicked", [] { return dialogs->Agreement(); },
     [](QWidget &d) {
         // Yes needs the box ticked, so it is ticked before the key comes.
         Message(d).LicenceCheckBox->setChecked(true);
         return Message(d).ButtonYes;
     },
     Qt::Key_Return, QStringLiteral("accepted")},
    {"AgreementEnterOnCancel", [] { return dialogs->Agreement(); }, [](QWidget &d) { return Message(d).ButtonNo; },
     Qt::Key_Return, QStringLiteral("refused")},
    {"AgreementEnterOnTheBoxPressesNothing", [] { return dialogs->Agreement(); },
     [](QWidget &d) {
         // The ticked box itself has the focus; Return on it presses no button, and the finish
         // clicks Yes, giving "open, accepted".
         Message(d).LicenceCheckBox->setChecked(true);
         return Message(d).LicenceCheckBox;
     },
     Qt::Key_Return, QStringLiteral("open, accepted"), [](QWidget &d) { Message(d).ButtonYes->click(); }},
    {"AgreementEscapeCancels", [] { return dialogs->Agreement(); }, [](QWidget &d) { return Message(d).ButtonYes; },
     Qt::Key_Escape, QStringLiteral("refused")},
    // The no-internet notice: Yes ends the program, "Retry" waits on.
    {"NoInternetEnterOnYesEnds", [] { return dialogs->NoInternet(); },
     [](QWidget &d) { return Message(d).ButtonYes; }, Qt::Key_Return, QStringLiteral("open, exit 1"),
     [](QWidget &) { dialogs->message.CloseNoInternet(); }},
    {"NoInternetEnterOnRetryWaits", [] { return dialogs->NoInternet(); },
     [](QWidget &d) { return Message(d).ButtonNo; }, Qt::Key_Return, QStringLiteral("open, closed"),
     [](QWidget &) { dialogs->message.CloseNoInternet(); }},
    {"NoInternetEscapeWaits", [] { return dialogs->NoInternet(); }, [](QWidget &d) { return Message(d).ButtonNo; },
     Qt::Key_Escape, QStringLiteral("open, closed"), [](QWidget &) { dialogs->message.CloseNoInternet(); }},
    // The download error: Retry is its default, Cancel its cancel.
    {"DownloadErrorEnterOnRetry",
     [] { return Result(ShowDownloadErrorDialog(QStringLiteral("Exception #1"), QStringLiteral("Quillon"))); },
     [](QWidget &d) { return ErrorDialog(d).vgButton3; }, Qt::Key_Return, QStringLiteral("4")},
    {"DownloadErrorEnterOnCancel",
     [] { return Result(ShowDownloadErrorDialog(QStringLiteral("Exception #1"), QStringLiteral("Quillon"))); },
     [](QWidget &d) { return ErrorDialog(d).vgButton2; }, Qt::Key_Return, QStringLiteral("2")},
    {"DownloadErrorEscapeCancels",
     [] { return Result(ShowDownloadErrorDialog(QStringLiteral("Exception #1"), QStringLiteral("Quillon"))); },
     [](QWidget &d) { return ErrorDialog(d).vgButton3; }, Qt::Key_Escape, QStringLiteral("2")},
    {"MessageListEnterOnCancel", [] { return Result(ShowMessageList({QStringLiteral("line")})); },
     [](QWidget &d) { return ErrorDialog(d).vgButton2; }, Qt::Key_Return, QStringLiteral("2")},
    {"MessageListEscapeCancels", [] { return Result(ShowMessageList({QStringLiteral("line")})); },
     [](QWidget &d) { return ErrorDialog(d).vgButton2; }, Qt::Key_Escape, QStringLiteral("2")},
    // The proxy dialog: every close keeps the edits.
    {"ProxyEnterOnClose", [] { return Closed(dialogs->proxy.exec()); },
     [](QWidget &) { return dialogs->proxy.ExitButton; }, Qt::Key_Return, QStringLiteral("closed")},
    {"ProxyEnterInTheServerField", [] { return Closed(dialogs->proxy.exec()); },
     [](QWidget &) { return dialogs->proxy.Edit1; }, Qt::Key_Return, QStringLiteral("closed")},
    {"ProxyEscapeCloses", [] { return Closed(dialogs->proxy.exec()); },
     [](QWidget &) { return dialogs->proxy.Edit1; }, Qt::Key_Escape, QStringLiteral("closed")},
    // The technician's options.
    {"DebugOptionsEnterOnOk", [] { return Closed(dialogs->debug.exec()); },
     [](QWidget &) { return dialogs->debug.Button1; }, Qt::Key_Return, QStringLiteral("closed")},
    {"DebugOptionsEscapeCloses", [] { return Closed(dialogs->debug.exec()); },
     [](QWidget &) { return dialogs->debug.Button1; }, Qt::Key_Escape, QStringLiteral("closed")},
    // The language of a first start: no cancel, a choice is needed.
    {"LanguageEnterOnOk", [] { return dialogs->Language(); }, [](QWidget &) { return dialogs->language.okButton; },
     Qt::Key_Return, QStringLiteral("chose 1")},
    {"LanguageEscapeWaitsForAChoice", [] { return dialogs->Language(); },
     [](QWidget &) { return dialogs->language.Box; }, Qt::Key_Escape, QStringLiteral("open, chose 1"),
     [](QWidget &) { dialogs->language.okButton->click(); }},
};

class DialogKeys : public testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override
    {
        // Widgets need a QApplication before the first Dialogs is built.
        testsupport::EnsureWidgetApplication();
        // Made fresh for each case, so answers, exit codes and form state don't carry over.
        dialogs_ = std::make_unique<Dialogs>();
        dialogs = dialogs_.get();
    }
    void TearDown() override
    {
        // Cleared before the Dialogs it points at is destroyed.
        dialogs = nullptr;
        dialogs_.reset();
    }

    std::unique_ptr<Dialogs> dialogs_;
};

// run() blocks in the modal loop, so the key comes from a 5 ms timer that looks for the active
// modal widget and acts on it once.
TEST_P(DialogKeys, PressesTheFocusedButtonAndCancelsAsTheDialogDoes)
{
    const KeyCase &keyCase = GetParam();
    bool pressed = false;
    bool stayedOpen = false;
    QString focusWrong;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        // Nothing is done before a dialog shows, and after the one press later ticks do nothing.
        if (!dialog || pressed)
            return;
        pressed = true;
        QWidget *target = keyCase.focus(*dialog);
        // The tab focus reason mimics a user tabbing to the widget.
        target->setFocus(Qt::TabFocusReason);
        // If the focus did not land on the target, its object name is kept for the failure
        // message.
        if (dialog->focusWidget() != target)
            focusWrong = target->objectName();
        // Closes the window as the window manager does, in place of a key.
        if (keyCase.key == kWindowClose)
            dialog->close();
        else
            QTest::keyClick(target, Qt::Key(keyCase.key));
        // Read straight after the key: a dialog the key closed is hidden, and one it ignored is
        // still visible.
        stayedOpen = dialog->isVisible();
        if (stayedOpen && keyCase.finish)
            keyCase.finish(*dialog);
        else if (stayedOpen)
            static_cast<QDialog *>(dialog)->done(-1);  // fail rather than wait
    });
    // Started before run(), so it ticks inside the dialog's modal loop.
    poll.start(5);

    const QString ended = keyCase.run();

    ASSERT_TRUE(pressed) << "the dialog never showed";
    EXPECT_TRUE(focusWrong.isEmpty()) << "the focus did not go where the user put it";
    // For example, Escape on the exit question leaves it open, the finish clicks Yes, and run
    // returns "Yes", which is compared as "open, Yes".
    EXPECT_EQ(stayedOpen ? QStringLiteral("open, ") + ended : ended, keyCase.outcome);
}

// The case name becomes the test name, so it must consist only of letters, digits and underscores,
// as gtest requires.
INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogKeys, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace dialogkeystest
