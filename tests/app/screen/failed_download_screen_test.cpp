// The assembled program on a virtual X display, whose downloads go to a
// mirror folder with a long address that the server does not have: every
// request for the offered module is answered 404. Judged on
// the X server's root window in English, German and Russian, on a bare
// display and under openbox, with the pointer far away: as soon as the
// download error dialog shows, the status line on the progress bar says that
// the file is tried again, whole (shortened in its middle, never cut at both
// ends); once the user has cancelled every retry, the window says in red
// over the tree, under the program's heading for a failed download in the
// run's language, which file failed and why. The run's closing summary
// after the failure comes before the notice is judged, and is closed as a
// user closes it.
// Every sentence of the program's own that the screen shows (the notice, the
// download error dialog, the closing summary) is in the run's language: its
// words in that language are found drawn on the screen, and no word of the
// program's English sentences is, but for the server's, the system's and
// the file names' own.
#include "tests/app/program_run.h"
#include "tests/app/screen/drawn_words.h"
#include "tests/app/screen/x_user.h"
#include "tests/app/served_offer.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen/window_manager.h"
#include "tests/support/screen_colours.h"
#include "environment/own_texts.h"
#include "ui/window_font.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace apptest {
namespace {

constexpr QSize kMainWindow(851, 653);
// The progress bar below the tree, and the status line on it.
constexpr QRect kBar(15, 587, 826, 15);
// Inside the frame of the update tree's group, where a run's notice stands
// in red: above the progress bar while the run goes on, and lower down once
// the run has ended and the bar has gone.
constexpr QRect kTreeGroup(5, 245, 841, 365);
// Fifty characters more than the test server's address.
constexpr char kMirrorFolder[] = "updates-mirror-of-the-tile-and-kitchen-programs-/";
constexpr int kStageMs = 90000;
constexpr int kRunMs = 240000;
// Dark enough to be the status line's letters (drawn near black).
constexpr int kLetterValue = 80;
// A whole status text keeps this much of the line free at either end.
constexpr int kLineRoom = 3;
// A status shortened in its middle fills the line but for its margins and
// at most one wide letter.
constexpr int kRetryLineShortBy = 40;
// The heading's drawn width against its measured one: edge pixels too
// light to count as red, and the bearings of its first and last letters.
constexpr int kHeadingSlack = 6;
// How long a dialog's picture must stay the same to count as drawn.
constexpr int kSettledShots = 3;

struct Language {
    const char *key;
    int number;
    const char *name;
    // The program's own words for a failed download in this language.
    const char *failedHeading;
};

const Language kLanguages[] = {{"lang1", 1, "English", "ERROR. Download failed..."},
                               {"lang3", 3, "German", "FEHLER. Herunterladen fehlgeschlagen..."},
                               {"lang5", 5, "Russian", "ОШИБКА. Загрузка не удалась..."}};

// The program's own sentences that each picture says, by its words: the
// notice names the failed file and why; the closing summary says what went
// in, what did not and why, and where the log is. The download error dialog
// has only the transfer's own words.
const EOwnText kNoticeSentences[] = {EOwnText::DownloadFailure, EOwnText::AnswerFrom};
const EOwnText kSummarySentences[] = {EOwnText::Installed,       EOwnText::Nothing,   EOwnText::NotInstalled,
                                      EOwnText::DownloadFailure, EOwnText::AnswerFrom, EOwnText::TriedAgain};
// Words the error dialog shows in every language: the transfer's exception.
const QStringList kDialogKeptWords = {QStringLiteral("Exception")};

bool IsRed(const QColor &colour)
{
    return colour.red() > 200 && colour.green() < 90 && colour.blue() < 90;
}

// The window's notices: the family the window asks for, bold.
QFont NoticeFont()
{
    QFont font(WindowFontFamily(), 8);
    font.setBold(true);
    return font;
}

// How wide the first line of the red notice over the tree is drawn, from its
// first red column to its last; -1 when there is no red. Only the rows of its
// capitals, down to the baseline, are looked at: the next line's letters
// start below its descenders.
int FirstRedLineWidth(const QImage &window)
{
    const QRect group = kTreeGroup.intersected(window.rect());
    int top = -1;
    for (int y = group.top(); y <= group.bottom() && top < 0; ++y) {
        for (int x = group.left(); x <= group.right(); ++x) {
            if (IsRed(window.pixelColor(x, y))) {
                top = y;
                break;
            }
        }
    }
    if (top < 0)
        return -1;
    int first = group.right();
    int last = group.left();
    const int capitals = QFontMetrics(NoticeFont()).capHeight();
    for (int y = top; y <= top + capitals && y <= group.bottom(); ++y) {
        for (int x = group.left(); x <= group.right(); ++x) {
            if (IsRed(window.pixelColor(x, y))) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last - first + 1;
}

// Where the status line's letters begin and end in the bar; -1 when none.
std::pair<int, int> LetterColumns(const QImage &bar)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < bar.width(); ++x) {
        const int letters = testsupport::CountPixels(bar, QRect(x, 2, 1, bar.height() - 4),
                                                     [](const QColor &c) { return c.value() < kLetterValue; });
        if (letters > 0) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

// A mapped window other than the main window, large enough to be the
// download error dialog.
QRect DialogOnScreen(const testsupport::RootWindow &root, const QRect &mainWindow)
{
    for (const QRect &window : root.MappedWindows()) {
        if (window.contains(mainWindow) || window.width() < 400 || window.height() < 150)
            continue;
        return window;
    }
    return {};
}

struct Seen {
    // Download error dialogs, and the run's closing summaries after them.
    int dialogs = 0;
    int summaries = 0;
    QImage statusWhileAsked;
    QImage firstDialog;
    QImage summary;
    QImage windowAtRest;
    QString failure;
    // What the screen shows in the words of others: addresses, the names
    // of files and folders, the server's answer; the dialog names the
    // download script too.
    QString kept;
    QString keptInDialog;
};

// The words of the program's own sentences in a language.
QStringList OwnWords(const QList<EOwnText> &sentences, int language)
{
    QStringList words;
    for (const EOwnText sentence : sentences)
        words += WordsOf(OwnText(sentence, language));
    words.removeDuplicates();
    return words;
}

// The words of the program's English sentences that a window in `language`
// must not show: all but those the language's own sentences share, and
// those of the words of others on the screen.
QStringList EnglishOnly(int language, const QString &kept)
{
    QList<EOwnText> every;
    for (int i = 0; i < int(EOwnText::Count); ++i)
        every.append(EOwnText(i));
    const QStringList own = OwnWords(every, language);
    QStringList english;
    for (const QString &word : OwnWords(every, kEnglishLanguage)) {
        if (!own.contains(word, Qt::CaseInsensitive) && !kept.contains(word, Qt::CaseInsensitive))
            english.append(word);
    }
    return english;
}

// A picture of the screen shows the words it is to show, and in another
// language than English no English word of the program's own.
void ExpectWordsOf(const Language &language, const QImage &shot, const char *what, const QStringList &words,
                   const QList<QFont> &fonts, const QString &kept)
{
    ASSERT_FALSE(shot.isNull()) << "the " << what << " never showed";
    const QStringList shown = WordsShown(shot, words, fonts);
    for (const QString &word : words)
        EXPECT_TRUE(shown.contains(word)) << "the " << what << " does not show \"" << word.toStdString() << '"';
    if (language.number == kEnglishLanguage)
        return;
    const QStringList english = WordsShown(shot, EnglishOnly(language.number, kept), fonts);
    EXPECT_TRUE(english.isEmpty()) << "the " << what << " shows the program's English words \""
                                   << english.join(QStringLiteral("\", \"")).toStdString() << '"';
}

class FailedDownloadScreen : public testing::TestWithParam<bool> {
protected:
    void SaveForLooking(const QImage &image, const Language &language, const QString &what) const
    {
        const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
        if (!folder.isEmpty() && !image.isNull())
            image.save(QDir(folder).filePath(QStringLiteral("failed_download_%1%2_%3.png")
                                                 .arg(QString::fromLatin1(language.name),
                                                      GetParam() ? QStringLiteral("Openbox") : QStringLiteral("BareDisplay"),
                                                      what)));
    }

    Seen RunIn(const Language &language, const testsupport::RootWindow &screen)
    {
        ServedProgramOnDisplay served(false, kRunMs);
        if (HasFatalFailure())
            return {};
        ProgramFolder &program = served.program;
        testserver::TestServer &server = served.server;
        // The downloads go to a mirror's folder the server does not have: a
        // long address, as a real mirror's host name makes it.
        const QString mirror = QString::fromStdString(server.BaseUrl()) + QLatin1String(kMirrorFolder);
        served.addresses.push_back(std::make_unique<testsupport::ScopedEnv>("QUILLON_DOWNLOAD_HOST", mirror.toLatin1()));
        testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")),
                               QByteArray("[jezyki]\r\ndomyslny=") + language.key + "\r\n");

        Seen seen;
        QDeadlineTimer stage(kStageMs);
        QRect asked;
        QRect cancelled;
        QRect lastMain;
        double lastRed = 0;
        QImage last;
        int same = 0;
        program.CloseWindowWhen([&] {
            if (stage.hasExpired()) {
                // The close that follows takes the window away: what was on
                // the screen when the run was given up is kept.
                if (!seen.failure.isEmpty())
                    return true;
                seen.failure = QStringLiteral("stuck after %1 dialogs and %2 summaries (main window %3, failure traced %4, red %5)")
                                   .arg(seen.dialogs)
                                   .arg(seen.summaries)
                                   .arg(lastMain.isNull() ? QStringLiteral("not found") : QStringLiteral("found"))
                                   .arg(program.Trace().contains(QStringLiteral("Failed: ")))
                                   .arg(lastRed);
                SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()), language,
                               QStringLiteral("stuck_screen"));
                for (const auto &[id, place] : VisibleWindows())
                    seen.failure += QStringLiteral("\nvisible: %1 at %2,%3 %4x%5")
                                        .arg(id).arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
                for (const QRect &place : screen.MappedWindows())
                    seen.failure += QStringLiteral("\nmapped: %1,%2 %3x%4")
                                        .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
                seen.failure += QStringLiteral("\ntrace:\n") + program.Trace().right(4000);
                return true;
            }
            const auto main = VisibleWindowOfSize(kMainWindow);
            if (!main)
                return false;
            const QRect window = main->second;
            lastMain = window;
            const QRect dialog = DialogOnScreen(screen, window);
            // A dialog just cancelled is waited for to leave the screen
            // before anything else gets a key.
            if (!cancelled.isNull()) {
                if (dialog == cancelled)
                    return false;
                cancelled = QRect();
            }
            if (!dialog.isNull()) {
                // The status line as the dialog first shows: by then it says
                // what the transfer met, not what the window did before.
                if (seen.dialogs == 0 && seen.statusWhileAsked.isNull())
                    seen.statusWhileAsked = screen.Capture(kBar.translated(window.topLeft()));
                // Cancelled once its picture stays the same, by the key a
                // user cancels with.
                const QImage shot = screen.Capture(dialog);
                same = dialog == asked && shot == last ? same + 1 : 0;
                asked = dialog;
                last = shot;
                if (same < kSettledShots)
                    return false;
                if (seen.dialogs == 0)
                    SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()), language,
                                   QStringLiteral("asked_screen"));
                // Once the failure is said, the dialog is the run's closing
                // summary, no download error.
                const bool summary = program.Trace().contains(QStringLiteral("Failed: "));
                if (summary && seen.summary.isNull())
                    seen.summary = shot;
                if (!summary && seen.firstDialog.isNull())
                    seen.firstDialog = shot;
                ++(summary ? seen.summaries : seen.dialogs);
                Keys({QStringLiteral("Escape")});
                cancelled = dialog;
                asked = QRect();
                same = 0;
                stage = QDeadlineTimer(kStageMs);
                return false;
            }
            if (seen.dialogs == 0 || seen.summaries == 0 || !program.Trace().contains(QStringLiteral("Failed: ")))
                return false;
            // The notice is drawn a moment after it is said.
            const QImage shot = screen.Capture(window);
            lastRed = testsupport::Share(shot, kTreeGroup, IsRed);
            if (lastRed < 0.001)
                return false;
            seen.windowAtRest = shot;
            SaveForLooking(screen.Capture(QGuiApplication::primaryScreen()->geometry()), language,
                           QStringLiteral("at_rest_screen"));
            return true;
        });
        const RunResult run = program.Run({});
        EXPECT_TRUE(run.finished) << language.name;
        if (!seen.failure.isEmpty())
            seen.failure += QStringLiteral("\nstderr:\n") + QString::fromLocal8Bit(run.errorOutput.right(2000));
        const QString trace = program.Trace();
        // The plain request for the file, the last tried, asks the update
        // server itself.
        const QString file = QString::fromStdString(server.BaseUrl()) + QStringLiteral("files/")
                             + testsupport::SampleOffer::kModule;
        seen.kept = file + QLatin1Char(' ') + program.Path() + QStringLiteral(" HTTP/1.1 404 Not Found");
        seen.keptInDialog = seen.kept + QLatin1Char(' ') + mirror + QStringLiteral("update7/download.php ./_cache/")
                            + QStringLiteral(" Exception HTTP->ResponseCode");
        // The words of the summary line for the file.
        const QString failed = QStringLiteral("Failed: ") + testsupport::SampleOffer::kModule
                               + QStringLiteral(" (download: HTTP/1.1 404 Not Found from ") + file + QStringLiteral(")");
        EXPECT_TRUE(trace.contains(failed)) << language.name << ": the window did not say\n"
                                            << failed.toStdString() << "\ntrace:\n"
                                            << trace.right(3000).toStdString();
        return seen;
    }
};

