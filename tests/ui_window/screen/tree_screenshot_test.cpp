/*
 * Builds the update tree, with two files, three databases and a progress bar, in a real window,
 * then waits until the screen shows the window drawn. Rows come from the fixture's AddFile and
 * AddBase. TUpdateTree fills the widget, which is tied to the download button before the build,
 * and ShowFinalState sets the button's text. The grab is saved to the path in QUILLON_SCREENSHOT,
 * when one is given, whether the test passes or fails.
 */
#include "tests/ui/update_tree_fixture.h"
#include "tests/support/screen_colours.h"
#include "ui/update_tree.h"
#include "ui/window/download_button.h"
#include "ui/window/update_tree_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace uitest {
namespace {

class TreeScreenshotTest : public UpdateTreeFixture {};

using testsupport::ColourCount;

TEST_F(TreeScreenshotTest, TheTreeWithItsRowsChoicesAndTheProgressBar)
{
    AddFile(QStringLiteral("a.dll"), 1000);
    AddFile(QStringLiteral("b.dll"), 2000);
    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 0;
    AddBase(2, QStringLiteral("Fugi"), QStringLiteral("2021-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 1;
    TRemoteBase &other = AddBase(3, QStringLiteral("Inne"), QStringLiteral("2021-02-01"));
    // The long text gives the screenshot a row of more than one line.
    other.Opis = QStringLiteral("a database whose description is long enough to wrap onto a second line of its row "
                                "in the tree, where the rows grow by their font's lines");

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *treeWidget = new TUpdateTreeWidget;
    auto *button = new TDownloadButton;
    auto *bar = new QProgressBar;
    bar->setValue(40);
    layout->addWidget(treeWidget);
    layout->addWidget(bar);
    layout->addWidget(button);
    // The tree is built on the widget, and the widget then gets the tree and the download button,
    // all before the build calls below.
    TUpdateTree tree(*treeWidget, window_);
    treeWidget->SetTree(&tree);
    treeWidget->SetDownloadButton(button);
    window.resize(900, 420);
    window.move(20, 20);
    window.show();
    tree.BuildFilesTree();
    tree.BuildBasesTree();
    tree.SetBaseItemsEnabled(true);
    tree.ShowFinalState();

    QImage shot;
    QElapsedTimer clock;
    clock.start();
    bool drawn = false;
    // Grabs the screen rather than the widget, so only what the window system really shows counts;
    // it retries every 50 ms for up to 30 s.
    while (!drawn && clock.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        shot = window.screen()->grabWindow(0, origin.x(), origin.y(), window.width(), window.height()).toImage();
        const QRect rows = treeWidget->geometry().adjusted(4, 4, -4, -4);
        // Drawn means the grab has the window's full width, more than 20 colours inside the tree's
        // rows (4 pixels in from its edges) and more than 2 in the bar.
        drawn = shot.width() == window.width() && ColourCount(shot, rows) > 20
            && ColourCount(shot, bar->geometry()) > 2;
    }
    const QString path = qEnvironmentVariable("QUILLON_SCREENSHOT");
    if (!path.isEmpty())
        shot.save(path);
    ASSERT_TRUE(drawn) << "the window stayed blank; see " << path.toStdString();
    // ShowFinalState has set the button's text for this tree of files and databases.
    EXPECT_EQ(button->text(), QStringLiteral("Download files"));
}

} // namespace
} // namespace uitest

// The window needs a QApplication that lasts through every test, so main creates it before
// RUN_ALL_TESTS.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
