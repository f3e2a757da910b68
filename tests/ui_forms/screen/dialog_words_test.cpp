// The dialogs' words as the X server shows them, in English, German and
// Russian, on a bare display and under openbox, judged on the root window
// with the pointer far away: the download error dialog over the middle of
// the main window, no wider than two thirds of the screen, every caption
// whole in its button; the no-internet notice's second button saying No;
// the language dialog wide enough for its title, its list showing the
// focus; the licence text showing the focus and a scroll bar handle that
// stands out; with the proxy dialog over the download error dialog only
// the proxy dialog's button marked; and the help window above the download
// error dialog, over its middle and inside the screen.
#include "connection/http_client.h"
#include "environment/forms/wybierz_jezyk.h"
#include "environment/translation.h"
#include "install/forms/form_message.h"
#include "tests/app/screen/x_user.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/screen_colours.h"
#include "tests/ui_forms/file_agreement_terms.h"
#include "tests/ui_forms/screen/dialog_words.h"
#include "ui/forms/form_help.h"
#include "ui/forms/form_proxy_options.h"
#include "ui/forms/message_form.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace formstest {
namespace {

// A caption keeps this much of its button's inside free at either end.
constexpr int kCaptionRoom = 3;
// How much darker than its button an arrow is drawn.
constexpr int kArrowInk = 60;

// A picture that has stopped changing: what the window manager draws has
// no picture of its own to compare with.
QImage SettledOnScreen(const testsupport::RootWindow &root, const QRect &place)
{
    QImage last = root.Capture(place);
    int same = 0;
    PumpUntil([&] {
        QApplication::processEvents(QEventLoop::AllEvents, 100);
        const QImage now = root.Capture(place);
        same = now == last ? same + 1 : 0;
        last = now;
        return same >= 3;
    });
    return last;
}

// The first and last columns of `band` in which letters show; -1 when none.
std::pair<int, int> LetterColumns(const QImage &image, const QRect &band)
{
    int first = -1;
    int last = -1;
    for (int x = band.left(); x <= band.right(); ++x) {
        if (testsupport::CountPixels(image, QRect(x, band.top(), 1, band.height()), IsLetter) > 0) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

// The caption lies inside the button's frame with room at both ends: a
// caption cut by the button reaches its sides.
::testing::AssertionResult CaptionWhole(const QImage &screen, const QRect &button, const QString &caption)
{
    // Inside the frame the style draws round the button.
    const QRect inside = button.adjusted(3, 4, -3, -4);
    const auto [first, last] = LetterColumns(screen, inside);
    if (first < 0)
        return ::testing::AssertionFailure() << caption.toStdString() << ": no letters on the button";
    if (first < inside.left() + kCaptionRoom || last > inside.right() - kCaptionRoom)
        return ::testing::AssertionFailure() << caption.toStdString() << ": the letters run from " << first - button.left()
                                             << " to " << last - button.left() << " in a button " << button.width()
                                             << " wide";
    return ::testing::AssertionSuccess();
}

// The light letters of a window manager's title bar, between the window's
// icon at its left end and its buttons at its right end.
int TitleLetterPixels(const QImage &bar)
{
    constexpr int kIcon = 24;
    constexpr int kButtons = 64;
    const QRect label(kIcon, 2, bar.width() - kIcon - kButtons, bar.height() - 4);
    return testsupport::CountPixels(bar, label,
                                    [](const QColor &c) { return c.value() > 200 && c.hsvSaturation() < 40; });
}

// A title bar as the window manager has drawn it: its coloured band, once
// it has stopped changing (null when it never shows within the time).
QImage TitleBarOnScreen(const testsupport::RootWindow &root, const QRect &bar)
{
    QImage shot;
    const bool drawn = PumpUntil([&] {
        shot = SettledOnScreen(root, bar);
        return testsupport::Share(shot, shot.rect(), [](const QColor &c) { return c.hsvSaturation() > 60; }) > 0.5;
    }, kShownWithinMs);
    return drawn ? shot : QImage();
}

// The mean brightness of a band.
double MeanValue(const QImage &image, const QRect &band)
{
    const QRect clipped = band.intersected(image.rect());
    double sum = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            sum += QColor(image.pixel(x, y)).value();
    }
    return clipped.isEmpty() ? 0 : sum / (clipped.width() * clipped.height());
}

// The letters of a small square's pixels by brightness, a row a line, for a
// failure's message.
std::string Picture(const QImage &image, const QRect &square)
{
    std::string lines;
    for (int y = square.top(); y <= square.bottom(); ++y) {
        for (int x = square.left(); x <= square.right(); ++x)
            lines += " .:-=+*#%@"[9 - std::clamp(QColor(image.pixel(x, y)).value() * 10 / 256, 0, 9)];
        lines += '\n';
    }
    return lines;
}

// A scroll bar's arrow in the square at one end of the bar: a small dark
// shape, narrower than the bar, whose rows narrow towards where it points.
// Not a handle or a groove, which are as wide in every row.
bool ArrowIn(const QImage &image, const QRect &square, bool pointsUp)
{
    const QRect inside = square.adjusted(2, 2, -2, -2).intersected(image.rect());
    int brightest = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            brightest = std::max(brightest, QColor(image.pixel(x, y)).value());
    }
    std::vector<int> widths;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int first = -1;
        int last = -1;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (QColor(image.pixel(x, y)).value() < brightest - kArrowInk) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0)
            widths.push_back(last - first + 1);
    }
    if (widths.size() < 3)
        return false;
    if (!pointsUp)
        std::reverse(widths.begin(), widths.end());
    // From its point, at most half as wide as its base, the rows widen to
    // at most two thirds of the bar's width.
    return widths.front() * 2 <= widths.back() && widths.back() * 3 <= square.width() * 2
        && std::is_sorted(widths.begin(), widths.end());
}

