#pragma once

#include "install/install_result.h"
#include "ui/update_tree_item.h"
#include "ui/update_tree_view.h"

#include <memory>
#include <vector>

class TRemoteBase;

// The update tree of the main window (program files of the current product,
// the drawing engine's installers, the databases on offer with a choice per
// database) and the download button below it. The choices are kept in the
// databases themselves (TRemoteBase::InstallChoice), where the download
// manager reads them. Main thread only.
class TUpdateTree {
public:
    // Rows of the databases tree are at most this wide before they wrap;
    // less where the choice box takes its place.
    static constexpr int kBaseCaptionWidth = 745;
    static constexpr int kBaseCaptionWidthWithCombo = 630;

    TUpdateTree(IUpdateTreeView &view, IUpdateTreeWindow &window);
    ~TUpdateTree();

    // Building (update_tree.cpp).
    void BuildFilesTree();
    void BuildBasesTree();
    // After an installation: the files row keeps only the current product's
    // files still waiting, and goes when none is left. The server is not
    // asked again.
    void ShowFilesLeft();
    void AddBaseCombo(TTreeItem &item, int choice, bool show);
    void AddAllBasesCombo(TTreeItem &root, int choice, bool show);

    // The user's changes (update_tree_events.cpp); the view calls them after
    // it has put the user's change into the row.
    void MainItemCheckBoxChange(TTreeItem &root);
    void BottomItemCheckBoxChange(TTreeItem &item);
    void BaseComboBoxChange(TTreeItem &item);
    void ItemComboBoxClick(TTreeItem &item);
    void MainBaseItemComboBoxClick(TTreeItem &root);
    void HideMainBaseComboText() { ShowAllBasesText(false); }
    void NewReleasesClick();
    void ShowAllBasesText(bool show);
    void SetAllBaseChoices(int choice);
    int GetItemChoice(const TTreeItem &item) const;
    static TRemoteBase *FindRemoteBase(int id);
    bool IsAnyBaseChosen() const;
    bool AreFilesOffered() const;

    // The download button (download_button.cpp).
    void butPobierajClick();
    void ShowFinalState();
    void UpdateDownloadButtonEnabled();
    void CenterDownloadButtonContent() { view_.CenterButtonContent(); }

    // Rows in their order on screen; absent ones are left out.
    std::vector<TTreeItem *> TopItems() const;
    TTreeItem *FilesRoot() const { return FFilesRootItem.get(); }
    TTreeItem *EnvironmentItem() const { return FEnvironmentItem.get(); }
    TTreeItem *BasesRoot() const { return FBasesRootItem.get(); }
    // Every row under the databases root enabled or not.
    void SetBaseItemsEnabled(bool enabled);

    // 1 once the files tree was begun, 2 once the databases tree was.
    int FTreePhase = 0;
    // The value last taken from the all-databases box; -1 when the boxes differ.
    int FAllBasesChoice = -1;
    bool FCheckEventsEnabled = true;

private:
    void Changed(const TTreeItem &item) { view_.ItemChanged(item); }
    void AddFileItems(bool &environmentFiles, int64_t &total);
    void AddBaseItem(TTreeItem &root, TRemoteBase &base, bool &someChecked, int &combos, int64_t &total);
    int CaptionLines(const TTreeItem &item, bool withCombo) const;
    void FillCombo(TTreeItem &item, const QString &first, const QString &second, int choice);
    bool AnyChildChecked(const TTreeItem &root) const;
    // The download button's cases.
    void ClickFilesMissing();
    void ClickInstallFiles();
    void ClickInstallBases();
    void ClickDownloadBases();
    bool AgreementAccepted();
    // The installs since the last information, one information a run.
    void ShowUpdatedOnce();
    TInstallResult FUnreported;

    IUpdateTreeView &view_;
    IUpdateTreeWindow &window_;
    std::unique_ptr<TTreeItem> FFilesRootItem;
    std::unique_ptr<TTreeItem> FEnvironmentItem;
    std::unique_ptr<TTreeItem> FBasesRootItem;
};