TEST_P(FailedDownloadScreen, TheStatusLineIsWholeAndTheFailureStaysSaid)
{
    for (const char *tool : {"xdotool", "openbox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (tools/bootstrap installs it)";
    }
    testsupport::WindowManager manager;
    if (GetParam()) {
        ASSERT_TRUE(manager.Start());
    }
    const testsupport::RootWindow screen;
    ASSERT_TRUE(screen.IsOpen()) << "no X display";
    ParkPointer();
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.name);
        const Seen seen = RunIn(language, screen);
        SaveForLooking(seen.statusWhileAsked, language, QStringLiteral("status_line"));
        SaveForLooking(seen.windowAtRest, language, QStringLiteral("at_rest"));
        SaveForLooking(seen.firstDialog, language, QStringLiteral("dialog"));
        SaveForLooking(seen.summary, language, QStringLiteral("summary"));
        EXPECT_TRUE(seen.failure.isEmpty()) << seen.failure.toStdString();
        EXPECT_GE(seen.dialogs, 1) << "no download error dialog showed";
        EXPECT_LE(seen.summaries, 1) << "more than one closing summary showed";
        ASSERT_FALSE(seen.statusWhileAsked.isNull());
        const auto [first, last] = LetterColumns(seen.statusWhileAsked);
        // The retry's status names the long address, so it is shortened to
        // fill the line; any earlier status ("Checking files", "waiting for
        // the server") takes a small part of it.
        EXPECT_GT(last - first, kBar.width() - kRetryLineShortBy)
            << "while the dialog asked, the status line did not say that the file is tried again: its letters take "
            << first << ".." << last << " of " << kBar.width() << " pixels";
        EXPECT_GE(first, kLineRoom) << "the status line is cut at its left end";
        EXPECT_LE(last, seen.statusWhileAsked.width() - 1 - kLineRoom) << "the status line is cut at its right end";
        ASSERT_FALSE(seen.windowAtRest.isNull()) << "no red notice over the tree after the last cancel";
        // The notice's first line is the program's heading for a failed
        // download in the run's language, as wide as that text is drawn.
        const QString heading = QString::fromUtf8(language.failedHeading);
        const int drawn = FirstRedLineWidth(seen.windowAtRest);
        const int expected = QFontMetrics(NoticeFont()).boundingRect(heading).width();
        EXPECT_NEAR(drawn, expected, kHeadingSlack)
            << "the red notice does not begin with \"" << language.failedHeading << "\" on a line of its own";
        // Every sentence shown is the language's: the notice in the window's
        // bold, the dialogs' messages in their larger letters.
        QFont message(WindowFontFamily(), 12);
        QFont boldMessage = message;
        boldMessage.setBold(true);
        ExpectWordsOf(language, seen.windowAtRest.copy(kTreeGroup), "red notice over the tree",
                      OwnWords(QList<EOwnText>(std::begin(kNoticeSentences), std::end(kNoticeSentences)), language.number),
                      {NoticeFont()}, seen.kept);
        ExpectWordsOf(language, seen.firstDialog, "download error dialog", kDialogKeptWords, {message, boldMessage},
                      seen.keptInDialog);
        ExpectWordsOf(language, seen.summary, "closing summary",
                      OwnWords(QList<EOwnText>(std::begin(kSummarySentences), std::end(kSummarySentences)), language.number),
                      {message, boldMessage}, seen.kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, FailedDownloadScreen, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Openbox" : "BareDisplay");
                         });

} // namespace
} // namespace apptest
