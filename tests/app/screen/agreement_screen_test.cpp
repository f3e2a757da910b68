// The assembled program on a virtual X display, in a run whose product has
// no licence text yet: the agreement dialog that the run shows is judged on
// the X server's root window, with nobody touching the mouse, without and
// with a window manager.
#include "tests/app/program_run.h"

#include "tests/server/test_server.h"
#include "tests/support/sample_offer.h"
#include "tests/support/screen_colours.h"
#include "tests/support/screen/window_manager.h"
#include "tests/support/screen/root_window.h"

#include <QColor>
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

constexpr QSize kAgreement(572, 400);
constexpr qint64 kPaintedWithinMs = 2000;
// A window manager may frame the dialog by a few pixels.
constexpr int kFrameSlack = 8;
const QColor kTitleBand(0x2f, 0x3f, 0x55);
const QColor kButtonBand(0xdd, 0xe3, 0xea);

using testsupport::Share;

struct RunCase {
    const char *name;
    bool windowManager;
};

void PrintTo(const RunCase &run, std::ostream *out)
{
    *out << run.name;
}

// The agreement as it draws itself: its dark title band, the white text
// area and the light button band, nowhere black.
bool AgreementDrawn(const QImage &shot)
{
    const int width = shot.width();
    const int height = shot.height();
    const double title = Share(shot, QRect(20, 3, width - 40, 20), [](const QColor &c) { return c == kTitleBand; });
    const double text = Share(shot, QRect(20, 100, width - 40, 150), [](const QColor &c) { return c == Qt::white; });
    const double buttons
        = Share(shot, QRect(5, height - 45, 60, 40), [](const QColor &c) { return c == kButtonBand; });
    const double black = Share(shot, shot.rect(), [](const QColor &c) { return c == Qt::black; });
    return title > 0.6 && text > 0.9 && buttons > 0.9 && black < 0.01;
}

// The dialog's place: a mapped window of its size, or a frame a little
// larger with the dialog in its middle.
QRect AgreementPlace(const testsupport::RootWindow &root)
{
    for (const QRect &window : root.MappedWindows()) {
        const QSize extra = window.size() - kAgreement;
        if (extra.width() >= 0 && extra.height() >= 0 && extra.width() <= kFrameSlack && extra.height() <= kFrameSlack)
            return QRect(window.center() - QRect(QPoint(), kAgreement).center(), kAgreement);
    }
    return {};
}

class AgreementScreenTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(AgreementScreenTest, TheAgreementIsDrawnOnTheScreenWithoutTheMouse)
{
    const RunCase &run = GetParam();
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

    QImage shot;
    QElapsedTimer shown;
    qint64 drawnAfterMs = -1;
    program.CloseWindowWhen([&] {
        if (drawnAfterMs >= 0 || (shown.isValid() && shown.elapsed() > kPaintedWithinMs))
            return true;
        const QRect place = AgreementPlace(root);
        if (place.isNull())
            return false;
        if (!shown.isValid())
            shown.start();
        shot = root.Capture(place);
        if (AgreementDrawn(shot))
            drawnAfterMs = shown.elapsed();
        return false;
    });

    const RunResult run_ = program.Run({});

    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (!folder.isEmpty() && !shot.isNull())
        shot.save(QDir(folder).filePath(QStringLiteral("agreement_run_%1.png").arg(QString::fromLatin1(run.name))));
    EXPECT_TRUE(run_.finished);
    ASSERT_TRUE(shown.isValid()) << "no agreement dialog showed; trace:\n"
                                 << program.Trace().toStdString() << "\nstderr:\n" << run_.errorOutput.toStdString();
    EXPECT_GE(drawnAfterMs, 0) << "the screen did not show the agreement drawn within " << kPaintedWithinMs << " ms";
}

INSTANTIATE_TEST_SUITE_P(Runs, AgreementScreenTest,
                         ::testing::Values(RunCase {"bare_display", false}, RunCase {"openbox", true}),
                         [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
