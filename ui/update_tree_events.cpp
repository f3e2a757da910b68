/*
 * Applies the user's changes in the update tree to the offered databases. Each handler writes the
 * row's state into TRemoteBase::InstallChoice, where 2 means left out and 0 or 1 is the box's
 * entry. While a handler changes rows, a guard turns FCheckEventsEnabled off, so the check events
 * it raises return at once. The all-databases box and the single boxes are kept in step through
 * FAllBasesChoice. The box shows its prompt text again when a single box departs from that value.
 */
#include "ui/update_tree.h"

#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "install/download_manager.h"
#include "products/aplikacja.h"

#include <algorithm>

namespace {

// Check events raised while a handler changes rows are not handled again.
class CheckEventsOff {
public:
    // The entry value is saved and put back on scope exit. A nested guard therefore restores the
    // outer state, and an early return still re-enables events.
    explicit CheckEventsOff(bool &enabled) : enabled_(enabled), saved_(enabled) { enabled_ = false; }
    ~CheckEventsOff() { enabled_ = saved_; }
    CheckEventsOff(const CheckEventsOff &) = delete;
    CheckEventsOff &operator=(const CheckEventsOff &) = delete;

private:
    bool &enabled_;
    bool saved_;
};

} // namespace

// Linear search by ID over RuvDM->RemoteBases. Returns null when RuvDM is absent or no ID matches.
TRemoteBase *TUpdateTree::FindRemoteBase(int id)
{
    if (!RuvDM)
        return nullptr;
    for (const auto &base : RuvDM->RemoteBases) {
        if (base->ID == id)
            return base.get();
    }
    return nullptr;
}

int TUpdateTree::GetItemChoice(const TTreeItem &item) const
{
    // Only a box filled by FillCombo (tag 1) is read. No box, or no selection, yields 0, the first
    // entry.
    const int selected = item.Combo.Tag == 1 ? item.Combo.SelectedTag() : -1;
    return selected < 0 ? 0 : selected;
}

bool TUpdateTree::AnyChildChecked(const TTreeItem &root) const
{
    return std::any_of(root.Children.begin(), root.Children.end(), [](const auto &child) { return child->Checked; });
}

void TUpdateTree::MainItemCheckBoxChange(TTreeItem &root)
{
    if (!FCheckEventsEnabled)
        return;
    CheckEventsOff off(FCheckEventsEnabled);
    const bool state = root.Checked;
    bool anyChecked = false;
    for (const auto &item : root.Children) {
        // Checking all again leaves the current databases out.
        if (state && item->TagString == QStringLiteral("acctual"))
            continue;
        TRemoteBase *base = FindRemoteBase(item->Tag);
        if (!base || base->ProductCheck || !item->Enabled)
            continue;
        item->Checked = state;
        // Unchecking writes 2. Checking writes the row's box choice, or 0 when it has none.
        base->InstallChoice = state ? GetItemChoice(*item) : 2;
        anyChecked = anyChecked || item->Checked;
        Changed(*item);
    }
    // The root follows only the rows changed above. If checking all finds every row skipped, the
    // root ends unchecked.
    root.Checked = anyChecked;
    Changed(root);
    UpdateDownloadButtonEnabled();
}

void TUpdateTree::BottomItemCheckBoxChange(TTreeItem &item)
{
    if (!FCheckEventsEnabled)
        return;
    CheckEventsOff off(FCheckEventsEnabled);
    if (item.Parent) {
        item.Parent->Checked = AnyChildChecked(*item.Parent);
        Changed(*item.Parent);
    }
    // Program-file rows carry no database, whatever their tag.
    TRemoteBase *base = item.Kind == TTreeItemKind::Base ? FindRemoteBase(item.Tag) : nullptr;
    if (base)
        base->InstallChoice = item.Checked ? GetItemChoice(item) : 2;
    UpdateDownloadButtonEnabled();
}

void TUpdateTree::BaseComboBoxChange(TTreeItem &item)
{
    if (!FCheckEventsEnabled)
        return;
    TRemoteBase *base = FindRemoteBase(item.Tag);
    if (!base)
        return;
    item.Checked = true;
    // Choosing in a box also checks the row. The box index goes straight into the database.
    base->InstallChoice = item.Combo.ItemIndex;
    Changed(item);
    if (item.Combo.ItemIndex != FAllBasesChoice)
        ShowAllBasesText(true);
}

void TUpdateTree::ItemComboBoxClick(TTreeItem &item)
{
    view_.SelectItem(item);
}

void TUpdateTree::MainBaseItemComboBoxClick(TTreeItem &root)
{
    if (!FCheckEventsEnabled)
        return;
    root.Combo.TextVisible = false;
    Changed(root);
    // FAllBasesChoice is set before the rows are changed. Each BaseComboBoxChange then sees an
    // equal choice and leaves the all box alone.
    FAllBasesChoice = root.Combo.SelectedTag();
    SetAllBaseChoices(FAllBasesChoice);
    ShowAllBasesText(false);
}

// Every visible choice box takes the value, and with it its database, as if
// the user had chosen it there.
void TUpdateTree::SetAllBaseChoices(int choice)
{
    if (!FBasesRootItem)
        return;
    for (const auto &item : FBasesRootItem->Children) {
        if (!item->Combo.Shown || !item->Visible)
            continue;
        item->Combo.ItemIndex = choice;
        Changed(*item);
        BaseComboBoxChange(*item);
    }
}

void TUpdateTree::ShowAllBasesText(bool show)
{
    if (!FBasesRootItem || !FBasesRootItem->Combo.Shown)
        return;
    TItemCombo &combo = FBasesRootItem->Combo;
    if (show) {
        // With events off, MainBaseItemComboBoxClick ignores the clearing below instead of
        // treating it as a choice.
        CheckEventsOff off(FCheckEventsEnabled);
        combo.ItemIndex = -1;
        FAllBasesChoice = -1;
    }
    combo.TextVisible = show;
    Changed(*FBasesRootItem);
}

void TUpdateTree::NewReleasesClick()
{
    window_.ShowNewReleases();
}

bool TUpdateTree::IsAnyBaseChosen() const
{
    if (!FBasesRootItem)
        return false;
    return std::any_of(FBasesRootItem->Children.begin(), FBasesRootItem->Children.end(), [](const auto &item) {
        const TRemoteBase *base = FindRemoteBase(item->Tag);
        // Rows whose database is not found do not count.
        return base && base->InstallChoice != 2;
    });
}

bool TUpdateTree::AreFilesOffered() const
{
    TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
    // The agreement check comes last and is asked of the window.
    return FFilesRootItem && product && product->GetUpdateCount() > 0
        && window_.IsAgreementNeeded();
}