// The text of a file the server does not have, with a line longer than the
// dialog may grow.
QString DownloadErrorText()
{
    const QString address = QStringLiteral("http://mirror-of-the-updates.example-provider.net:40001/files/ferrinadd.dll");
    return TLUM->GetText(8).replace(QStringLiteral("%s"), address)
           + QStringLiteral("\n'http://mirror-of-the-updates.example-provider.net:40001/update7/download.php' "
                            "(./_cache/0123456789abcdef0123456789abcdef.gz): 'HTTP/1.1 404 Not Found', 12 times")
           + QStringLiteral("\nException #1: 'HTTP/1.1 404 Not Found', HTTP->ResponseCode: '404'");
}

TEST_P(DialogWords, TheDownloadErrorDialogFitsItsWordsOverTheMainWindow)
{
    QImage screen;
    QRect place;
    QRect mainPlace;
    QList<std::pair<QString, QRect>> buttons;
    QList<QRect> mapped;
    QRect text;
    WhenModal<TFormMessage>(window_, [&](TFormMessage &dialog) {
        screen = DrawnOnScreen(root_, dialog);
        place = ScreenPlace(dialog);
        mapped = root_.MappedWindows();
        mainPlace = MainWindowOnScreen();
        for (QPushButton *button : {dialog.vgButton1, dialog.vgButton3, dialog.vgButton2})
            buttons.append({button->text(), QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())});
        text = QRect(dialog.vgText2->mapTo(&dialog, QPoint(0, 0)), dialog.vgText2->size());
        SaveForLooking(WholeScreen(), QStringLiteral("download_error_screen"));
        dialog.done(TFormMessage::kCancel);
    });
    EXPECT_EQ(ShowDownloadErrorDialog(DownloadErrorText(), TLUM->GetText(0)), TFormMessage::kCancel);

    SaveForLooking(screen, QStringLiteral("download_error"));
    ASSERT_FALSE(screen.isNull()) << "the dialog was not drawn on the screen";
    // Where the X server has the dialog mapped, a window manager's frame
    // round it or not.
    EXPECT_TRUE(MappedAt(mapped, place)) << "no window of the dialog's size is mapped where it shows (" << place.x()
                                         << "," << place.y() << " " << place.width() << "x" << place.height()
                                         << "); mapped:" << Listed(mapped);
    const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(place.width(), screenRect.width() * 2 / 3 + 1) << "the dialog is " << place.width() << " wide";
    EXPECT_LE((place.center() - mainPlace.center()).manhattanLength(), 2)
        << "the dialog's middle " << place.center().x() << "," << place.center().y() << ", the main window's "
        << mainPlace.center().x() << "," << mainPlace.center().y();
    for (const auto &[caption, button] : buttons)
        EXPECT_TRUE(CaptionWhole(screen, button, caption));
    // Every line wraps inside the dialog: no letter at its right edge.
    const QRect rightEdge(place.width() - 12, text.top(), 10, text.height());
    EXPECT_EQ(testsupport::CountPixels(screen, rightEdge, IsLetter), 0) << "letters at the dialog's right edge";
    EXPECT_GT(testsupport::CountPixels(screen, text, IsLetter), 0) << "no message on the screen";
}

