/*
 * Drives the update tree widget as a user would, with keys and clicks, and checks that rows, check
 * boxes and choice boxes stay in step with each database's InstallChoice. The fixture makes a
 * widget, a download button and a TUpdateTree over the widget and the fixture's window_, then
 * links them in that order. TearDown destroys the tree, then the widget, then the button, before
 * the fixture's own teardown. Choices are read back by id through TUpdateTree::FindRemoteBase, so
 * the tests check the data, not only what is shown. The last test follows a click on the download
 * button to the requests that the test server records.
 */
#include "connection/ruv_dm.h"
#include "install/forms/dowlnoad_form.h"
#include "tests/ui/update_tree_fixture.h"
#include "tests/support/widget_application.h"
#include "ui/update_tree.h"
#include "ui/window/download_button.h"
#include "ui/window/update_tree_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace uitest {
namespace {

class UpdateTreeWidgetTest : public UpdateTreeFixture {
protected:
    void SetUp() override
    {
        // Widgets need an application object, so it is ensured before the fixture's setup and
        // before any widget is created.
        testsupport::EnsureWidgetApplication();
        UpdateTreeFixture::SetUp();
        widget_ = std::make_unique<TUpdateTreeWidget>();
        button_ = std::make_unique<TDownloadButton>();
        tree_ = std::make_unique<TUpdateTree>(*widget_, window_);
        widget_->SetTree(tree_.get());
        widget_->SetDownloadButton(button_.get());
        widget_->resize(900, 400);
        widget_->show();
    }
    void TearDown() override
    {
        // The tree was built on *widget_, so it goes first and never refers to a deleted widget.
        tree_.reset();
        widget_.reset();
        button_.reset();
        UpdateTreeFixture::TearDown();
    }

