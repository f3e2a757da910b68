/*
 * Checks TUpdateTree against a recording view and the fixture's fake window. The tests cover how
 * program files and databases become rows, and how the check boxes and choice boxes on the root
 * and on rows set each database's InstallChoice. They also cover when the download button is
 * shown, enabled and captioned, and the order of window calls in a download or install. Each test
 * fills offers through the fixture, calls the tree, then reads rows, view fields, the window's
 * log, the saved record and the server's requests. As the cases show, choice 0 replaces, 1
 * archives and 2 leaves a database out.
 */
#include "connection/ruv_dm.h"
#include "install/download_manager.h"
#include "products/aplikacja.h"
#include "tests/ui/update_tree_fixture.h"
#include "ui/update_tree.h"

#include <gtest/gtest.h>

#include <set>

namespace uitest {
namespace {

// The tree as a test sees it: what changed, and the download button.
class RecordingTreeView : public IUpdateTreeView {
public:
    // Counts TreeRebuilt calls, so a repeated build that keeps the existing tree can be told apart
    // from a real rebuild.
    int rebuilt = 0;
    // Keyed by address, so a test asks about one particular item.
    std::set<const TTreeItem *> changed;
    const TTreeItem *selected = nullptr;
    bool newReleases = false;
    QString caption;
    bool visible = false;
    bool enabled = false;
    int charWidth = 7;

