// What the built program has mapped when its first request reaches the
// server: the web engine's libraries are large and slow to map, and only
// the banner strip needs them, later.
#include "tests/app/program_run.h"
#include "tests/app/served_offer.h"

#include "platform/processes.h"
#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "ui/window/banner_browser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <mutex>

#include <csignal>

namespace apptest {
namespace {

TEST(ProgramStart, MapsNoWebEngineBeforeItsFirstRequest)
{
    ProgramFolder program;
    program.InstallProgram();
    testserver::TestServer server;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> addresses;
    ServeSampleOffer(program, testsupport::SampleOffer::Make(), server, addresses);
    std::mutex lock;
    QByteArray maps;
    bool asked = false;
    // The program waits for this reply: what it has mapped now is what its
    // start mapped. A refused check ends the run without a display.
    server.Handle("/update7-general.php", [&](const testserver::RecordedRequest &) {
        const std::lock_guard<std::mutex> guard(lock);
        if (!asked)
            maps = MapsOfProgram(program.FilePath(QStringLiteral("Quillon.exe")));
        asked = true;
        return testserver::Reply::Error(503);
    });
    program.CloseWindowWhen([&] {
        const std::lock_guard<std::mutex> guard(lock);
        return asked;
    });

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished);
    const std::lock_guard<std::mutex> guard(lock);
    ASSERT_TRUE(asked) << run.errorOutput.toStdString();
    // Read whole: the program's own libraries are in it.
    ASSERT_TRUE(maps.contains("libQt6Widgets")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("WebEngine")) << maps.toStdString();
    EXPECT_FALSE(maps.contains("quillon_banner_browser")) << maps.toStdString();
    // Nor Qt's OpenGL libraries, which only the strip's browser draws with.
    EXPECT_FALSE(maps.contains("libQt6OpenGL")) << maps.toStdString();
}

// What the dynamic loader maps before main runs, as ldd lists it: the
// libraries the run needs only after its window has shown are opened then.
TEST(ProgramStart, LinksNoLibraryItOpensLater)
{
    ProgramFolder program;
    program.InstallProgram();
    QProcess loader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(environment);
    loader.start(program.FilePath(QStringLiteral("Quillon.exe")), {});
    ASSERT_TRUE(loader.waitForFinished(30000));
    const QByteArray listed = loader.readAllStandardOutput();

    ASSERT_TRUE(listed.contains("libQt6Widgets")) << listed.toStdString();
    for (const char *later : {"libcurl", "libcrypto", "libssl", "libfbclient", "libmdb", "WebEngine"})
        EXPECT_FALSE(listed.contains(later)) << later << " in\n" << listed.toStdString();
}

// The program installed and run on the display's X server by an ordinary
// user, the language chosen at an earlier start (so no question waits),
// asking the test server, which serves the sample offer.
struct UserRunOnTheDisplay {
    UserRunOnTheDisplay()
    {
        program.InstallProgram();
        program.SetDisplayPlatform(QStringLiteral("xcb"));
        testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang0\r\n");
        program.RunUnprivileged();
        ServeSampleOffer(program, testsupport::SampleOffer::Make(), server, addresses);
    }
    ProgramFolder program;
    testserver::TestServer server;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> addresses;
};

constexpr const char *kOnlyOnADisplay = "needs a display; ProgramStartOnScreen runs it on a virtual one";

// Not as root, the strip's browser is loaded once the strip is shown: the
// web engine is in the process by the run's last request, the run ends as
// it ends without it, and the strip had its browser. Only on a display: a
// run without one has no strip to show and makes no browser, so this case
// is also registered to run on a virtual display of its own.
TEST(ProgramStart, LoadsTheWebEngineForTheStripAfterItsFirstRequest)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << kOnlyOnADisplay;
    UserRunOnTheDisplay display;
    ProgramFolder &program = display.program;
    const QString fixtures = QDir(program.Path()).filePath(QStringLiteral("../server/update7-general.php"));
    std::mutex lock;
    QByteArray first, last;
    // The server check, and the download slot taken and given back, as the
    // fixture folder answers them.
    display.server.Handle("/update7-general.php", [&](const testserver::RecordedRequest &request) {
        const QByteArray maps = MapsOfProgram(program.FilePath(QStringLiteral("Quillon.exe")));
        const std::lock_guard<std::mutex> guard(lock);
        (request.query.empty() ? first : last) = maps;
        const QString file = request.query.empty() ? fixtures : fixtures + QLatin1Char('@') + QString::fromStdString(request.query);
        return testserver::Reply::Text(testsupport::ReadFile(file).toStdString());
    });
    // A run on a display stays open: once it came to rest with the download
    // slot given back it is ended as a user ends it from a terminal.
    program.CloseWindowWhen([] { return false; });
    program.SignalWhen(SIGTERM, [&] {
        const std::lock_guard<std::mutex> guard(lock);
        return !last.isEmpty() && program.LastTracedStep() == 14;
    });

