// Every dialog as the X server shows it, with nobody touching the mouse:
// within two seconds of a dialog showing, the screen in its rectangle is the
// dialog as it draws itself, with the button that Enter presses marked and
// no other; Enter then presses that button. The screen is read through a
// connection of its own, so reading it does not push the dialog's drawing
// out.
#include "connection/http_client.h"
#include "environment/forms/wybierz_jezyk.h"
#include "install/forms/form_message.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen_colours.h"
#include "tests/support/test_environment.h"
#include "tests/ui_forms/file_agreement_terms.h"
#include "ui/forms/form_proxy_options.h"
#include "ui/forms/message_form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace formstest {
namespace {

constexpr qint64 kPaintedWithinMs = 2000;
// A focus frame or a caret may differ between the two pictures; a dialog
// that is not drawn differs almost everywhere.
constexpr double kMostlyDiffering = 0.01;

struct Showing {
    bool seen = false;
    qint64 paintedAfterMs = -1;
    double differing = 1;
    QImage screen;
    QImage own;
    // On the screen as it first showed the dialog drawn: the buttons marked
    // as the one Enter presses, and those that are not clearly unmarked.
    QStringList marked;
    QStringList notUnmarked;
    // What Enter pressed then.
    QString pressed;
};

// A dialog's visible push buttons, by their captions.
QList<QPushButton *> VisibleButtons(QDialog &dialog)
{
    QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    buttons.removeIf([&dialog](const QPushButton *button) { return !button->isVisibleTo(&dialog); });
    return buttons;
}

// Watches for the modal dialog and compares what the screen shows in its
// rectangle with its own picture until they agree or the time is up; then
// judges its buttons there, presses Enter and closes it if it is still open.
class PaintWatch {
public:
    explicit PaintWatch(QObject &owner)
    {
        QObject::connect(&poll_, &QTimer::timeout, &owner, [this] { Look(); });
        poll_.start(20);
    }

    const Showing &Result() const { return showing_; }

private:
    void Look()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!showing_.seen) {
            showing_.seen = true;
            clock_.start();
        }
        const QRect place(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        showing_.own = dialog->grab().toImage();
        showing_.screen = root_.Capture(place);
        showing_.differing = testsupport::DifferingShare(showing_.screen, showing_.own);
        const qint64 elapsed = clock_.elapsed();
        const bool painted = showing_.differing <= kMostlyDiffering;
        if (painted)
            showing_.paintedAfterMs = elapsed;
        if (painted || elapsed > kPaintedWithinMs) {
            poll_.stop();
            JudgeButtons(*dialog);
            PressEnter(*dialog);
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected);
        }
    }
    void JudgeButtons(QDialog &dialog)
    {
        for (QPushButton *button : VisibleButtons(dialog)) {
            const QRect place(button->mapTo(&dialog, QPoint(0, 0)), button->size());
            if (testsupport::ButtonMarked(showing_.screen, place))
                showing_.marked.append(button->text());
            else if (!testsupport::ButtonUnmarked(showing_.screen, place))
                showing_.notUnmarked.append(button->text());
        }
    }
    void PressEnter(QDialog &dialog)
    {
        QObject presses;
        for (QPushButton *button : VisibleButtons(dialog))
            QObject::connect(button, &QPushButton::clicked, &presses, [this, button] { showing_.pressed = button->text(); });
        QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Return);
    }

    testsupport::RootWindow root_;
    QTimer poll_;
    QElapsedTimer clock_;
    Showing showing_;
};

struct DialogCase {
    const char *name;
    // Shows the dialog over `window` and returns once it has closed.
    std::function<void(QWidget &window, testsupport::TestEnvironment &env)> show;
    // The caption of the button that Enter presses as the dialog opens.
    const char *enter;
};

void PrintTo(const DialogCase &dialog, std::ostream *out)
{
    *out << dialog.name;
}

void SaveForLooking(const Showing &showing, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    showing.screen.save(QDir(folder).filePath(QStringLiteral("painted_%1_screen.png").arg(name)));
    showing.own.save(QDir(folder).filePath(QStringLiteral("painted_%1_own.png").arg(name)));
}