    void TreeRebuilt() override { ++rebuilt; }
    void ItemChanged(const TTreeItem &item) override { changed.insert(&item); }
    void SelectItem(const TTreeItem &item) override { selected = &item; }
    // Characters times charWidth, plus one per character when bold; for example, 25 characters at
    // 28 give 700, and the tree's line counts follow from this.
    int TextWidth(const QString &text, bool bold, bool) const override
    {
        return int(text.size()) * (charWidth + (bold ? 1 : 0));
    }
    void ShowNewReleasesButton(bool show, const QString &) override { newReleases = show; }
    void SetButtonCaption(const QString &text) override { caption = text; }
    void SetButtonVisible(bool show) override { visible = show; }
    bool IsButtonVisible() const override { return visible; }
    void SetButtonEnabled(bool on) override { enabled = on; }
    void StartButtonGlow() override {}
    void CenterButtonContent() override {}
};

class UpdateTreeTest : public UpdateTreeFixture {
protected:
    // Row(0) is the top row, which is the newest database.
    TTreeItem &Row(int index) { return *tree_.BasesRoot()->Children.at(index); }
    RecordingTreeView view_;
    // Declared after view_ and built after the fixture's window_, the two objects it is given.
    TUpdateTree tree_ {view_, window_};
};

TEST_F(UpdateTreeTest, ProgramFilesUnderOneRootAndTheEngineInstallerAsOneRow)
{
    AddFile(QStringLiteral("a.dll"), 1000);
    AddFile(QStringLiteral("Brevix_setup_21.exe"), 5000);
    AddFile(QStringLiteral("b.dll"), 24);
    tree_.BuildFilesTree();

    ASSERT_NE(tree_.FilesRoot(), nullptr);
    const TTreeItem &root = *tree_.FilesRoot();
    // The count 3 takes in the installer, but the size 1024 is only a.dll plus b.dll (1000 + 24);
    // the installer is also not among the children below.
    EXPECT_EQ(root.Caption, QStringLiteral("Program files (3)[1024 B]"));
    EXPECT_TRUE(root.Checked);
    EXPECT_TRUE(root.Bold);
    EXPECT_TRUE(root.Visible);
    // Only the debug option opens the list.
    EXPECT_FALSE(root.Enabled);
    EXPECT_FALSE(root.Expanded);
    ASSERT_EQ(root.Children.size(), 2u);
    EXPECT_EQ(root.Children[0]->Caption, QStringLiteral("a.dll"));
    EXPECT_EQ(root.Children[1]->Caption, QStringLiteral("b.dll"));
    ASSERT_NE(tree_.EnvironmentItem(), nullptr);
    EXPECT_EQ(tree_.EnvironmentItem()->Caption, QStringLiteral("Environment files"));
    EXPECT_TRUE(tree_.EnvironmentItem()->Checked);
    EXPECT_FALSE(tree_.EnvironmentItem()->Enabled);
    EXPECT_EQ(tree_.TopItems(), (std::vector<TTreeItem *> {tree_.FilesRoot(), tree_.EnvironmentItem()}));
    EXPECT_TRUE(view_.newReleases);
    EXPECT_TRUE(dm_->FilesTreeReady);
    EXPECT_TRUE(manager_->Messages().contains(QStringLiteral("pliki do pobrania")));
    // Phase 1 follows the files tree and phase 2 the databases tree, as the databases test shows.
    EXPECT_EQ(tree_.FTreePhase, 1);

    // A list on screen is not built again; the debug option enables it.
    manager_->SetShowFiles(true);
    // The ready flag is reset, yet the build below still reuses the root already shown.
    dm_->FilesTreeReady = false;
    const TTreeItem *before = tree_.FilesRoot();
    tree_.BuildFilesTree();
    EXPECT_EQ(tree_.FilesRoot(), before);
    EXPECT_TRUE(tree_.FilesRoot()->Enabled);
    // Still 1, so the view was not told of a rebuild.
    EXPECT_EQ(view_.rebuilt, 1);
}

TEST_F(UpdateTreeTest, NoRowsWithoutProgramFilesOrOffline)
{
    // No files are offered, so there is neither a root nor an environment row.
    tree_.BuildFilesTree();
    EXPECT_EQ(tree_.FilesRoot(), nullptr);
    EXPECT_EQ(tree_.EnvironmentItem(), nullptr);
    EXPECT_FALSE(view_.newReleases);

    dm_->FilesTreeReady = false;
    AddFile(QStringLiteral("a.dll"), 10);
    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"));
    // CheckOnlineState passes the offline state to the manager; even with offers present, neither
    // tree is then built.
    online_->online = false;
    dm_->CheckOnlineState();
    tree_.BuildFilesTree();
    tree_.BuildBasesTree();
    EXPECT_EQ(tree_.FilesRoot(), nullptr);
    EXPECT_EQ(tree_.BasesRoot(), nullptr);
    EXPECT_FALSE(dm_->BasesTreeReady);
}

TEST_F(UpdateTreeTest, DatabasesNewestFirstWithAChoiceWhereACopyIsInstalled)
{
    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 1;
    AddBase(2, QStringLiteral("Fugi"), QStringLiteral("2021-01-01")).InstallChoice = 2;
    // The installed date equals the offered date, so this database gets no row.
    AddBase(3, QStringLiteral("Stare"), QStringLiteral("2019-01-01"), QStringLiteral("2019-01-01"));
    TRemoteBase &walls = AddBase(4, QStringLiteral("Sciany"), QStringLiteral("2020-06-01"), QStringLiteral("2018-01-01"));
    walls.Opis = QStringLiteral("nowe");
    walls.InstallChoice = 0;
    tree_.BuildBasesTree();

    ASSERT_NE(tree_.BasesRoot(), nullptr);
    const TTreeItem &root = *tree_.BasesRoot();
    // The current copy is not offered.
    EXPECT_EQ(root.Caption, QStringLiteral("Database files (3)[6.00 KB]"));
    EXPECT_TRUE(root.Checked);
    EXPECT_TRUE(root.Expanded);
    ASSERT_EQ(root.Children.size(), 3u);
    // Newest date first, Fugi then Sciany then Kafle; Sciany's Opis follows in parentheses.
    EXPECT_EQ(Row(0).Caption, QStringLiteral("Fugi 2021-01-01 [2.00 KB]"));
    EXPECT_EQ(Row(1).Caption, QStringLiteral("Sciany 2020-06-01 (nowe) [2.00 KB]"));
    EXPECT_EQ(Row(2).Caption, QStringLiteral("Kafle 2020-01-01 [2.00 KB]"));
    // Tag holds the database's ID.
    EXPECT_EQ(Row(0).Tag, 2);
    // Choice 2 leaves the row unchecked, and without an installed copy the row has no box.
    EXPECT_FALSE(Row(0).Checked);
    EXPECT_FALSE(Row(0).Combo.Shown);
    EXPECT_TRUE(Row(1).Checked);
    EXPECT_TRUE(Row(1).Combo.Shown);
    EXPECT_EQ(Row(1).Combo.Entries, (QStringList {QStringLiteral("Replace the current one"), QStringLiteral("Archive the current one")}));
    // The box index mirrors the choice: 0 for Sciany and 1 for Kafle.
    EXPECT_EQ(Row(1).Combo.ItemIndex, 0);
    EXPECT_EQ(Row(2).Combo.ItemIndex, 1);
    // Two boxes: one more on the root for all of them, nothing chosen there.
    EXPECT_TRUE(root.Combo.Shown);
    EXPECT_EQ(root.Combo.ItemIndex, -1);
    EXPECT_TRUE(root.Combo.TextVisible);
    EXPECT_EQ(root.Combo.Text, QStringLiteral("For all..."));
    // Busy until the window is ready again.
    for (const auto &item : root.Children)
        EXPECT_FALSE(item->Enabled);
    EXPECT_EQ(tree_.FTreePhase, 2);
    EXPECT_TRUE(dm_->BasesTreeReady);
}

TEST_F(UpdateTreeTest, LongCaptionsTakeMoreLinesAndLessRoomBesideAChoice)
{
    // Widths are 25 times charWidth: 25, 700, 700, 1000 and 1500; at 700 one line fits without a
    // box, but two are needed beside one.
    const struct {
        int charWidth;
        bool installed;
        int lines;
    } cases[] = {{1, false, 1}, {28, false, 1}, {28, true, 2}, {40, false, 2}, {60, true, 3}};
    // Each case gets its own ID.
    int id = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.charWidth << (c.installed ? " installed" : ""));
        // Cleared together with the ready flag, so each case builds a fresh one-row tree.
        dm_->RemoteBases.clear();
        dm_->BasesTreeReady = false;
        view_.charWidth = c.charWidth;
        // "Baza 2020-01-01 [2.00 KB]": 25 characters.
        AddBase(id++, QStringLiteral("Baza"), QStringLiteral("2020-01-01"),
                c.installed ? QStringLiteral("2019-01-01") : QString());
        tree_.BuildBasesTree();
        ASSERT_NE(tree_.BasesRoot(), nullptr);
        EXPECT_EQ(Row(0).Lines, c.lines);
    }
}