// The help window the download error dialog opens stands over that
// dialog's middle as far as the screen has room, its frame and its title bar
// inside the screen, its list drawn; on a small screen and at twice the
// scale too, where the toolkit alone would leave it at the screen's corner.
TEST_P(DialogWords, TheHelpWindowStandsOverItsDialogInsideTheScreen)
{
    QImage drawn;
    QRect help;
    QRect helpFrame;
    QRect dialogPlace;
    std::string mapped;
    WhenModal<TFormMessage>(window_, [&](TFormMessage &dialog) {
        ShowHelpWindow(&dialog);
        if (FormHelp) {
            drawn = DrawnOnScreen(root_, *FormHelp);
            help = OnScreen(ScreenPlace(*FormHelp));
            helpFrame = Framed() ? FrameOnScreen(root_, *FormHelp, mapped) : help;
            // The dialog draws its own title band; no window manager frames it.
            dialogPlace = OnScreen(ScreenPlace(dialog));
            SaveForLooking(WholeScreen(), QStringLiteral("help_screen"));
        }
        dialog.done(TFormMessage::kCancel);
    });
    ShowDownloadErrorDialog(DownloadErrorText(), TLUM->GetText(0));

    ASSERT_FALSE(help.isNull()) << "no help window opened";
    ASSERT_FALSE(drawn.isNull()) << "the help window was not drawn on the screen";
    ASSERT_FALSE(helpFrame.isNull()) << "no frame round the help window; mapped:" << mapped;
    const QRect screen(QPoint(0, 0), root_.Size());
    EXPECT_TRUE(screen.contains(helpFrame))
        << "the help window's frame " << helpFrame.x() << "," << helpFrame.y() << " " << helpFrame.width() << "x"
        << helpFrame.height() << " on a screen of " << screen.width() << "x" << screen.height();
    // Its frame over the dialog's middle, unless a screen edge holds it.
    const int slack = 2 * qRound(QGuiApplication::primaryScreen()->devicePixelRatio());
    EXPECT_LE(std::abs(helpFrame.center().x() - dialogPlace.center().x()), slack)
        << "the help window's middle " << helpFrame.center().x() << ", its dialog's " << dialogPlace.center().x();
    const bool atAnEdge = helpFrame.top() <= slack || helpFrame.bottom() >= screen.bottom() - slack;
    EXPECT_TRUE(atAnEdge || std::abs(helpFrame.center().y() - dialogPlace.center().y()) <= slack)
        << "the help window's frame " << helpFrame.top() << ".." << helpFrame.bottom() << ", its dialog's "
        << dialogPlace.top() << ".." << dialogPlace.bottom();
    EXPECT_GT(testsupport::CountPixels(drawn, drawn.rect(), IsLetter), 0) << "no list in the help window";
}

// The notice asks whether to quit: its second button goes on waiting, and
// says No as the question's No does. The screen shows it as it shows the
// No of a question in the same language.
TEST_P(DialogWords, TheNoInternetNoticeAnswersNo)
{
    TMessageForm form(&window_);
    form.SetExitProcess([](int) { ADD_FAILURE() << "the notice ended the program"; });
    form.InternetTimer.setInterval(10);
    form.CloseDelayMs = 10;
    QImage noticeNo;
    QString noticeCaption;
    WhenModal<TMessageForm>(window_, [&](TMessageForm &dialog) {
        const QImage screen = DrawnOnScreen(root_, dialog);
        SaveForLooking(screen, QStringLiteral("no_internet"));
        const QRect button(dialog.ButtonNo->mapTo(&dialog, QPoint(0, 0)), dialog.ButtonNo->size());
        noticeNo = screen.isNull() ? QImage() : screen.copy(button);
        noticeCaption = dialog.ButtonNo->text();
        dialog.CloseNoInternet();
    });
    form.ShowNoInternet(TLUM->GetText(159), TLUM->GetText(0));
    ASSERT_TRUE(PumpUntil([&] { return !noticeNo.isNull() && !form.IsNoInternetMode() && !form.isVisible(); }, 20000));

    QImage questionNo;
    WhenModal<TMessageForm>(window_, [&](TMessageForm &dialog) {
        const QImage screen = DrawnOnScreen(root_, dialog);
        const QRect button(dialog.ButtonNo->mapTo(&dialog, QPoint(0, 0)), dialog.ButtonNo->size());
        questionNo = screen.isNull() ? QImage() : screen.copy(button);
        dialog.ButtonNo->click();
    });
    EXPECT_FALSE(form.AskQuestion(TLUM->GetText(159), TLUM->GetText(0), false));

    SaveForLooking(noticeNo, QStringLiteral("no_internet_no"));
    SaveForLooking(questionNo, QStringLiteral("question_no"));
    EXPECT_EQ(noticeCaption, TLUM->GetText(146));
    ASSERT_FALSE(noticeNo.isNull());
    ASSERT_FALSE(questionNo.isNull());
    EXPECT_LE(testsupport::DifferingShare(noticeNo, questionNo), kSameDrawing)
        << "the notice's second button does not show the question's No";
}

