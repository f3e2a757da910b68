// TUpdateTree, the update tree's rows (program files, one row for the engine's installers, the
// offered databases newest first with a replace/archive choice where a copy is installed) and the
// user's changes, which land in each database's InstallChoice. After an install the files row
// keeps only the files still waiting (ShowFilesLeft), without asking the server again.
#include "ui/update_tree.h"

#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/number_texts.h"
#include "install/download_manager.h"
#include "products/aplikacja.h"
#include "ui/user_caption.h"

namespace {

const QString kCurrentState = QStringLiteral("acctual");

QString CountAndSize(const QString &title, std::size_t count, int64_t size)
{
    return title + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")[") + FormatFileSize(size)
        + QLatin1Char(']');
}

QString BaseCaption(const TRemoteBase &base)
{
    QString caption = base.GetDisplayName() + QLatin1Char(' ') + base.GetTimeText();
    if (!base.Opis.isEmpty())
        caption += QStringLiteral(" (") + base.Opis + QLatin1Char(')');
    return caption + QStringLiteral(" [") + FormatFileSize(base.GetOriginalSize()) + QLatin1Char(']');
}

bool IsOnline()
{
    return RuvDM && RuvDM->IsOnline();
}

} // namespace

TUpdateTree::TUpdateTree(IUpdateTreeView &view, IUpdateTreeWindow &window) : view_(view), window_(window) {}

TUpdateTree::~TUpdateTree() = default;

std::vector<TTreeItem *> TUpdateTree::TopItems() const
{
    std::vector<TTreeItem *> items;
    for (TTreeItem *item : {FFilesRootItem.get(), FEnvironmentItem.get(), FBasesRootItem.get()}) {
        if (item)
            items.push_back(item);
    }
    return items;
}

// Returns without changes when offline. The rows are built only while RuvDM->FilesTreeReady is
// unset. A files root already on screen is only refreshed.
void TUpdateTree::BuildFilesTree()
{
    if (!IsOnline())
        return;
    const bool showFiles = TDownloadManager::GetInstance()->GetShowFiles();
    // A list on screen is kept as it is: only the debug option can change.
    if (FFilesRootItem && FFilesRootItem->Visible) {
        FFilesRootItem->Checked = true;
        FFilesRootItem->Enabled = showFiles;
        // Changed hands the row to the view. The return skips the rebuild and leaves
        // FilesTreeReady as it is.
        Changed(*FFilesRootItem);
        return;
    }
    // The flag is set at the end of every full build, including one that dropped the root for
    // having no rows. While it stays set, later calls stop here.
    if (RuvDM->FilesTreeReady)
        return;
    // FTreePhase becomes 1 before any row exists. It stays 1 even if the root is reset below.
    FTreePhase = 1;
    FFilesRootItem = std::make_unique<TTreeItem>(TTreeItemKind::FilesRoot);
    TTreeItem &root = *FFilesRootItem;
    root.Bold = true;
    // The root stays hidden until at least one file row has been added under it.
    root.Visible = false;

    bool environmentFiles = false;
    int64_t total = 0;
    // AddFileItems appends to FFilesRootItem, so the root must exist first. It reports whether an
    // engine installer was met and sums the sizes of the listed files only.
    AddFileItems(environmentFiles, total);
    TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
    // The number in the caption comes from GetUpdateCount, not from the rows added. The size sums
    // only the files that got a row.
    const int count = product ? product->GetUpdateCount() : 0;
    if (count != 0) {
        root.Caption = CountAndSize(UserCaption(138, QStringLiteral("Pliki programu")), std::size_t(count), total);
        root.Checked = true;
    }
    // With no child rows the root is discarded, even when a caption was set above, and the new
    // releases button is hidden.
    if (!root.Children.empty()) {
        root.Visible = true;
        root.Enabled = showFiles;
        // When showFiles is false the row stays visible but disabled and collapsed.
        if (!showFiles)
            root.Expanded = false;
        view_.ShowNewReleasesButton(true, UserCaption(117, QStringLiteral("Nowości")));
    } else {
        FFilesRootItem.reset();
        view_.ShowNewReleasesButton(false, {});
    }
    // The environment row is created once and then reused. Later builds refresh only its caption,
    // expansion and check, and nothing here removes it.
    if (environmentFiles) {
        if (!FEnvironmentItem) {
            FEnvironmentItem = std::make_unique<TTreeItem>(TTreeItemKind::Environment);
            FEnvironmentItem->Bold = true;
            FEnvironmentItem->Enabled = false;
        }
        FEnvironmentItem->Caption = UserCaption(139, QStringLiteral("Pliki środowiska"));
        FEnvironmentItem->Expanded = true;
        FEnvironmentItem->Checked = true;
    }
    RuvDM->FilesTreeReady = true;
    view_.TreeRebuilt();
}