TEST_F(UpdateTreeTest, ADatabaseOfTheProductsOwnCheckIsFixed)
{
    TRemoteBase &own = AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01"));
    own.ProductCheck = true;
    // The state string is used as it stands; the row keeps it in TagString.
    own.State = QStringLiteral("acctual");
    tree_.BuildBasesTree();
    ASSERT_NE(tree_.BasesRoot(), nullptr);
    // A fixed row is bold and italic, checked, and has no box.
    EXPECT_TRUE(Row(0).Bold);
    EXPECT_TRUE(Row(0).Italic);
    EXPECT_EQ(Row(0).TagString, QStringLiteral("acctual"));
    EXPECT_TRUE(Row(0).Checked);
    EXPECT_FALSE(Row(0).Combo.Shown);

    // Enables the rows, as the window would once ready, before the check boxes are changed.
    tree_.SetBaseItemsEnabled(true);
    Row(0).Checked = false;
    tree_.BasesRoot()->Checked = false;
    tree_.MainItemCheckBoxChange(*tree_.BasesRoot());
    EXPECT_EQ(own.InstallChoice, 2);  // untouched: it was never chosen here
    EXPECT_FALSE(Row(0).Checked);
}

TEST_F(UpdateTreeTest, TheRootsCheckBoxChoosesAllAndLeavesCurrentOnesOut)
{
    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 1;
    AddBase(2, QStringLiteral("Fugi"), QStringLiteral("2021-01-01")).InstallChoice = 0;
    tree_.BuildBasesTree();
    tree_.SetBaseItemsEnabled(true);
    TTreeItem &root = *tree_.BasesRoot();

    root.Checked = false;
    tree_.MainItemCheckBoxChange(root);
    // Unchecking the root sets every choice to 2, including Kafle's earlier 1 and Fugi's earlier
    // 0.
    EXPECT_EQ(TUpdateTree::FindRemoteBase(1)->InstallChoice, 2);
    EXPECT_EQ(TUpdateTree::FindRemoteBase(2)->InstallChoice, 2);
    EXPECT_FALSE(Row(0).Checked);
    EXPECT_FALSE(root.Checked);

    // Checked again: each takes its box's choice, replace without a box.
    Row(0).TagString = QStringLiteral("acctual");
    root.Checked = true;
    tree_.MainItemCheckBoxChange(root);
    EXPECT_FALSE(Row(0).Checked);
    EXPECT_EQ(TUpdateTree::FindRemoteBase(2)->InstallChoice, 2);
    EXPECT_TRUE(Row(1).Checked);
    // Kafle's box still shows archive, so Kafle takes 1 again.
    EXPECT_EQ(TUpdateTree::FindRemoteBase(1)->InstallChoice, 1);
    EXPECT_TRUE(root.Checked);

    // One row: the root follows its rows.
    Row(1).Checked = false;
    tree_.BottomItemCheckBoxChange(Row(1));
    // Unchecking the only checked row also unchecks the root.
    EXPECT_FALSE(root.Checked);
    EXPECT_EQ(TUpdateTree::FindRemoteBase(1)->InstallChoice, 2);
    EXPECT_FALSE(tree_.IsAnyBaseChosen());
    Row(0).Checked = true;
    tree_.BottomItemCheckBoxChange(Row(0));
    // The root is checked while Kafle is still unchecked, so one checked row is enough.
    EXPECT_TRUE(root.Checked);
    // Fugi has no box, so checking it means replace, which is 0.
    EXPECT_EQ(TUpdateTree::FindRemoteBase(2)->InstallChoice, 0);
    // The root's change is reported to the view.
    EXPECT_TRUE(view_.changed.count(&root));
}