// The language dialog: its title whole where a window manager draws it,
// and its list, which has the focus, showing it from the first paint.
TEST_P(DialogWords, TheLanguageDialogShowsItsTitleAndItsFocus)
{
    const bool framed = std::get<1>(GetParam());
    QImage focused;
    QImage unfocused;
    QImage title;
    QRect frame;
    std::string mapped;
    QString caption;
    bool active = false;
    bool movedOn = false;
    WhenModal<TWybierzJezyk>(window_, [&](TWybierzJezyk &dialog) {
        // The window manager hands it the keyboard a moment after it shows;
        // only then has the list the focus to show.
        active = PumpUntil([&] { return dialog.isActiveWindow() && dialog.Box->hasFocus(); }, kShownWithinMs);
        const QRect box(dialog.Box->mapTo(&dialog, QPoint(0, 0)), dialog.Box->size());
        focused = DrawnOnScreen(root_, dialog, box);
        caption = dialog.windowTitle();
        if (framed) {
            frame = FrameOnScreen(root_, dialog, mapped);
            const QRect bar(frame.topLeft(), QSize(frame.width(), ScreenPlace(dialog).top() - frame.top()));
            if (!frame.isNull())
                title = TitleBarOnScreen(root_, bar);
            SaveForLooking(WholeScreen(), QStringLiteral("language_screen"));
        }
        // The list without the focus: the keys move it on to OK.
        apptest::Keys({QStringLiteral("Tab")});
        movedOn = PumpUntil([&] { return dialog.okButton->hasFocus(); });
        if (movedOn)
            unfocused = DrawnOnScreen(root_, dialog, box);
        dialog.okButtonClick();
    });
    TWybierzJezyk dialog(&window_);
    dialog.SetIniPath(env_.FilePath(QStringLiteral("jezyk.ini")));
    dialog.FormCreate(0x0409);
    dialog.exec();

    SaveForLooking(focused, QStringLiteral("language_list_focused"));
    SaveForLooking(unfocused, QStringLiteral("language_list_unfocused"));
    ASSERT_TRUE(active) << "the dialog never had the keyboard";
    ASSERT_FALSE(focused.isNull()) << "the list with the focus was not drawn on the screen";
    ASSERT_TRUE(movedOn) << "Tab did not move the focus on to OK";
    ASSERT_FALSE(unfocused.isNull()) << "the list without the focus was not drawn on the screen";
    EXPECT_GT(testsupport::DifferingShare(focused, unfocused), 0.02) << "the list shows nothing of its focus";
    if (!framed)
        return;
    ASSERT_FALSE(frame.isNull()) << "no window manager's frame round the dialog is mapped; mapped:" << mapped;
    SaveForLooking(title, QStringLiteral("language_title"));
    ASSERT_FALSE(title.isNull()) << "the dialog's title bar was never drawn";
    // The same title in a window wide enough for it, to compare with, its
    // frame whole on the screen (an 800 px screen included).
    QDialog wide(&window_, dialog.windowFlags());
    wide.setWindowTitle(caption);
    const QRect available = window_.screen()->availableGeometry();
    wide.setFixedSize(qMin(800, available.width() - 60), 100);
    wide.move(available.topLeft() + QPoint(20, 200));
    wide.show();
    wide.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wide, kShownWithinMs));
    const QRect wideFrame = FrameOnScreen(root_, wide, mapped);
    ASSERT_FALSE(wideFrame.isNull()) << "no window manager's frame round the wide window is mapped; mapped:" << mapped;
    const QImage wideTitle = TitleBarOnScreen(root_, QRect(wideFrame.topLeft(), QSize(wideFrame.width(), title.height())));
    SaveForLooking(wideTitle, QStringLiteral("language_title_whole"));
    ASSERT_FALSE(wideTitle.isNull()) << "the wide window's title bar was never drawn";
    ASSERT_GT(title.height(), 10) << "no title bar";
    // The window manager draws the title's letters light on its bar, between
    // the window's icon and its buttons; cut short, fewer of them show.
    const int whole = TitleLetterPixels(wideTitle);
    ASSERT_GT(whole, 50) << "no title letters in the wide window's bar";
    EXPECT_GE(TitleLetterPixels(title), whole * 97 / 100) << "the title bar does not show the whole title";
}