const DialogCase kDialogs[] = {
    {"information",
     [](QWidget &window, testsupport::TestEnvironment &) {
         TMessageForm form(&window);
         form.ShowInfo(QStringLiteral("The files have been updated"), QStringLiteral("Quillon"));
     },
     "OK"},
    // The exit question, as closing the window asks it: Yes has the focus.
    {"question",
     [](QWidget &window, testsupport::TestEnvironment &) {
         TMessageForm form(&window);
         form.AskQuestion(QStringLiteral("Exiting may cause loss of data. Do you still want to leave the program?"),
                          QStringLiteral("Quillon"), true);
     },
     "Tak"},
    {"agreement",
     [](QWidget &window, testsupport::TestEnvironment &env) {
         const QString path = env.FilePath(QStringLiteral("license.rtf"));
         testsupport::WriteFile(path, "{\\rtf1\\ansi{\\b Licence agreement}\\par The text of the agreement.\\par}");
         FileTerms terms(path);
         TMessageForm form(&window);
         form.SetAgreementTerms(&terms);
         form.ShowAgreement(QStringLiteral("I accept the licence"), QStringLiteral("Quillon"));
     },
     "Anuluj"},
    {"no_internet",
     [](QWidget &window, testsupport::TestEnvironment &) {
         TMessageForm form(&window);
         form.SetExitProcess([](int) { ADD_FAILURE() << "Enter ended the program"; });
         form.InternetTimer.setInterval(10);
         form.ShowNoInternet(QStringLiteral("No internet connection. Do you want to quit?"), QStringLiteral("Quillon"));
         bool closed = false;
         QObject::connect(&form, &QDialog::finished, &form, [&closed] { closed = true; });
         QElapsedTimer clock;
         clock.start();
         while (!closed && clock.elapsed() < 20000)
             QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
     },
     "Nie"},
    {"download_error",
     [](QWidget &, testsupport::TestEnvironment &) {
         ShowDownloadErrorDialog(QStringLiteral("File download failed.\nURL: 'http://127.0.0.1/x'"),
                                 QStringLiteral("Quillon"));
     },
     "Retry"},
    {"message_list",
     [](QWidget &, testsupport::TestEnvironment &) {
         ShowMessageList({QStringLiteral("installed: ferrinadd.dll"), QStringLiteral("failed: nothing")});
     },
     "Cancel"},
    {"proxy",
     [](QWidget &window, testsupport::TestEnvironment &) {
         ProxyParams proxy;
         TFormProxyOptions form(&window);
         form.Edit(proxy);
     },
     "Zamknij"},
    {"language_choice",
     [](QWidget &window, testsupport::TestEnvironment &env) {
         TWybierzJezyk dialog(&window);
         dialog.SetIniPath(env.FilePath(QStringLiteral("jezyk.ini")));
         dialog.FormCreate(0x0409);
         dialog.exec();
     },
     "OK"},
};

class DialogPaintTest : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override
    {
        // Away from the pointer, which the virtual display puts in the middle
        // of its screen: nothing may enter a dialog to make it draw.
        window_.resize(600, 500);
        window_.move(0, 0);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    testsupport::TestEnvironment env_;
    QWidget window_;
};

TEST_P(DialogPaintTest, TheScreenShowsTheDialogDrawnWithoutTheMouse)
{
    testsupport::RootWindow root;
    ASSERT_TRUE(root.IsOpen()) << "no X display";
    PaintWatch watch(window_);
    GetParam().show(window_, env_);
    const Showing &showing = watch.Result();
    SaveForLooking(showing, QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(showing.seen) << "the dialog never showed";
    EXPECT_GE(showing.paintedAfterMs, 0) << "after " << kPaintedWithinMs << " ms the screen still differs from the dialog in "
                                         << showing.differing * 100 << "% of its pixels";
    const QString enter = QString::fromUtf8(GetParam().enter);
    EXPECT_EQ(showing.marked, QStringList {enter}) << "the buttons marked as the one Enter presses";
    EXPECT_TRUE(showing.notUnmarked.isEmpty()) << "half marked: " << showing.notUnmarked.join(u',').toStdString();
    EXPECT_EQ(showing.pressed, enter) << "the button Enter pressed";
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogPaintTest, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace formstest