TEST_F(UpdateTreeTest, TheChoiceForAllSetsEveryBoxUntilOneDiffers)
{
    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 0;
    AddBase(2, QStringLiteral("Fugi"), QStringLiteral("2021-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 2;
    // No installed copy, so this row has no box; the rows run Inne, Fugi, Kafle.
    AddBase(3, QStringLiteral("Inne"), QStringLiteral("2021-02-01"));
    tree_.BuildBasesTree();
    tree_.SetBaseItemsEnabled(true);
    TTreeItem &root = *tree_.BasesRoot();
    ASSERT_TRUE(root.Combo.Shown);

    root.Combo.ItemIndex = 1;  // "Archive all"
    tree_.MainBaseItemComboBoxClick(root);
    EXPECT_EQ(tree_.FAllBasesChoice, 1);
    // While a common choice holds, the root box hides its text.
    EXPECT_FALSE(root.Combo.TextVisible);
    for (int id : {1, 2})
        EXPECT_EQ(TUpdateTree::FindRemoteBase(id)->InstallChoice, 1) << id;
    EXPECT_EQ(TUpdateTree::FindRemoteBase(3)->InstallChoice, 2);  // no box
    // Fugi was left out with choice 2; the choice for all checks it and sets its box to archive.
    EXPECT_TRUE(Row(1).Checked);
    EXPECT_EQ(Row(1).Combo.ItemIndex, 1);

    TTreeItem &kafle = Row(2);
    kafle.Combo.ItemIndex = 0;
    // One box that differs clears the common choice, and the root box shows its text again.
    tree_.BaseComboBoxChange(kafle);
    EXPECT_EQ(TUpdateTree::FindRemoteBase(1)->InstallChoice, 0);
    EXPECT_EQ(tree_.FAllBasesChoice, -1);
    EXPECT_EQ(root.Combo.ItemIndex, -1);
    EXPECT_TRUE(root.Combo.TextVisible);

    // Clicking a row's box selects that row in the view.
    tree_.ItemComboBoxClick(kafle);
    EXPECT_EQ(view_.selected, &kafle);
}

TEST_F(UpdateTreeTest, TheButtonIsEnabledOnlyWhenIdleWithSomethingChosen)
{
    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01")).InstallChoice = 1;
    tree_.BuildBasesTree();
    // Only step 14 with a chosen database enables the button; choice 2 at step 14 does not, nor do
    // steps 13 and 0, nor step 7 even with replace.
    const struct {
        int step;
        int choice;
        bool enabled;
    } cases[] = {{14, 1, true}, {14, 2, false}, {13, 1, false}, {0, 1, false}, {7, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " choice " << c.choice);
        window_.step = c.step;
        TUpdateTree::FindRemoteBase(1)->InstallChoice = c.choice;
        // Preset to the opposite value, so each case proves that the call set it.
        view_.enabled = !c.enabled;
        tree_.UpdateDownloadButtonEnabled();
        EXPECT_EQ(view_.enabled, c.enabled);
    }
}

TEST_F(UpdateTreeTest, TheButtonSaysWhatWaits)
{
    // Nothing is offered, so the button stays hidden.
    tree_.ShowFinalState();
    EXPECT_FALSE(view_.visible);

    AddBase(1, QStringLiteral("Kafle"), QStringLiteral("2020-01-01")).InstallChoice = 1;
    tree_.BuildBasesTree();
    tree_.ShowFinalState();
    EXPECT_TRUE(view_.visible);
    EXPECT_EQ(view_.caption, QStringLiteral("Download databases"));
    EXPECT_TRUE(view_.enabled);

    // With a program file also waiting, the caption names files, even though no files tree has
    // been built.
    AddFile(QStringLiteral("a.dll"), 10);
    tree_.ShowFinalState();
    EXPECT_EQ(view_.caption, QStringLiteral("Download files"));
    // The engine is not running by default, so no close text is shown.
    EXPECT_FALSE(window_.calls.contains(QStringLiteral("close the engine")));
}

TEST_F(UpdateTreeTest, DownloadingTheChosenDatabasesRecordsAndReportsThem)
{
    AddBase(7, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"), QStringLiteral("2019-01-01")).InstallChoice = 1;
    AddBase(9, QStringLiteral("Fugi"), QStringLiteral("2021-01-01")).InstallChoice = 0;
    tree_.BuildBasesTree();

    // The agreement is refused while the end-message flag is set.
    window_.acceptAgreement = false;
    window_.endMessageShown = true;
    tree_.butPobierajClick();
    EXPECT_EQ(window_.calls,
              (QStringList {QStringLiteral("busy 1"), QStringLiteral("agreement I accept the licence"),
                            QStringLiteral("busy 0")}));
    EXPECT_FALSE(window_.endMessageShown);
    // Nothing is recorded and the step stays at 14.
    EXPECT_TRUE(RecordedChoice().isEmpty());
    EXPECT_EQ(view_.caption, QStringLiteral("Download databases"));
    EXPECT_EQ(window_.step, 14);

    window_.calls.clear();
    window_.acceptAgreement = true;
    tree_.butPobierajClick();
    // Once accepted, the tree locks, moves to step 7, starts the progress display and opens
    // download job 1.
    EXPECT_EQ(window_.calls,
              (QStringList {QStringLiteral("busy 1"), QStringLiteral("agreement I accept the licence"),
                            QStringLiteral("lock 1"), QStringLiteral("step 7"), QStringLiteral("progress"),
                            QStringLiteral("download 1"), QStringLiteral("busy 0")}));
    // An ID and a letter for each chosen database, joined by dots: 'a' for Kafle's archive (1) and
    // 'r' for Fugi's replace (0).
    EXPECT_EQ(RecordedChoice(), QStringLiteral("7a.9r"));
    const auto posts = server_.RequestsTo("/saveBases.php");
    ASSERT_EQ(posts.size(), 1u);
    // One post carries the client id and, for each chosen database, the name given to AddBase and
    // its offered date.
    EXPECT_EQ(posts[0].body, "ucid=C1&bases[Kafle]=2020-01-01&bases[Fugi]=2021-01-01");
}

TEST_F(UpdateTreeTest, DownloadedDatabasesWaitForTheEngineThenInstallWithOneMessage)
{
    TRemoteBase &base = AddBase(7, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"));
    // A downloaded database that is waiting to be installed.
    base.SetInstallPending(true);
    base.InstallChoice = 0;
    base.SetDownloaded(true);

    window_.engineRuns = true;
    view_.visible = true;
    // While the engine runs, the button is hidden, the user is asked to close the engine, and the
    // tree waits for it.
    tree_.ShowFinalState();
    EXPECT_FALSE(view_.visible);
    EXPECT_EQ(window_.calls, (QStringList {QStringLiteral("close the engine"), QStringLiteral("wait for engine")}));

    window_.engineRuns = false;
    window_.calls.clear();
    tree_.ShowFinalState();
    EXPECT_TRUE(view_.visible);
    EXPECT_EQ(view_.caption, QStringLiteral("Install databases"));

    window_.calls.clear();
    tree_.butPobierajClick();
    // No agreement is asked for installing what was already downloaded; the step is 5 during the
    // install and returns to 14.
    const QStringList expected {QStringLiteral("busy 1"),         QStringLiteral("lock 1"),
                                QStringLiteral("step 5"),         QStringLiteral("install bases"),
                                QStringLiteral("clear trees"),    QStringLiteral("refresh 1"),
                                QStringLiteral("step 14"),        QStringLiteral("unlock 1"),
                                QStringLiteral("info The files have been updated"), QStringLiteral("busy 0")};
    EXPECT_EQ(window_.calls, expected);
    EXPECT_TRUE(window_.endMessageShown);

    // Once per run.
    window_.calls.clear();
    // The flag that the first click set is still true, so the message does not come again.
    tree_.butPobierajClick();
    EXPECT_FALSE(window_.calls.contains(QStringLiteral("info The files have been updated")));
}

// The installation leaves in the product's list what failed or was not
// reached; the server is not asked again for the rows.
TEST_F(UpdateTreeTest, AfterAnInstallTheFilesRowKeepsOnlyWhatIsLeft)
{
    AddFile(QStringLiteral("a.dll"), 1000);
    AddFile(QStringLiteral("b.dll"), 24);
    tree_.BuildFilesTree();
    // Taken before ShowFilesLeft, to show that it sends the server nothing.
    const int requests = int(server_.Requests().size());

    // Leaves the list as an install that handled a.dll would.
    std::erase_if(product_->FilesToUpdate, [](const TRemoteFile &file) { return file.Name == QStringLiteral("a.dll"); });
    tree_.ShowFilesLeft();
    ASSERT_NE(tree_.FilesRoot(), nullptr);
    ASSERT_EQ(tree_.FilesRoot()->Children.size(), 1u);
    EXPECT_EQ(tree_.FilesRoot()->Children[0]->Caption, QStringLiteral("b.dll"));
    EXPECT_EQ(tree_.FilesRoot()->Caption, QStringLiteral("Program files (1)[24 B]"));

    product_->FilesToUpdate.clear();
    tree_.ShowFilesLeft();
    EXPECT_EQ(tree_.FilesRoot(), nullptr);
    EXPECT_FALSE(view_.newReleases);
    // Three: one build and two calls to ShowFilesLeft.
    EXPECT_EQ(view_.rebuilt, 3);
    EXPECT_EQ(int(server_.Requests().size()), requests);
}

TEST_F(UpdateTreeTest, ADatabasesInstallThatFailedIsNotCalledAnUpdate)
{
    TRemoteBase &base = AddBase(7, QStringLiteral("Kafle"), QStringLiteral("2020-01-01"));
    base.SetInstallPending(true);
    base.InstallChoice = 0;
    base.SetDownloaded(true);
    // The second list of the scripted result names the database that failed.
    window_.basesResult = {{}, {QStringLiteral("Kafle 2020-01-01")}};

    tree_.butPobierajClick();

    const QStringList infos = window_.calls.filter(QStringLiteral("info "));
    // Exactly one message is expected; the joined log is printed if there are more or fewer.
    ASSERT_EQ(infos.size(), 1) << window_.calls.join('|').toStdString();
    EXPECT_FALSE(infos[0].contains(QStringLiteral("The files have been updated")));
    EXPECT_TRUE(infos[0].contains(QStringLiteral("Not installed: Kafle 2020-01-01"))) << infos[0].toStdString();
}

TEST_F(UpdateTreeTest, NothingHappensOfflineAndTheButtonHidesWithNothingToDo)
{
    view_.visible = true;
    // With nothing offered, a click only brackets the busy state and hides the button.
    tree_.butPobierajClick();
    EXPECT_FALSE(view_.visible);
    EXPECT_EQ(window_.calls, (QStringList {QStringLiteral("busy 1"), QStringLiteral("busy 0")}));

    window_.calls.clear();
    online_->online = false;
    dm_->CheckOnlineState();
    // Offline, a click does nothing at all, not even marking the step busy.
    tree_.butPobierajClick();
    EXPECT_TRUE(window_.calls.isEmpty());
}

} // namespace
} // namespace uitest
