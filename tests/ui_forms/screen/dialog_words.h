#pragma once

#include "environment/general_mod.h"
#include "environment/translation.h"
#include "tests/support/screen/root_window.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

// What the tests of the dialogs' words on the X screen share: the language
// and display of each case, the fixture with the program's texts in that
// language and a main window off the screen's middle, and the reading of the
// root window.
namespace formstest {

inline constexpr int kDrawnWithinMs = 5000;
// A window manager under load takes its time to map and activate a window.
inline constexpr int kShownWithinMs = 20000;
// What a focus frame or a caret may leave different between a drawing and
// the screen.
inline constexpr double kSameDrawing = 0.01;
// Dark enough to be a caption's letters on a button or a band.
inline constexpr int kLetterValue = 110;

using Language = std::tuple<const char * /*key*/, const char * /*name*/>;
using WordsCase = std::tuple<Language, bool /*window manager*/>;

std::string CaseName(const WordsCase &words);

// English, German and Russian, each on a bare display and under openbox.
inline auto WordsCases()
{
    return ::testing::Combine(::testing::Values(Language {"lang1", "English"}, Language {"lang3", "German"},
                                                Language {"lang5", "Russian"}),
                              ::testing::Bool());
}

inline std::string WordsCaseName(const ::testing::TestParamInfo<WordsCase> &info)
{
    return CaseName(info.param);
}

// Pumps events until `done` or the time is up.
bool PumpUntil(const std::function<bool()> &done, int ms = kDrawnWithinMs);

// The pointer far from every window. xdotool's own wait for the move never
// ends when the pointer is there already.
void ParkPointer();

// Where a widget lies on the screen.
QRect ScreenPlace(const QWidget &widget);

// A place in the toolkit's pixels in the X server's: twice as large at a
// scale of 2 (QT_SCALE_FACTOR).
QRect OnScreen(const QRect &place);

// The screen in the window's rectangle, or in a part of it, once it shows
// what the window draws there now (null when it never does within the time).
QImage DrawnOnScreen(const testsupport::RootWindow &root, QWidget &window, const QRect &part = {});

// The windows as the X server has them mapped, for a failure's message.
std::string Listed(const QList<QRect> &windows);

// A window of about the size of `place` is mapped where it shows, a window
// manager's frame round it or not.
bool MappedAt(const QList<QRect> &windows, const QRect &place);

// The window manager's frame round a window as the X server has it mapped:
// the window on the root that holds it, with a title bar above it (null when
// none shows within the time). The toolkit's idea of the frame is not asked:
// it keeps the margins it read as it learnt the window's place, and those
// may be from before the window manager put its frame round.
QRect FrameOnScreen(const testsupport::RootWindow &root, const QWidget &window, std::string &mapped);

bool IsLetter(const QColor &colour);

// Runs `act` once a modal dialog of type T is on screen; the dialog stays
// the caller's to close.
template <class T>
void WhenModal(QObject &owner, std::function<void(T &)> act)
{
    auto *poll = new QTimer(&owner);
    QObject::connect(poll, &QTimer::timeout, &owner, [poll, act] {
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start(20);
}

class DialogWords : public ::testing::TestWithParam<WordsCase> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool Framed() const { return std::get<1>(GetParam()); }
    QString Name() const { return QString::fromStdString(CaseName(GetParam())); }
    void SaveForLooking(const QImage &image, const QString &what) const;
    QImage WholeScreen() const;
    // The main window as the X server has it mapped: with the window
    // manager's frame round it when there is one (null when none shows).
    QRect MainWindowOnScreen() const;

    testsupport::RootWindow root_;
    testsupport::TestEnvironment env_;
    std::unique_ptr<TGeneralMod> general_;
    std::unique_ptr<TXMLTlumaczenie> texts_;
    QWidget window_;
};

} // namespace formstest
