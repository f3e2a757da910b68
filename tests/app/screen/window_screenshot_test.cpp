// The assembled program on a virtual X display, held in the middle of its
// download while the screen is taken: the window with the update tree and
// the part-filled progress bar.
#include "tests/app/program_run.h"

#include "tests/server/range_scripts.h"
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
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace apptest {
namespace {

constexpr int kWindowWidth = 851;
constexpr int kWindowHeight = 653;
// The progress bar below the tree, in the window.
constexpr QRect kBar(15, 587, 826, 15);
// The header picture, 61 pixels under the title bar's 27; its left half,
// where the title goes.
constexpr QRect kHeader(0, 27, 425, 61);
// How long the second file's download and the drawing of its bar may take.
constexpr int kHoldMs = 60000;
constexpr int kDrawingMs = 30000;

using testsupport::ColourCount;
using testsupport::Share;

// The style fills the bar in its strong highlight colour over a groove of
// near white.
bool IsFill(const QColor &colour)
{
    return colour.hsvSaturation() > 100;
}

bool IsGroove(const QColor &colour)
{
    return colour.hsvSaturation() < 20 && colour.value() > 200;
}

// The bar's left end shows its fill, its right end the empty groove; the
// status text lies in the middle, between them.
bool BarPartFilled(const QImage &shot)
{
    const QRect inside = kBar.adjusted(2, 2, -2, -2);
    const int end = inside.width() / 4;
    const QRect left(inside.left(), inside.top(), end, inside.height());
    const QRect right(inside.right() - end, inside.top(), end, inside.height());
    return Share(shot, left, IsFill) > 0.9 && Share(shot, right, IsGroove) > 0.9;
}

// The header band under the title bar carries the program's title in white
// on its blue, not a bare gradient.
bool HeaderTitled(const QImage &shot)
{
    return Share(shot, kHeader, [](const QColor &colour) { return colour.value() > 240 && colour.hsvSaturation() < 20; })
        > 0.01;
}

// White text would vanish on the groove.
bool BarTextDark(const QImage &shot)
{
    return Share(shot, kBar, [](const QColor &colour) { return colour.value() < 80; }) > 0;
}

QImage GrabWindow()
{
    QGuiApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect window(QPoint(0, 0), QSize(kWindowWidth, kWindowHeight));
    const QRect placed(screen->geometry().center() - window.center(), window.size());
    return screen->grabWindow(0, placed.x(), placed.y(), placed.width(), placed.height()).toImage();
}

TEST(MainWindowScreen, ShowsTheWindowDuringItsDownload)
{
    ProgramFolder program;
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    testserver::TestServer server;
    ASSERT_TRUE(server.Start());
    const QString root = QDir(program.Path()).filePath(QStringLiteral("../server"));
    // Two modules, so that the bar stands half-way while the second comes.
    testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.modules.append(testsupport::SampleOffer::kOtherModule);
    offer.WriteProduct(program.Path());
    // The language is chosen already; on a display the first run would ask.
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");
    offer.WriteServer(root, QString::fromStdString(server.BaseUrl()));
    server.SetFixtureRoot(root.toStdString());
    const QByteArray url = QByteArray::fromStdString(server.BaseUrl());
    testsupport::ScopedEnv update("QUILLON_UPDATE_SERVER", url);
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", url);
    testsupport::ScopedEnv host("QUILLON_DOWNLOAD_HOST", url);

    // The second module's download waits here, with the first one's bytes
    // counted, until the screen has been taken; then it is served as usual.
    std::atomic<int> downloads {0};
    std::atomic<bool> held {false};
    std::atomic<bool> released {false};
    const std::string script(testserver::kHostScriptPath);
    server.Handle(script, [&](const testserver::RecordedRequest &request) {
        if (++downloads == 2) {
            held = true;
            const QDeadlineTimer deadline(kHoldMs);
            while (!released && !deadline.hasExpired())
                QThread::msleep(10);
        }
        return testserver::ServeRangeScript(server.Store(), request).value_or(testserver::Reply::Error(404));
    });

    QImage shot;
    bool drawn = false;
    bool filled = false;
    bool readable = false;
    bool titled = false;
    QDeadlineTimer drawing(kDrawingMs);
    program.CloseWindowWhen([&] {
        if (held && !released) {
            // The bar is redrawn once a second: the first grabs may come before it.
            shot = GrabWindow();
            drawn = ColourCount(shot, QRect(10, 250, 830, 250)) > 20 && ColourCount(shot, shot.rect()) > 50;
            filled = BarPartFilled(shot);
            readable = BarTextDark(shot);
            titled = HeaderTitled(shot);
            released = (drawn && filled && readable && titled) || drawing.hasExpired();
            return false;
        }
        if (!held)
            drawing = QDeadlineTimer(kDrawingMs);
        // Once the screen is taken the window closes: past the download the
        // run would ask its questions on the screen, and nobody answers them.
        return released.load();
    });

    const RunResult run = program.Run({});
    released = true;
    server.RemoveHandler(script);

    const QString path = qEnvironmentVariable("QUILLON_SCREENSHOT");
    if (!path.isEmpty() && !shot.isNull())
        shot.save(path);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_TRUE(held);
    EXPECT_TRUE(drawn) << "the window stayed blank; see " << path.toStdString();
    EXPECT_TRUE(filled) << "the progress bar shows no part-filled band; see " << path.toStdString();
    EXPECT_TRUE(readable) << "the status text on the bar is not drawn dark; see " << path.toStdString();
    EXPECT_TRUE(titled) << "the header band shows no title; see " << path.toStdString();
}

// A visible run whose update server refuses the connection: the reason
// stands in red over the update tree, with the server's address, and no
// spinner turns for nothing. The run comes to rest with nobody at the
// screen: no dialog waits for an answer about an address never asked.
TEST(MainWindowScreen, ARefusedServerIsSaidOverTheTree)
{
    ProgramFolder program;
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.WriteProduct(program.Path());
    offer.AcceptLicence(program.Path());
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");
    testserver::TestServer closed;
    ASSERT_TRUE(closed.Start());
    const QByteArray url = QByteArray::fromStdString(closed.BaseUrl());
    closed.Stop();
    testsupport::ScopedEnv update("QUILLON_UPDATE_SERVER", url);
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", url);
    testsupport::ScopedEnv host("QUILLON_DOWNLOAD_HOST", url);

    const QString reason = QString::fromLatin1(url) + QStringLiteral("update7-general.php: ");
    QImage shot;
    const auto isRed = [](const QColor &colour) {
        return colour.red() > 200 && colour.green() < 90 && colour.blue() < 90;
    };
    // The "no files to update" notice is green: the run knows nothing of that.
    const auto isGreen = [](const QColor &colour) {
        return colour.green() > 140 && colour.red() < 110 && colour.blue() < 90;
    };
    double red = 0;
    double green = 1;
    bool rested = false;
    QDeadlineTimer drawing(kDrawingMs);
    program.CloseWindowWhen([&] {
        // Asked again while the window closes, which would grab it gone.
        if (red > 0.001)
            return true;
        if (drawing.hasExpired())
            return true;
        // A dialog would hold the run before its idle step.
        rested = program.LastTracedStep() == 14;
        if (!rested || !program.Trace().contains(reason))
            return false;
        // Drawn a moment after it is said.
        shot = GrabWindow();
        red = Share(shot, QRect(10, 250, 830, 350), isRed);
        green = Share(shot, QRect(10, 250, 830, 350), isGreen);
        return red > 0.001 || drawing.hasExpired();
    });

    const RunResult run = program.Run({});

    const QString path = qEnvironmentVariable("QUILLON_SCREENSHOT");
    if (!path.isEmpty() && !shot.isNull())
        shot.save(QFileInfo(path).dir().filePath(QStringLiteral("main_window_no_server.png")));
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(rested) << "the run did not come to rest; last step " << program.LastTracedStep();
    EXPECT_GT(red, 0.001) << "no red reason over the tree";
    EXPECT_EQ(green, 0) << "the window says there is nothing to update";
    const QString log = QString::fromUtf8(testsupport::ReadFile(program.FilePath(QStringLiteral("TEMP/TFILES/RuvLog.txt"))));
    EXPECT_FALSE(log.contains(QStringLiteral("lang="))) << log.toStdString();
}

} // namespace
} // namespace apptest
