// The dialogs as a user meets them on a display: shown over a grey window,
// clicked with the mouse where they show, and taken from the screen.
#include "install/forms/form_message.h"
#include "tests/support/screen/window_manager.h"
#include "tests/support/screen_colours.h"
#include "tests/support/test_environment.h"
#include "tests/ui_forms/dialog_runner.h"
#include "tests/ui_forms/file_agreement_terms.h"
#include "ui/agreement_terms.h"
#include "ui/forms/message_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QInputDevice>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <cstdio>

namespace formstest {
namespace {

const QColor kFrame(0x2f, 0x3f, 0x55);

// The dialog as the screen shows it, once it is drawn.
QImage Shot(QWidget &dialog, const QString &name)
{
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QPoint origin = dialog.mapToGlobal(QPoint(0, 0));
        shot = dialog.screen()->grabWindow(0, origin.x(), origin.y(), dialog.width(), dialog.height()).toImage();
    } while (testsupport::ColourCount(shot, shot.rect()) < 10 && clock.elapsed() < 30000);
    const QString folder = qEnvironmentVariable("QUILLON_SCREENSHOTS");
    if (!folder.isEmpty())
        shot.save(QDir(folder).filePath(name));
    return shot;
}

// The frame runs round the dialog's edge; the title band is dark.
void ExpectFrameAndTitleBand(const QImage &shot)
{
    for (const QPoint &edge : {QPoint(0, shot.height() / 2), QPoint(shot.width() - 1, shot.height() / 2),
                               QPoint(shot.width() / 2, shot.height() - 1)})
        EXPECT_EQ(QColor(shot.pixel(edge)), kFrame) << edge.x() << "," << edge.y();
    EXPECT_LT(QColor(shot.pixel(shot.width() - 20, 5)).value(), 100) << "the title band";
}

class DialogScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.resize(900, 700);
        window_.move(40, 40);
        window_.show();
    }

    testsupport::TestEnvironment env_;
    QWidget window_;
};

TEST_F(DialogScreenTest, TheAgreementIsAcceptedByClickingItsBoxWhereItShows)
{
    const QString path = env_.FilePath(QStringLiteral("license.rtf"));
    testsupport::WriteFile(path, "{\\rtf1\\ansi{\\b Umowa licencyjna}\\par Tekst umowy.\\par}");
    FileTerms terms(path);
    TMessageForm form(&window_);
    form.SetAgreementTerms(&terms);
    QImage shot;
    WhenShown(form, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(ClickAt(form.LicenceCheckBox), form.LicenceCheckBox);
        EXPECT_TRUE(form.ButtonYes->isEnabled());
        shot = Shot(form, QStringLiteral("agreement.png"));
        EXPECT_EQ(ClickAt(form.ButtonYes), form.ButtonYes);
        if (form.isVisible())
            form.reject();
    });
    EXPECT_TRUE(form.ShowAgreement(QStringLiteral("Akceptuję licencję"), QStringLiteral("Aktualizator Quillon")));
    ASSERT_EQ(shot.size(), QSize(572, 400));
    ExpectFrameAndTitleBand(shot);
}

TEST_F(DialogScreenTest, TheAgreementWithoutATextSaysSo)
{
    FileTerms terms(env_.FilePath(QStringLiteral("missing.rtf")));
    TMessageForm form(&window_);
    form.SetAgreementTerms(&terms);
    QImage shot;
    WhenShown(form, [&] {
        shot = Shot(form, QStringLiteral("agreement_without_text.png"));
        ClickAt(form.ButtonNo);
        if (form.isVisible())
            form.reject();
    });
    EXPECT_FALSE(form.ShowAgreement(QStringLiteral("Akceptuję licencję"), QStringLiteral("Aktualizator Quillon")));
    ASSERT_FALSE(shot.isNull());
    // The line is drawn in the empty box.
    EXPECT_GT(testsupport::ColourCount(shot, QRect(10, 30, 400, 30)), 4);
}

TEST_F(DialogScreenTest, TheDownloadErrorDialogIsFramedAndRetriesOnEnter)
{
    window_.activateWindow();
    QImage shot;
    auto *poll = new QTimer(&window_);
    QObject::connect(poll, &QTimer::timeout, poll, [&shot, poll] {
        auto *dialog = dynamic_cast<TFormMessage *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        shot = Shot(*dialog, QStringLiteral("download_error.png"));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start(5);
    EXPECT_EQ(ShowDownloadErrorDialog(QStringLiteral("Exception #1: 'Connection refused'"), QStringLiteral("Quillon")),
              TFormMessage::kRetry);
    ASSERT_FALSE(shot.isNull());
    ExpectFrameAndTitleBand(shot);
}

} // namespace
} // namespace formstest

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A window manager asked for runs before the application connects to the
    // display, which looks for one only then.
    testsupport::WindowManager manager;
    if (qEnvironmentVariable("QUILLON_WINDOW_MANAGER") == QLatin1String("openbox") && !manager.Start()) {
        std::fprintf(stderr, "openbox did not start\n");
        return 1;
    }
    // QTest's input devices are freed with the application; their registry
    // must outlive it.
    QInputDevice::devices();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