    const RunResult run = program.Run({});

    ASSERT_TRUE(run.finished) << program.Trace().right(3000).toStdString();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errorOutput.toStdString();
    EXPECT_EQ(program.CountTraceLines(QStringLiteral("the banner strip shows without its browser")), 0);
    const std::lock_guard<std::mutex> guard(lock);
    ASSERT_TRUE(first.contains("libQt6Widgets"));
    EXPECT_FALSE(first.contains("WebEngine"));
    EXPECT_TRUE(last.contains("libQt6WebEngineCore")) << last.toStdString();
    EXPECT_TRUE(last.contains(kBannerBrowserModule)) << last.toStdString();
}

// The display's OpenGL driver (its vendor library behind the dispatch
// libraries Qt links, the DRI driver, and the compiler Mesa's software
// driver builds its shaders with) takes longer to load and set up than the
// whole window takes to draw: an ordinary user's window, whose strip will
// have its browser, is drawn without it, and the browser loads it later.
// Only on a display; registered to run on a virtual one of its own, and
// again on one whose server ends when its last client leaves (Xvfb
// -terminate; a plain Xvfb resets itself instead, and the next client waits
// the reset out): the program's own look at the display, before Qt
// connects, must leave the server a client.
TEST(ProgramStart, DrawsItsWindowWithoutTheOpenGLDriver)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << kOnlyOnADisplay;
    UserRunOnTheDisplay display;
    ProgramFolder &program = display.program;
    std::mutex lock;
    QByteArray maps;
    // The window has been shown and drawn before the step timer's first
    // tick; the server check comes two ticks later. The test server refuses
    // it, and the run is ended there as a user ends it from a terminal.
    display.server.Handle("/update7-general.php", [&](const testserver::RecordedRequest &) {
        const QByteArray now = MapsOfProgram(program.FilePath(QStringLiteral("Quillon.exe")));
        const std::lock_guard<std::mutex> guard(lock);
        if (maps.isEmpty())
            maps = now;
        return testserver::Reply::Error(503);
    });
    program.CloseWindowWhen([] { return false; });
    program.SignalWhen(SIGTERM, [&] {
        const std::lock_guard<std::mutex> guard(lock);
        return !maps.isEmpty();
    });

    const RunResult run = program.Run({});
    // Nothing of this test is left for a later request to reach.
    display.server.RemoveHandler("/update7-general.php");

    ASSERT_TRUE(run.finished) << program.Trace().right(3000).toStdString();
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.errorOutput.toStdString();
    const std::lock_guard<std::mutex> guard(lock);
    ASSERT_TRUE(maps.contains("libQt6XcbQpa")) << maps.toStdString();
    for (const char *driver : {"libGLX_", "libEGL_", "_dri.so", "libgallium", "libglapi", "libLLVM"})
        EXPECT_FALSE(maps.contains(driver)) << driver << " in\n" << maps.toStdString();
}

} // namespace
} // namespace apptest