// The engine's installers are not listed one by one: the environment row
// stands for them.
void TUpdateTree::AddFileItems(bool &environmentFiles, int64_t &total)
{
    TDownloadManager *manager = TDownloadManager::GetInstance();
    TAplikacja *product = manager->GetCurrentApplication();
    if (!product)
        return;
    // CheckForUpdates is called before the loop reads product->FilesToUpdate.
    product->CheckForUpdates();
    manager->AddMessage(QStringLiteral("pliki do pobrania"));
    int position = 0;
    for (const TRemoteFile &file : product->FilesToUpdate) {
        // The position counts every file, engine installers included, starting at 1. The log
        // numbering therefore follows the file list, not the rows.
        manager->LogSeparator(&file, ++position);
        if (RuvDM->IsEngineInstaller(file)) {
            environmentFiles = true;
            continue;
        }
        total += file.RemoteSize;
        TTreeItem *item = FFilesRootItem->AddChild(TTreeItemKind::File);
        item->Caption = file.Name;
    }
}

void TUpdateTree::ShowFilesLeft()
{
    if (!FFilesRootItem || !RuvDM)
        return;
    TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
    QStringList left;
    int64_t total = 0;
    // With no product the list is empty, so every row is erased and the root goes. The caption
    // line dereferences product only when a row is left, and that needs a product.
    for (const TRemoteFile &file : product ? product->FilesToUpdate : TRFilesVector {}) {
        if (!RuvDM->IsEngineInstaller(file)) {
            left.append(file.Name);
            total += file.RemoteSize;
        }
    }
    auto &rows = FFilesRootItem->Children;
    // Rows are matched to waiting files by caption, which is the file name. Rows whose name is
    // gone are removed, and no row is added.
    std::erase_if(rows, [&left](const auto &row) { return !left.contains(row->Caption); });
    if (rows.empty()) {
        FFilesRootItem.reset();
        view_.ShowNewReleasesButton(false, {});
    } else {
        FFilesRootItem->Caption = CountAndSize(UserCaption(138, QStringLiteral("Pliki programu")),
                                               std::size_t(product->GetUpdateCount()), total);
    }
    view_.TreeRebuilt();
}

void TUpdateTree::BuildBasesTree()
{
    if (!IsOnline() || RuvDM->BasesTreeReady)
        return;
    // FTreePhase becomes 2 once the databases tree is begun.
    FTreePhase = 2;
    FBasesRootItem = std::make_unique<TTreeItem>(TTreeItemKind::BasesRoot);
    TTreeItem &root = *FBasesRootItem;
    root.Bold = true;
    root.Visible = false;
    // Visible files and environment rows are checked again and repainted before the databases are
    // listed.
    for (TTreeItem *item : {FFilesRootItem.get(), FEnvironmentItem.get()}) {
        if (item && item->Visible) {
            item->Checked = true;
            Changed(*item);
        }
    }

    // The count is taken before sorting. When the server offered none, the root is dropped below.
    const std::size_t offered = RuvDM->RemoteBases.size();
    RuvDM->SortRemoteBasesByDate();
    TDownloadManager *manager = TDownloadManager::GetInstance();
    bool someChecked = false;
    int combos = 0;
    int64_t total = 0;
    // Newest first.
    for (auto base = RuvDM->RemoteBases.rbegin(); base != RuvDM->RemoteBases.rend(); ++base) {
        // A database gets no row when no products are known, when the manager finds it not
        // applicable, or when it is already up to date.
        if (RuvDM->Products.empty() || !manager->IsBaseApplicable(**base) || manager->IsBaseUpToDate(**base))
            continue;
        AddBaseItem(root, **base, someChecked, combos, total);
    }
    // Here the number is the count of rows actually added, unlike the files caption.
    root.Caption = CountAndSize(UserCaption(140, QStringLiteral("Pliki baz")), root.Children.size(), total);
    // Check events are off while root.Checked is set, so MainItemCheckBoxChange returns at once
    // instead of pushing the value to every child. The previous state is put back afterwards.
    const bool checkEvents = FCheckEventsEnabled;
    FCheckEventsEnabled = false;
    root.Expanded = true;
    root.Checked = someChecked;
    FCheckEventsEnabled = checkEvents;
    // The all-databases box appears only when more than one row got its own box, which needs its
    // copy to be installed.
    if (combos > 1)
        AddAllBasesCombo(root, 0, true);
    if (offered == 0 || root.Children.empty())
        FBasesRootItem.reset();
    else
        root.Visible = true;
    RuvDM->BasesTreeReady = true;
    view_.TreeRebuilt();
    // Every database row starts disabled after a build and stays so until
    // SetBaseItemsEnabled(true).
    SetBaseItemsEnabled(false);
}