    // Three databases, two with an installed copy, and two program files:
    // the tree as the step machine builds it, ready for the user.
    void BuildSample()
    {
        AddFile(QStringLiteral("a.dll"), 1000);
        AddFile(QStringLiteral("b.dll"), 2000);
        AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 0;
        AddBase(2, QStringLiteral("Fugi"), QStringLiteral("2021-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 1;
        // The widget lists these rows as Inne, Fugi, Kafle, so Row(0) is id 3, Row(1) is id 2 and
        // Row(2) is id 1. Choices 0 and 1 match indexes 0 and 1 of a row's box, and 2 leaves the
        // database out.
        AddBase(3, QStringLiteral("Inne"), QStringLiteral("2021-02-01")).InstallChoice = 2;
        tree_->BuildFilesTree();
        tree_->BuildBasesTree();
        tree_->SetBaseItemsEnabled(true);
    }

    QTreeWidgetItem *Row(int index) const
    {
        // Finds a row through the tree's own item for the index-th database, not by its position
        // in the widget.
        return widget_->WidgetItem(*tree_->BasesRoot()->Children.at(index));
    }
    // Null for a row with no installed copy, as Combo(0) shows below.
    QComboBox *Combo(int index) const { return widget_->Combo(*tree_->BasesRoot()->Children.at(index)); }
    int ChoiceOf(int id) const { return TUpdateTree::FindRemoteBase(id)->InstallChoice; }

    std::unique_ptr<TUpdateTreeWidget> widget_;
    std::unique_ptr<TDownloadButton> button_;
    std::unique_ptr<TUpdateTree> tree_;
};

TEST_F(UpdateTreeWidgetTest, RowsCheckBoxesAndChoicesAsTheTreeHasThem)
{
    BuildSample();
    ASSERT_EQ(widget_->topLevelItemCount(), 2);
    QTreeWidgetItem *files = widget_->topLevelItem(0);
    QTreeWidgetItem *bases = widget_->topLevelItem(1);
    // 2.93 KB is the 1000 + 2000 = 3000 bytes of a.dll and b.dll divided by 1024 (2.9297),
    // rounded.
    EXPECT_EQ(files->text(0), QStringLiteral("Program files (2)[2.93 KB]"));
    EXPECT_EQ(files->checkState(0), Qt::Checked);
    // Without the debug option the files root cannot be changed; the third test turns the option
    // on and finds it enabled.
    EXPECT_FALSE(files->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(files->childCount(), 2);
    EXPECT_TRUE(files->font(0).bold());
    EXPECT_EQ(bases->childCount(), 3);
    EXPECT_TRUE(bases->isExpanded());
    EXPECT_EQ(Row(0)->text(0), QStringLiteral("Inne 2021-02-01 [2.00 KB]"));
    EXPECT_EQ(Row(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Row(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(widget_->NewReleasesButton()->isVisible());

    // Only an installed copy offers its choice.
    EXPECT_EQ(Combo(0), nullptr);
    ASSERT_NE(Combo(1), nullptr);
    EXPECT_EQ(Combo(1)->currentIndex(), 1);
    EXPECT_EQ(Combo(2)->currentIndex(), 0);
    EXPECT_EQ(Combo(2)->itemText(1), QStringLiteral("Archive the current one"));
    QComboBox *all = widget_->Combo(*tree_->BasesRoot());
    ASSERT_NE(all, nullptr);
    // The "for all" box starts with no choice, showing its placeholder until one is made.
    EXPECT_EQ(all->currentIndex(), -1);
    EXPECT_EQ(all->placeholderText(), QStringLiteral("For all..."));

    // Heights follow the font: a root is 7/4 of a line, a database row 3/2.
    const int line = widget_->fontMetrics().height();
    // Integer division: with a 16-pixel line, a root is 28, a database row 24 and a file row 20.
    EXPECT_EQ(files->sizeHint(0).height(), line * 7 / 4);
    EXPECT_EQ(Row(1)->sizeHint(0).height(), line * 3 / 2);
    EXPECT_EQ(files->child(0)->sizeHint(0).height(), line * 5 / 4);
}

TEST_F(UpdateTreeWidgetTest, TheUsersChecksAndChoicesReachTheDatabases)
{
    BuildSample();
    QTreeWidgetItem *bases = widget_->topLevelItem(1);

    // Space on a row toggles its check box, as a click does.
    widget_->setFocus();
    widget_->setCurrentItem(Row(1));
    // Row(1) is Fugi, id 2: unchecking it sets its choice to 2, while the root stays checked
    // through Kafle.
    QTest::keyClick(widget_->viewport(), Qt::Key_Space);
    EXPECT_EQ(Row(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(ChoiceOf(2), 2);
    EXPECT_EQ(bases->checkState(0), Qt::Checked);  // Kafle is still chosen

    // A choice in a row's box checks the row.
    Combo(1)->setFocus();
    // Up moves Fugi's box from index 1 to 0, which becomes choice 0 and checks the row again.
    QTest::keyClick(Combo(1), Qt::Key_Up);
    EXPECT_EQ(Combo(1)->currentIndex(), 0);
    EXPECT_EQ(Row(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(ChoiceOf(2), 0);
    EXPECT_EQ(widget_->currentItem(), Row(1));

    // "Archive all" for every box.
    QComboBox *all = widget_->Combo(*tree_->BasesRoot());
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Down);
    // From index -1, the first Down selects 0 and the second selects 1. That choice is copied to
    // every row with a box, while Inne (id 3) has none and keeps 2.
    QTest::keyClick(all, Qt::Key_Down);
    EXPECT_EQ(all->currentIndex(), 1);
    EXPECT_EQ(Combo(1)->currentIndex(), 1);
    EXPECT_EQ(Combo(2)->currentIndex(), 1);
    EXPECT_EQ(ChoiceOf(1), 1);
    EXPECT_EQ(ChoiceOf(2), 1);
    EXPECT_EQ(ChoiceOf(3), 2);
    EXPECT_TRUE(all->placeholderText().isEmpty());

    // Unchecking the root leaves every database out.
    widget_->setFocus();
    widget_->setCurrentItem(bases);
    // Space on the root sets choice 2 for all three databases.
    QTest::keyClick(widget_->viewport(), Qt::Key_Space);
    for (int id : {1, 2, 3})
        EXPECT_EQ(ChoiceOf(id), 2) << id;
    EXPECT_EQ(Row(1)->checkState(0), Qt::Unchecked);
}

TEST_F(UpdateTreeWidgetTest, ProgramFilesOpenWithTheDebugOptionAndStayOpenWhileChecked)
{
    // The debug option must be set on the manager before the build for the files root to be
    // enabled.
    manager_->SetShowFiles(true);
    BuildSample();
    QTreeWidgetItem *files = widget_->topLevelItem(0);
    ASSERT_TRUE(files->flags() & Qt::ItemIsEnabled);
    widget_->setFocus();
    widget_->setCurrentItem(files);
    // Right expands the current item, as in any Qt tree.
    QTest::keyClick(widget_->viewport(), Qt::Key_Right);
    ASSERT_TRUE(files->isExpanded());

    widget_->setCurrentItem(files->child(0));
    QTest::keyClick(widget_->viewport(), Qt::Key_Space);
    EXPECT_EQ(files->child(0)->checkState(0), Qt::Checked);
    // Checking a file keeps the root open and checked.
    EXPECT_TRUE(files->isExpanded());
    EXPECT_EQ(files->checkState(0), Qt::Checked);
}

TEST_F(UpdateTreeWidgetTest, TheDownloadButtonRecordsTheChoiceAndTakesTheDownloadSlot)
{
    TDowlnoadForm downloadForm;
    // Takes the place of the window's way of opening the download window; the form starts but its
    // install timer is stopped at once.
    window_.startDownloadWindow = [&](int jobType) {
        downloadForm.Start(jobType);
        downloadForm.InstallTimer->stop();  // the job itself is not under test
    };
    AddBase(5, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 1;
    tree_->BuildBasesTree();
    tree_->SetBaseItemsEnabled(true);
    tree_->ShowFinalState();
    // One database with an installed copy and choice 1 gives a glowing "Download databases"
    // button.
    EXPECT_EQ(button_->text(), QStringLiteral("Download databases"));
    ASSERT_TRUE(button_->isEnabled());
    EXPECT_TRUE(button_->IsGlowing());

    QTest::mouseClick(button_.get(), Qt::LeftButton);
    // The click moves the window to step 7 and records the choice for database 5.
    EXPECT_EQ(window_.step, 7);
    EXPECT_EQ(RecordedChoice(), QStringLiteral("5a"));
    const auto posts = server_.RequestsTo("/saveBases.php");
    ASSERT_EQ(posts.size(), 1u);
    // The post carries the database's name and its remote date.
    EXPECT_EQ(posts[0].body, "ucid=C1&bases[Kafle]=2020-01-01");
    const auto slots = server_.RequestsTo("/update7-general.php");
    ASSERT_EQ(slots.size(), 1u);
    // One request to take the download slot was made for the one click, and the button is disabled
    // afterwards.
    EXPECT_EQ(slots[0].query, "add");
    EXPECT_FALSE(button_->isEnabled());
}

} // namespace
} // namespace uitest
