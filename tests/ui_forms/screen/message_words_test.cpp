// The message dialog's words as the X server shows them, in English, German
// and Russian, on a bare display and under openbox, judged on the root window
// with the pointer far away: the run's closing summary after several failed
// downloads, the longest question and the no-internet notice each show their
// whole text inside the dialog, which lies inside the screen over the middle
// of the main window as the X server has that mapped; a dialog opened over a
// window shown just now stands over its middle once the window is framed.
#include "install/install_result.h"
#include "tests/support/screen_colours.h"
#include "tests/ui_forms/screen/dialog_words.h"
#include "ui/forms/message_form.h"
#include "environment/own_texts.h"
#include "ui/install_outcome.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace formstest {
namespace {

constexpr char kLogPath[] = "/home/anna/Quillon/TEMP/TFILES/RuvLog.txt";

// The run's closing summary after three downloads failed, each named with
// the server's answer and the address that gave it.
QString ClosingSummary()
{
    TInstallResult run;
    for (const QString &name : {QStringLiteral("ferrinext.dll"), QStringLiteral("ferrinadd.dll"), QStringLiteral("fugi.fdb")})
        run.failed.append(name + QStringLiteral(" (download: HTTP/1.1 404 Not Found from http://127.0.0.1:40001/files/")
                          + name + QLatin1Char(')'));
    return InstallEndText(run, QString::fromLatin1(kLogPath));
}

// The program's own English words of the closing summary, none of which a
// German or Russian user is to read.
const char *const kEnglishWords[] = {"Installed", "nothing", "download:", " from ", "tried again", "program log"};

// What the screen showed of the dialog before anything touched it.
struct Seen {
    QImage screen;
    QRect place;
    QList<QRect> mapped;
    // The main window as the X server has it mapped, with its frame.
    QRect mainWindow;
    // The message's place in the dialog, and how it is laid out there.
    QRect message;
    QFont font;
    int alignment = 0;
    QString text;
};

// The message's letters in the band between the title and the buttons, at
// most `room` pixels left of where the message begins (a question's picture
// lies further left).
QRect LetterExtent(const QImage &dialog, const QRect &band)
{
    QRect extent;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (IsLetter(dialog.pixelColor(x, y)))
                extent |= QRect(x, y, 1, 1);
        }
    }
    return extent;
}

// The whole text shows: its letters take as many rows and columns as the
// text laid out in the dialog's font at the message's width, and none lies
// on the message's edges or the dialog's frame. A text cut at its first or
// last line is short by a line; a word cut at a side leaves letters at the
// edge.
::testing::AssertionResult WholeTextShown(const Seen &seen)
{
    constexpr int kTitleBand = 27;
    constexpr int kButtonBand = 50;
    constexpr int kBesideMessage = 4;
    if (seen.screen.isNull())
        return ::testing::AssertionFailure() << "the dialog was not drawn on the screen";
    const QRect band = QRect(seen.message.left() - kBesideMessage, kTitleBand + 1, 0, 0)
                           .adjusted(0, 0, seen.screen.width(), seen.screen.height() - kTitleBand - kButtonBand - 2)
                           .intersected(seen.screen.rect().adjusted(1, 0, -1, 0));
    const QRect drawn = LetterExtent(seen.screen, band);
    if (drawn.isNull())
        return ::testing::AssertionFailure() << "no letters of the message on the screen";
    const QFontMetrics metrics(seen.font);
    const QRect laidOut = metrics.boundingRect(QRect(0, 0, seen.message.width(), 1 << 20),
                                               seen.alignment | Qt::TextWordWrap, seen.text);
    // Above a line's capitals and below its descenders no letter need show.
    const int unlettered = metrics.height() - metrics.capHeight() + 2;
    std::string where = "letters at " + std::to_string(drawn.x()) + "," + std::to_string(drawn.y()) + " "
                        + std::to_string(drawn.width()) + "x" + std::to_string(drawn.height()) + " in a dialog "
                        + std::to_string(seen.screen.width()) + "x" + std::to_string(seen.screen.height())
                        + ", the message at " + std::to_string(seen.message.x()) + "," + std::to_string(seen.message.y())
                        + " " + std::to_string(seen.message.width()) + "x" + std::to_string(seen.message.height())
                        + ", the text laid out " + std::to_string(laidOut.width()) + "x"
                        + std::to_string(laidOut.height());
    if (drawn.height() < laidOut.height() - unlettered)
        return ::testing::AssertionFailure() << "lines of the text are missing: " << where;
    if (drawn.width() < laidOut.width() - 2 * metrics.averageCharWidth())
        return ::testing::AssertionFailure() << "the lines are cut short: " << where;
    if (drawn.top() <= seen.message.top() || drawn.bottom() >= seen.message.bottom()
        || drawn.left() <= seen.message.left() - 1 || drawn.right() >= seen.message.right() + 1)
        return ::testing::AssertionFailure() << "letters reach the message's edge: " << where;
    if (drawn.right() >= seen.screen.width() - 3)
        return ::testing::AssertionFailure() << "letters reach the dialog's frame: " << where;
    return ::testing::AssertionSuccess();
}

