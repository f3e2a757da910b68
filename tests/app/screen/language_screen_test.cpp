// The assembled program's languages on a virtual X display: the main window
// in each of the eight, and the language question of a first start stopped
// with Ctrl-C.
#include "tests/app/program_run.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen_colours.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace apptest {
namespace {

// The window's size and its header band, where the title in the run's
// language is drawn.
constexpr QSize kMainWindow(851, 653);
constexpr QRect kTitleBand(0, 27, 425, 61);
constexpr int kDrawingMs = 30000;

QImage GrabMainWindow()
{
    QGuiApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect window(QPoint(0, 0), kMainWindow);
    const QRect placed(screen->geometry().center() - window.center(), window.size());
    return screen->grabWindow(0, placed.x(), placed.y(), placed.width(), placed.height()).toImage();
}

// The title is drawn in white on the band's blue gradient.
bool TitleDrawn(const QImage &shot)
{
    return testsupport::Share(shot, kTitleBand, [](const QColor &colour) {
               return colour.value() > 240 && colour.hsvSaturation() < 20;
           }) > 0.01;
}

// The three server addresses at a port where nothing listens: the run
// says so over its tree and asks nothing more.
std::vector<std::unique_ptr<testsupport::ScopedEnv>> PointAtClosedPort()
{
    testserver::TestServer closed;
    EXPECT_TRUE(closed.Start());
    const QByteArray url = QByteArray::fromStdString(closed.BaseUrl());
    closed.Stop();
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> servers;
    for (const char *name : {"QUILLON_UPDATE_SERVER", "QUILLON_STATS_SERVER", "QUILLON_DOWNLOAD_HOST"})
        servers.push_back(std::make_unique<testsupport::ScopedEnv>(name, url));
    return servers;
}

// The window of a run in `language`, taken once its texts and the refused
// server are drawn.
QImage MainWindowIn(int language)
{
    ProgramFolder program;
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    const testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.WriteProduct(program.Path());
    offer.AcceptLicence(program.Path());
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")),
                           QStringLiteral("[jezyki]\r\ndomyslny=lang%1\r\n").arg(language).toLatin1());
    const auto servers = PointAtClosedPort();
    QImage shot;
    const QDeadlineTimer drawing(kDrawingMs);
    program.CloseWindowWhen([&] {
        if (!shot.isNull())
            return true;
        if (!program.Trace().contains(QStringLiteral("update7-general.php: ")))
            return false;
        // Drawn a moment after it is said.
        const QImage grabbed = GrabMainWindow();
        if (TitleDrawn(grabbed) || drawing.hasExpired())
            shot = grabbed;
        return false;
    });
    const RunResult run = program.Run({});
    EXPECT_TRUE(run.finished) << language;
    return shot;
}

// Each language draws its own title: none of them is the English window.
// The pictures stay in the build folder, main_window_lang0.png to lang7.
TEST(LanguageScreen, TheMainWindowShowsEachOfTheEightLanguages)
{
    const QString folder = QFileInfo(qEnvironmentVariable("QUILLON_SCREENSHOT")).dir().path();
    std::vector<QImage> shots;
    for (int language = 0; language < 8; ++language) {
        shots.push_back(MainWindowIn(language));
        ASSERT_FALSE(shots.back().isNull()) << language;
        shots.back().save(QDir(folder).filePath(QStringLiteral("main_window_lang%1.png").arg(language)));
    }
    const QImage english = shots[1].copy(kTitleBand);
    for (int language = 0; language < 8; ++language) {
        if (language != 1) {
            EXPECT_NE(shots[size_t(language)].copy(kTitleBand), english) << "lang" << language << " shows the English title";
        }
    }
}

// A first start on a desktop asks for the language before anything else.
// Ctrl-C there ends the program as it does later in the run: at once, with
// 128 + SIGINT, and no language written.
TEST(LanguageScreen, CtrlCAtTheLanguageQuestionEndsTheProgram)
{
    ProgramFolder program;
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    const testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.WriteProduct(program.Path());
    const auto servers = PointAtClosedPort();
    program.CloseWindowWhen([] { return false; });
    program.SignalWhen(SIGINT, [&] { return program.Trace().contains(QStringLiteral("asking for the language")); });

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished) << "the question stayed open";
    ASSERT_TRUE(run.normalExit) << "killed by the signal";
    EXPECT_EQ(run.exitCode, 128 + SIGINT) << run.errorOutput.toStdString();
    EXPECT_FALSE(QFileInfo::exists(program.FilePath(QStringLiteral("jezyk.ini"))));
    EXPECT_EQ(program.LastTracedStep(), -1) << "the run went on";
}

} // namespace
} // namespace apptest