// The licence text: a frame that says when it has the focus, and a scroll
// bar whose handle stands out from its groove and whose arrows show.
TEST_P(DialogWords, TheLicenceTextShowsItsFocusAndItsScrollBar)
{
    const QString path = env_.FilePath(QStringLiteral("license.rtf"));
    QByteArray rtf = "{\\rtf1\\ansi{\\b Licence agreement}\\par ";
    for (int i = 1; i <= 60; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " of the licence agreement.\\par ";
    testsupport::WriteFile(path, rtf + "}");
    FileTerms terms(path);
    TMessageForm form(&window_);
    form.SetAgreementTerms(&terms);
    QImage unfocused;
    QImage focused;
    QImage screen;
    QRect handle;
    QRect groove;
    QRect upArrow;
    QRect downArrow;
    bool active = false;
    bool textFocused = false;
    WhenModal<TMessageForm>(window_, [&](TMessageForm &dialog) {
        screen = DrawnOnScreen(root_, dialog);
        QTextBrowser &text = *dialog.RichEditLicense;
        const QRect textPlace = ScreenPlace(text);
        unfocused = root_.Capture(textPlace);
        QScrollBar &bar = *text.verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        option.upsideDown = false;
        const QPoint barInDialog = bar.mapTo(&dialog, QPoint(0, 0));
        handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar)
                     .translated(barInDialog);
        groove = QRect(barInDialog.x(), handle.bottom() + 10, bar.width(), bar.height() - handle.bottom() - 20);
        // The squares at the bar's ends, where its arrow buttons stand.
        upArrow = QRect(barInDialog, QSize(bar.width(), bar.width()));
        downArrow = upArrow.translated(0, bar.height() - bar.width());
        // Cancel has the focus; Tab comes to the box, then to the text.
        active = PumpUntil([&] { return dialog.isActiveWindow(); });
        apptest::Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
        textFocused = PumpUntil([&] { return text.hasFocus(); });
        PumpUntil([&] {
            focused = root_.Capture(textPlace);
            return focused != unfocused;
        }, 2000);
        SaveForLooking(WholeScreen(), QStringLiteral("licence_screen"));
        dialog.ButtonNo->click();
    });
    EXPECT_FALSE(form.ShowAgreement(TLUM->GetText(127), TLUM->GetText(0)));

    SaveForLooking(screen, QStringLiteral("licence"));
    SaveForLooking(focused, QStringLiteral("licence_text_focused"));
    ASSERT_FALSE(screen.isNull()) << "the dialog was not drawn on the screen";
    ASSERT_GT(handle.height(), 10);
    ASSERT_GT(groove.height(), 10);
    // The handle's middle against the groove below it.
    const QRect handleMiddle = handle.adjusted(4, 4, -4, -4);
    const QRect grooveMiddle = groove.adjusted(4, 0, -4, 0);
    const double contrast = MeanValue(screen, grooveMiddle) - MeanValue(screen, handleMiddle);
    EXPECT_GE(std::abs(contrast), 60) << "handle " << MeanValue(screen, handleMiddle) << ", groove "
                                      << MeanValue(screen, grooveMiddle);
    // Its arrow buttons are drawn: the text scrolls a line at a click.
    EXPECT_TRUE(ArrowIn(screen, upArrow, true)) << "no arrow up at the scroll bar's top:\n" << Picture(screen, upArrow);
    EXPECT_TRUE(ArrowIn(screen, downArrow, false)) << "no arrow down at the scroll bar's bottom:\n"
                                                   << Picture(screen, downArrow);
    // The text's frame: its outer ring of pixels.
    ASSERT_TRUE(active) << "the dialog never had the keyboard";
    ASSERT_TRUE(textFocused) << "Tab did not bring the focus to the text";
    ASSERT_FALSE(focused.isNull());
    const QRect inner = focused.rect().adjusted(3, 3, -3, -3);
    int changedOnRing = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x)
            changedOnRing += !inner.contains(x, y) && focused.pixel(x, y) != unfocused.pixel(x, y);
    }
    EXPECT_GT(changedOnRing, focused.width()) << "the text's frame shows nothing of the focus";
}