void TUpdateTree::AddBaseItem(TTreeItem &root, TRemoteBase &base, bool &someChecked, int &combos, int64_t &total)
{
    TTreeItem &item = *root.AddChild(TTreeItemKind::Base);
    item.Caption = BaseCaption(base);
    item.Tag = base.ID;
    total += base.GetOriginalSize();
    // InstallChoice 2 starts the row unchecked, and any other value starts it checked. someChecked
    // is taken here, before the overrides below change Checked.
    item.Checked = base.InstallChoice != 2;
    someChecked = someChecked || item.Checked;
    // A ProductCheck base in state kCurrentState is styled and tagged. MainItemCheckBoxChange
    // skips rows with that tag when checking all.
    if (base.ProductCheck && base.State == kCurrentState) {
        item.Checked = false;
        item.Bold = true;
        item.Italic = true;
        item.TagString = kCurrentState;
    }
    // Whether a copy is present decides both the narrower wrap width and whether the row gets a
    // choice box.
    const bool installed = TDownloadManager::GetInstance()->IsFilePresent(base);
    item.Lines = CaptionLines(item, installed);
    // ProductCheck rows end checked and disabled. They get no choice box and do not count towards
    // combos.
    if (base.ProductCheck) {
        item.Checked = true;
        item.Enabled = false;
        return;
    }
    AddBaseCombo(item, base.InstallChoice, installed);
    if (installed)
        ++combos;
}

// A caption wider than the row wraps onto further lines of the row.
int TUpdateTree::CaptionLines(const TTreeItem &item, bool withCombo) const
{
    const int available = withCombo ? kBaseCaptionWidthWithCombo : kBaseCaptionWidth;
    const int width = view_.TextWidth(item.Caption, item.Bold, item.Italic);
    // For example, a width of 1300 against 630 available gives 1300/630+1 = 3 lines. A width of
    // exactly 630 stays 1.
    return width > available ? width / available + 1 : 1;
}

void TUpdateTree::FillCombo(TTreeItem &item, const QString &first, const QString &second, int choice)
{
    TItemCombo &combo = item.Combo;
    combo.Shown = true;
    combo.Tag = 1;
    combo.Entries = {first, second};
    combo.EntryTags = {0, 1};
    // Only choices 0 and 1 are selected. Any other value, such as 2 for a left-out database,
    // leaves nothing selected (-1). Tag 1 marks a box that GetItemChoice reads.
    combo.ItemIndex = choice == 0 || choice == 1 ? choice : -1;
}

void TUpdateTree::AddBaseCombo(TTreeItem &item, int choice, bool show)
{
    // Hiding only clears Shown. The entries of an earlier fill stay in the box.
    if (!show) {
        item.Combo.Shown = false;
        Changed(item);
        return;
    }
    FillCombo(item, UserCaption(126, QStringLiteral("Zastąp obecną")),
              UserCaption(125, QStringLiteral("Archiwizuj obecną")), choice);
    item.Combo.HandlersAttached = true;
    Changed(item);
}

void TUpdateTree::AddAllBasesCombo(TTreeItem &root, int choice, bool show)
{
    if (!show) {
        root.Combo.Shown = false;
        Changed(root);
        return;
    }
    FillCombo(root, UserCaption(174, QStringLiteral("Zastąp wszystkie")),
              UserCaption(175, QStringLiteral("Archiwizuj wszystkie")), choice);
    // The all-databases box always starts with nothing selected, whatever choice was passed, and
    // shows its prompt text instead.
    root.Combo.ItemIndex = -1;
    root.Combo.HandlersAttached = true;
    root.Combo.Text = UserCaption(173, QStringLiteral("Dla wszystkich..."));
    root.Combo.TextVisible = true;
    Changed(root);
}

void TUpdateTree::SetBaseItemsEnabled(bool enabled)
{
    if (!FBasesRootItem)
        return;
    for (const auto &item : FBasesRootItem->Children) {
        item->Enabled = enabled;
        Changed(*item);
    }
}
