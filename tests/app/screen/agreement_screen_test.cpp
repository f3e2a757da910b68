// The assembled program on a virtual X display, in a run whose product has
// no licence text yet: the agreement dialog that the run shows is judged on
// the X server's root window, with nobody touching the mouse, without and
// with a window manager.
#include "tests/app/program_run.h"
#include "tests/app/screen/dialog_looks.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen/window_manager.h"
#include "tests/support/screen/root_window.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

namespace apptest {
namespace {

// How long after a window of the agreement's size is first found its picture may take to pass the
// agreement look; past this the close callback ends the run, and drawnAfterMs stays -1.
constexpr qint64 kPaintedWithinMs = 2000;

// One parameter of the suite: its name gives the test's name and the screenshot's file name, and
// windowManager says whether openbox frames the dialog.
struct RunCase {
    const char *name;
    bool windowManager;
};

// Lets gtest print a case by its name rather than by the struct's bytes.
void PrintTo(const RunCase &run, std::ostream *out)
{
    *out << run.name;
}

class AgreementScreenTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(AgreementScreenTest, TheAgreementIsDrawnOnTheScreenWithoutTheMouse)
{
    const RunCase &run = GetParam();
    // Started only for the openbox case; the bare display case leaves it unstarted.
    testsupport::WindowManager manager;
    if (run.windowManager && !manager.Start())
        GTEST_SKIP() << "no openbox to run (tools/bootstrap installs it)";
    testsupport::RootWindow root;
    ASSERT_TRUE(root.IsOpen()) << "no X display";

    ProgramFolder program;
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    testserver::TestServer server;
    ASSERT_TRUE(server.Start());
    const QString serverRoot = QDir(program.Path()).filePath(QStringLiteral("../server"));
    // No licence text beside the product: the run fetches it and asks.
    const testsupport::SampleOffer offer = testsupport::SampleOffer::Make();
    offer.WriteProduct(program.Path());
    testsupport::WriteFile(program.FilePath(QStringLiteral("jezyk.ini")), "[jezyki]\r\ndomyslny=lang1\r\n");
    offer.WriteServer(serverRoot, QString::fromStdString(server.BaseUrl()));
    testsupport::WriteFile(QDir(serverRoot).filePath(QStringLiteral("license/ENG/license.rtf")),
                           "{\\rtf1\\ansi Sample licence agreement.\\par}");
    server.SetFixtureRoot(serverRoot.toStdString());
    const QByteArray url = QByteArray::fromStdString(server.BaseUrl());
    testsupport::ScopedEnv update("QUILLON_UPDATE_SERVER", url);
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", url);
    testsupport::ScopedEnv host("QUILLON_DOWNLOAD_HOST", url);

    // Shared with the close callback: the last capture, the clock started when the dialog is first
    // placed, and the milliseconds it took to look drawn.
    QImage shot;
    QElapsedTimer shown;
    qint64 drawnAfterMs = -1;
    // Polled during the run; true closes the window. Before the dialog is mapped it keeps
    // returning false. Once it is placed, each poll captures it until it looks drawn or 2000 ms
    // pass; for example, placed at 0 and drawn at 350 ms gives drawnAfterMs 350, and the next poll
    // closes.
    program.CloseWindowWhen([&] {
        if (drawnAfterMs >= 0 || (shown.isValid() && shown.elapsed() > kPaintedWithinMs))
            return true;
        const QRect place = DialogPlace(root, kAgreementLook.size);
        if (place.isNull())
            return false;
        if (!shown.isValid())
            shown.start();
        // Kept even when not yet drawn, so that a failed run still leaves its last picture to
        // save.
        shot = root.Capture(place);
        if (kAgreementLook.drawn(shot))
            drawnAfterMs = shown.elapsed();
        return false;
    });

    const RunResult run_ = program.Run({});

    // A picture is saved only when QUILLON_SCREENSHOTS names a folder and a capture was taken.
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (!folder.isEmpty() && !shot.isNull())
        shot.save(QDir(folder).filePath(QStringLiteral("agreement_run_%1.png").arg(QString::fromLatin1(run.name))));
    EXPECT_TRUE(run_.finished);
    // An invalid clock means no window of the dialog's size was ever mapped, so the trace and
    // stderr are printed.
    ASSERT_TRUE(shown.isValid()) << "no agreement dialog showed; trace:\n"
                                 << program.Trace().toStdString() << "\nstderr:\n" << run_.errorOutput.toStdString();
    EXPECT_GE(drawnAfterMs, 0) << "the screen did not show the agreement drawn within " << kPaintedWithinMs << " ms";
}

// Each case's own name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Runs, AgreementScreenTest,
                         ::testing::Values(RunCase {"bare_display", false}, RunCase {"openbox", true}),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