// How wide the message's first line is drawn, from its first letter to its
// last, on the rows of its capitals; -1 when no letter shows.
int FirstLineWidth(const Seen &seen)
{
    constexpr int kTitleBand = 27;
    const QRect band(seen.message.left() - 4, kTitleBand + 1, seen.message.width() + 8, seen.message.height());
    const QRect drawn = LetterExtent(seen.screen, band.intersected(seen.screen.rect()));
    if (drawn.isNull())
        return -1;
    const int capitals = QFontMetrics(seen.font).capHeight();
    int first = drawn.right();
    int last = drawn.left();
    for (int y = drawn.top(); y <= drawn.top() + capitals; ++y) {
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
            if (IsLetter(seen.screen.pixelColor(x, y))) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last - first + 1;
}

class MessageWords : public DialogWords {
protected:
    // The dialog as `show` opens it, seen once drawn; `close` then ends it.
    Seen ShownBy(TMessageForm &form, const std::function<void()> &show, const std::function<void(TMessageForm &)> &close)
    {
        Seen seen;
        bool closed = false;
        WhenModal<TMessageForm>(window_, [&](TMessageForm &dialog) {
            seen.screen = DrawnOnScreen(root_, dialog);
            seen.place = ScreenPlace(dialog);
            seen.mapped = root_.MappedWindows();
            seen.message = QRect(dialog.TextMessage->mapTo(&dialog, QPoint(0, 0)), dialog.TextMessage->size());
            seen.font = dialog.TextMessage->font();
            seen.alignment = int(dialog.TextMessage->alignment());
            seen.text = dialog.TextMessage->text();
            seen.mainWindow = MainWindowOnScreen();
            close(dialog);
            closed = true;
        });
        // The notice opens after its call has returned.
        show();
        EXPECT_TRUE(PumpUntil([&] { return closed && !form.isVisible(); }, kShownWithinMs)) << "the dialog never closed";
        return seen;
    }

    void Judge(const Seen &seen, const QString &what)
    {
        SaveForLooking(seen.screen, what);
        EXPECT_TRUE(WholeTextShown(seen)) << what.toStdString();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_TRUE(screen.contains(seen.place)) << what.toStdString() << ": the dialog at " << seen.place.x() << ","
                                                 << seen.place.y() << " " << seen.place.width() << "x"
                                                 << seen.place.height() << " is not inside the screen";
        EXPECT_TRUE(MappedAt(seen.mapped, seen.place))
            << what.toStdString() << ": no window of the dialog's size is mapped where it shows; mapped:"
            << Listed(seen.mapped);
        EXPECT_LE((seen.place.center() - seen.mainWindow.center()).manhattanLength(), 2)
            << what.toStdString() << ": the dialog's middle " << seen.place.center().x() << ","
            << seen.place.center().y() << ", the main window's " << seen.mainWindow.center().x() << ","
            << seen.mainWindow.center().y();
    }
};

TEST_P(MessageWords, TheClosingSummaryShowsItsWholeText)
{
    TMessageForm form(&window_);
    const Seen seen = ShownBy(form, [&] { form.ShowInfo(ClosingSummary(), TLUM->GetText(0)); },
                              [](TMessageForm &dialog) { dialog.ButtonOk->click(); });
    Judge(seen, QStringLiteral("closing_summary"));
    // It opens with the program's heading for a failed download in the
    // run's language, on a line of its own as wide as that text is drawn,
    // and names where the log is; in German and Russian no English word of
    // the program's own is left.
    const QString heading = TLUM->GetText(105);
    EXPECT_TRUE(seen.text.startsWith(heading + QLatin1Char('\n'))) << seen.text.toStdString();
    EXPECT_NEAR(FirstLineWidth(seen), QFontMetrics(seen.font).boundingRect(heading).width(), 6)
        << "the box does not open with \"" << heading.toStdString() << "\" on a line of its own";
    EXPECT_TRUE(seen.text.contains(QString::fromLatin1(kLogPath))) << seen.text.toStdString();
    if (TLUM->Language() != kEnglishLanguage) {
        for (const char *word : kEnglishWords)
            EXPECT_FALSE(seen.text.contains(QString::fromLatin1(word))) << word << " in " << seen.text.toStdString();
    }
}

// The longest question the program asks, and the no-internet notice.
TEST_P(MessageWords, TheQuestionAndTheNoticeShowTheirWholeText)
{
    TMessageForm form(&window_);
    form.SetExitProcess([](int) { ADD_FAILURE() << "the notice ended the program"; });
    form.InternetTimer.setInterval(10);
    form.CloseDelayMs = 10;
    const Seen question = ShownBy(form, [&] { form.AskQuestion(TLUM->GetText(124), TLUM->GetText(0), true); },
                                  [](TMessageForm &dialog) { dialog.ButtonNo->click(); });
    Judge(question, QStringLiteral("question"));
    const Seen notice = ShownBy(form, [&] { form.ShowNoInternet(TLUM->GetText(159), TLUM->GetText(0)); },
                                [](TMessageForm &dialog) { dialog.CloseNoInternet(); });
    ASSERT_TRUE(PumpUntil([&] { return !form.IsNoInternetMode() && !form.isVisible(); }, kShownWithinMs));
    Judge(notice, QStringLiteral("no_internet_text"));
}

// A dialog opened over a window shown just now: the window manager frames
// the window only after the dialog has been placed.
TEST_P(MessageWords, ADialogOverAWindowJustShownStandsOverItsMiddle)
{
    QWidget shownNow;
    shownNow.setWindowTitle(QStringLiteral("Quillon"));
    shownNow.setFixedSize(851, 653);
    shownNow.move(60, 40);
    shownNow.show();
    TMessageForm form(&shownNow);
    QRect frame;
    QRect place;
    QList<QRect> mapped;
    bool settled = false;
    bool drawn = false;
    WhenModal<TMessageForm>(shownNow, [&](TMessageForm &dialog) {
        // Judged once the toolkit has the window's frame where the X server
        // shows it, and the dialog is mapped where the toolkit has it.
        settled = PumpUntil([&] {
            std::string listed;
            frame = Framed() ? FrameOnScreen(root_, shownNow, listed) : ScreenPlace(shownNow);
            place = ScreenPlace(dialog);
            mapped = root_.MappedWindows();
            return !frame.isNull() && shownNow.frameGeometry() == frame && MappedAt(mapped, place);
        }, kShownWithinMs);
        drawn = !DrawnOnScreen(root_, dialog).isNull();
        SaveForLooking(WholeScreen(), QStringLiteral("over_a_window_shown_now"));
        dialog.ButtonOk->click();
    });
    form.ShowInfo(TLUM->GetText(148), TLUM->GetText(0));
    ASSERT_TRUE(settled) << "the window's frame or the dialog never settled; mapped:" << Listed(mapped);
    EXPECT_TRUE(drawn) << "the dialog does not show on the screen";
    EXPECT_LE((place.center() - frame.center()).manhattanLength(), 2)
        << "the dialog's middle " << place.center().x() << "," << place.center().y() << ", the window's "
        << frame.center().x() << "," << frame.center().y();
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageWords, WordsCases(), WordsCaseName);

} // namespace
} // namespace formstest

