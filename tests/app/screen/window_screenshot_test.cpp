// The assembled program on a virtual X display, held at the start of its
// download while the screen is taken: the window with the update tree.
#include "tests/app/program_run.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>

namespace apptest {
namespace {

constexpr int kWindowWidth = 851;
constexpr int kWindowHeight = 653;

// Distinct colours in a band of the picture: a blank or one-colour band has
// one or two.
std::size_t ColourCount(const QImage &image, QRect band)
{
    std::set<QRgb> colours;
    band = band.intersected(image.rect());
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

TEST(MainWindowScreen, ShowsTheWindowWithItsTree)
{
    ProgramFolder program;
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    testserver::TestServer server;
    ASSERT_TRUE(server.Start());
    const QString root = QDir(program.Path()).filePath(QStringLiteral("../server"));
    const testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.WriteProduct(program.Path());
    // The language is chosen already; on a display the first run would ask.
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");
    offer.WriteServer(root, QString::fromStdString(server.BaseUrl()));
    server.SetFixtureRoot(root.toStdString());
    const QByteArray url = QByteArray::fromStdString(server.BaseUrl());
    testsupport::ScopedEnv update("QUILLON_UPDATE_SERVER", url);
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", url);
    testsupport::ScopedEnv host("QUILLON_DOWNLOAD_HOST", url);

    // The download window's report of the client waits here, with the tree
    // built, until the screen has been taken.
    std::atomic<bool> held {false};
    std::atomic<bool> released {false};
    server.Handle("/update6/saveLog.php", [&](const testserver::RecordedRequest &) {
        held = true;
        const QDeadlineTimer deadline(60000);
        while (!released && !deadline.hasExpired())
            QThread::msleep(10);
        return testserver::Reply::Text("OK");
    });

    const QRect window(QPoint(0, 0), QSize(kWindowWidth, kWindowHeight));
    QImage shot;
    bool drawn = false;
    QDeadlineTimer drawing(30000);
    program.CloseWindowWhen([&] {
        if (held && !released) {
            QGuiApplication::processEvents();
            QScreen *screen = QGuiApplication::primaryScreen();
            const QRect placed(screen->geometry().center() - window.center(), window.size());
            shot = screen->grabWindow(0, placed.x(), placed.y(), placed.width(), placed.height()).toImage();
            // The rows of the tree in the updates group.
            drawn = ColourCount(shot, QRect(10, 250, 830, 250)) > 20 && ColourCount(shot, window) > 50;
            released = drawn || drawing.hasExpired();
            return false;
        }
        if (!held)
            drawing = QDeadlineTimer(30000);
        // Once the screen is taken the window closes: past the download the
        // run would ask its questions on the screen, and nobody answers them.
        return released.load();
    });

    const RunResult run = program.Run({});
    released = true;
    server.RemoveHandler("/update6/saveLog.php");

    const QString path = qEnvironmentVariable("QUILLON_SCREENSHOT");
    if (!path.isEmpty() && !shot.isNull())
        shot.save(path);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
    EXPECT_TRUE(held);
    EXPECT_TRUE(drawn) << "the window stayed blank; see " << path.toStdString();
}

} // namespace
} // namespace apptest

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