// The proxy dialog opened from the download error dialog: only the dialog
// in front shows the button that Enter presses marked; once it closes the
// retry is marked again.
TEST_P(DialogWords, OnlyTheDialogInFrontShowsItsEnterButtonMarked)
{
    TFormProxyOptions proxy(&window_);
    ProxyParams params;
    TFormMessage::SetProxyDialog([&] { proxy.Edit(params); });
    QImage under;
    QImage underOwn;
    QImage front;
    QImage again;
    bool markedAgain = false;
    QList<std::pair<QString, QRect>> buttons;
    QRect proxyPlace;
    QRect dialogPlace;
    QRect enter;
    WhenModal<TFormMessage>(window_, [&](TFormMessage &dialog) {
        if (DrawnOnScreen(root_, dialog).isNull()) {
            dialog.done(TFormMessage::kCancel);
            return;
        }
        for (QPushButton *button : {dialog.vgButton1, dialog.vgButton3, dialog.vgButton2})
            buttons.append({button->text(), ScreenPlace(*button)});
        dialogPlace = ScreenPlace(dialog);
        WhenModal<TFormProxyOptions>(window_, [&](TFormProxyOptions &shown) {
            // The pointer, on the proxy button, may light it: away first.
            ParkPointer();
            front = DrawnOnScreen(root_, shown);
            proxyPlace = ScreenPlace(shown);
            enter = QRect(shown.ExitButton->mapTo(&shown, QPoint(0, 0)), shown.ExitButton->size());
            under = SettledOnScreen(root_, QGuiApplication::primaryScreen()->geometry());
            // What the proxy dialog covers, as the dialog under it draws it.
            underOwn = dialog.grab().toImage();
            shown.reject();
        });
        // The user's click on the proxy button.
        apptest::Click(ScreenPlace(*dialog.vgButton1).center());
        PumpUntil([&] { return !front.isNull() && !proxy.isVisible(); }, 20000);
        ParkPointer();
        markedAgain = PumpUntil([&] {
            again = root_.Capture(ScreenPlace(dialog));
            return testsupport::ButtonMarked(again, QRect(dialog.vgButton3->mapTo(&dialog, QPoint(0, 0)),
                                                         dialog.vgButton3->size()));
        });
        dialog.done(TFormMessage::kCancel);
    });
    ShowDownloadErrorDialog(DownloadErrorText(), TLUM->GetText(0));

    SaveForLooking(under, QStringLiteral("proxy_over_download_error"));
    ASSERT_FALSE(front.isNull()) << "the proxy dialog was not drawn on the screen";
    EXPECT_TRUE(testsupport::ButtonMarked(front, enter)) << "the proxy dialog's button is not marked";
    // On the screen where the proxy dialog leaves a button of the dialog
    // under it uncovered; in that dialog's own drawing where it covers one.
    int seen = 0;
    for (const auto &[caption, button] : buttons) {
        EXPECT_TRUE(testsupport::ButtonUnmarked(underOwn, button.translated(-dialogPlace.topLeft())))
            << caption.toStdString() << " is drawn marked under the proxy dialog";
        if (proxyPlace.intersects(button))
            continue;
        ++seen;
        EXPECT_TRUE(testsupport::ButtonUnmarked(under, button))
            << caption.toStdString() << " shows marked under the proxy dialog";
    }
    EXPECT_GT(seen, 0) << "the proxy dialog hides every button of the dialog under it";
    EXPECT_TRUE(markedAgain) << "the retry is not marked again once the proxy dialog has closed";
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogWords, WordsCases(), WordsCaseName);

} // namespace
} // namespace formstest
