/*
 * Mirrors the logic's TTreeItem tree as QTreeWidget rows and sends user edits back to it. Two
 * hashes map items to rows and back. TreeRebuilt rebuilds every row, and ItemChanged copies one
 * item's state onto its row, creating a combo box in the second column when the item asks for one.
 * Check, expand and combo signals write into the item and call the tree logic. applying_ blocks
 * them while state flows the other way, so nothing echoes back. The download and new-releases
 * buttons are also driven from here.
 */
#include "ui/window/update_tree_widget.h"

#include "ui/update_tree.h"
#include "ui/window/download_button.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kComboColumn = 1;

// The rows were laid out for a 16-pixel line: 28 for a root, 20 for a
// program file, 24 per line of a database.
int RowHeight(const TTreeItem &item, int lineHeight)
{
    // Heights scale with the font's line height. With a 16-pixel line a root is 28, a file 20 and
    // a two-line database 48; with a 13-pixel line a root is 91/4, rounded down to 22.
    switch (item.Kind) {
    case TTreeItemKind::FilesRoot:
    case TTreeItemKind::Environment:
    case TTreeItemKind::BasesRoot:
        return lineHeight * 7 / 4;
    case TTreeItemKind::File:
        return lineHeight * 5 / 4;
    case TTreeItemKind::Base:
        break;
    }
    // Multiplied before dividing, so odd products lose only the final half pixel.
    return item.Lines * lineHeight * 3 / 2;
}

} // namespace

TUpdateTreeWidget::TUpdateTreeWidget(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setUniformRowHeights(false);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(false);
    // The text column takes all spare width; the combo column stays fixed at 150 pixels until a
    // wider box needs more.
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(kComboColumn, QHeaderView::Fixed);
    header()->resizeSection(kComboColumn, kComboWidth + 10);
    // A child of the tree, placed over its top-right corner by PlaceNewReleasesButton rather than
    // laid out.
    newReleases_ = new QPushButton(this);
    QFont bold = newReleases_->font();
    bold.setBold(true);
    newReleases_->setFont(bold);
    newReleases_->setFocusPolicy(Qt::NoFocus);
    newReleases_->hide();
    connect(newReleases_, &QPushButton::clicked, this, [this] {
        if (tree_)
            tree_->NewReleasesClick();
    });
    // Column 0 holds the check box; any change there, text and font included, lands here, so
    // UserChangedCheck compares with the item first.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
        if (column == 0)
            UserChangedCheck(row);
    });
    // A row the user opened or closed stays so when its state is shown again.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *row) { UserExpanded(row, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *row) { UserExpanded(row, false); });
}

void TUpdateTreeWidget::TreeRebuilt()
{
    applying_ = true;
    // Emptied before clear() deletes the rows, so no hash keeps a deleted row.
    widgetItems_.clear();
    treeItems_.clear();
    clear();
    if (tree_) {
        // A null tree leaves the widget empty.
        for (TTreeItem *item : tree_->TopItems())
            AddRow(*item, nullptr);
    }
    applying_ = false;
}

void TUpdateTreeWidget::AddRow(TTreeItem &item, QTreeWidgetItem *parent)
{
    // Rows are made depth first. A row's own state is applied only after all its children exist.
    auto *row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    widgetItems_.insert(&item, row);
    treeItems_.insert(row, &item);
    for (const auto &child : item.Children)
        AddRow(*child, row);
    ItemChanged(item);
}

void TUpdateTreeWidget::ItemChanged(const TTreeItem &item)
{
    QTreeWidgetItem *row = WidgetItem(item);
    if (!row)
        return;
    // Restored rather than reset, since TreeRebuilt calls this with applying_ already set.
    const bool wasApplying = applying_;
    applying_ = true;
    row->setText(0, item.Caption);
    QFont font = this->font();
    font.setBold(item.Bold);
    font.setItalic(item.Italic);
    row->setFont(0, font);
    // Rows are never editable; a disabled item's row loses ItemIsEnabled but keeps its check box.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (item.Enabled)
        flags |= Qt::ItemIsEnabled;
    row->setFlags(flags);
    row->setCheckState(0, item.Checked ? Qt::Checked : Qt::Unchecked);
    row->setHidden(!item.Visible);
    row->setExpanded(item.Expanded);
    ApplyRowHeight(item, row);
    // The non-const item comes from the reverse hash, since ApplyCombo may write into it through
    // the combo's handlers.
    ApplyCombo(*treeItems_.value(row), row);
    applying_ = wasApplying;
}

void TUpdateTreeWidget::ApplyRowHeight(const TTreeItem &item, QTreeWidgetItem *row)
{
    const int height = RowHeight(item, fontMetrics().height());
    // Only the height counts; width 0 leaves the column to the header.
    row->setSizeHint(0, QSize(0, height));
}

QComboBox *TUpdateTreeWidget::Combo(const TTreeItem &item) const
{
    QTreeWidgetItem *row = WidgetItem(item);
    return row ? qobject_cast<QComboBox *>(itemWidget(row, kComboColumn)) : nullptr;
}

void TUpdateTreeWidget::ApplyCombo(TTreeItem &item, QTreeWidgetItem *row)
{
    QComboBox *combo = Combo(item);
    // A box no longer wanted is hidden but kept for a later showing.
    if (!item.Combo.Shown) {
        if (combo)
            combo->hide();
        return;
    }
    if (!combo) {
        combo = MakeCombo(item);
        setItemWidget(row, kComboColumn, combo);
    }
    // Blocks currentIndexChanged during clear and setCurrentIndex, so a refresh is not taken for
    // the user's pick.
    const QSignalBlocker quiet(combo);
    // Entries are reloaded only when their count differs from the item's list.
    if (combo->count() != item.Combo.Entries.size()) {
        combo->clear();
        combo->addItems(item.Combo.Entries);
        FitCombo(combo);
    }
    combo->setCurrentIndex(item.Combo.ItemIndex);
    // Qt shows the placeholder only while no entry is current, as with ItemIndex -1.
    combo->setPlaceholderText(item.Combo.TextVisible ? item.Combo.Text : QString());
    combo->setEnabled(item.Enabled);
    combo->show();
}

// At least the designed width, wider where a translation needs it; the
// column takes the widest box.
void TUpdateTreeWidget::FitCombo(QComboBox *combo)
{
    int width = kComboWidth;
    for (int i = 0; i < combo->count(); ++i)
        width = std::max(width, combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 40);
    combo->setFixedWidth(width);
    if (header()->sectionSize(kComboColumn) < width + 10)
        header()->resizeSection(kComboColumn, width + 10);
}

QComboBox *TUpdateTreeWidget::MakeCombo(TTreeItem &item)
{
    auto *combo = new QComboBox;
    // FitCombo later replaces this width; the 20-pixel height stays.
    combo->setFixedSize(kComboWidth, 20);
    combo->setMaxVisibleItems(2);
    // The handlers keep this pointer, so the item must outlive its box; TreeRebuilt deletes every
    // box with its row.
    TTreeItem *target = &item;
    if (item.Kind == TTreeItemKind::BasesRoot) {
        // activated fires on every user pick, even of the current entry, and never on
        // setCurrentIndex.
        connect(combo, &QComboBox::activated, this, [this, target](int index) {
            if (applying_ || !tree_)
                return;
            target->Combo.ItemIndex = index;
            tree_->MainBaseItemComboBoxClick(*target);
        });
        return combo;
    }
    connect(combo, &QComboBox::activated, this, [this, target] {
        if (!applying_ && tree_)
            tree_->ItemComboBoxClick(*target);
    });
    // Only other rows react to a change of entry. The new index is stored in the item before the
    // logic is told.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, target](int index) {
        if (applying_ || !tree_)
            return;
        target->Combo.ItemIndex = index;
        tree_->BaseComboBoxChange(*target);
    });
    return combo;
}

void TUpdateTreeWidget::UserChangedCheck(QTreeWidgetItem *row)
{
    TTreeItem *item = treeItems_.value(row);
    if (applying_ || !item || !tree_)
        return;
    const bool checked = row->checkState(0) == Qt::Checked;
    // Filters out itemChanged signals from text or font updates that left the check as it was.
    if (checked == item->Checked)
        return;
    item->Checked = checked;
    // A root other than the bases root keeps the new state with no call to the logic.
    if (item->Kind == TTreeItemKind::BasesRoot)
        tree_->MainItemCheckBoxChange(*item);
    else if (!item->IsRoot())
        tree_->BottomItemCheckBoxChange(*item);
}

void TUpdateTreeWidget::UserExpanded(QTreeWidgetItem *row, bool expanded)
{
    // setExpanded in ItemChanged emits these signals too; applying_ keeps them from being stored
    // as the user's choice.
    if (TTreeItem *item = treeItems_.value(row); item && !applying_)
        item->Expanded = expanded;
}

void TUpdateTreeWidget::SelectItem(const TTreeItem &item)
{
    if (QTreeWidgetItem *row = WidgetItem(item))
        setCurrentItem(row);
}

int TUpdateTreeWidget::TextWidth(const QString &text, bool bold, bool italic) const
{
    QFont font = this->font();
    font.setBold(bold);
    font.setItalic(italic);
    // Measured in the row font with the given style, for the logic's own layout.
    return QFontMetrics(font).horizontalAdvance(text);
}

void TUpdateTreeWidget::ShowNewReleasesButton(bool show, const QString &caption)
{
    newReleases_->setText(caption);
    newReleases_->setVisible(show);
    PlaceNewReleasesButton();
}

void TUpdateTreeWidget::PlaceNewReleasesButton()
{
    // 140 wide, 20 pixels from the right edge and 2 from the top. In a 500-pixel widget x is 340.
    newReleases_->setGeometry(width() - 160, 2, 140, fontMetrics().height() + 8);
    // Raised so the viewport never covers it.
    newReleases_->raise();
}

void TUpdateTreeWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    // Re-placed on every resize, since its position is counted from the widget's width.
    PlaceNewReleasesButton();
}

void TUpdateTreeWidget::SetDownloadButton(TDownloadButton *button)
{
    button_ = button;
    connect(button, &QPushButton::clicked, this, [this] {
        if (tree_)
            tree_->butPobierajClick();
    });
}

void TUpdateTreeWidget::SetButtonCaption(const QString &caption)
{
    if (button_)
        button_->setText(caption);
}

void TUpdateTreeWidget::SetButtonVisible(bool visible)
{
    if (button_)
        button_->setVisible(visible);
}

bool TUpdateTreeWidget::IsButtonVisible() const
{
    // isHidden reads the button's own flag, so this stays true while the window around it is
    // hidden.
    return button_ && !button_->isHidden();
}

void TUpdateTreeWidget::SetButtonEnabled(bool enabled)
{
    if (button_)
        button_->setEnabled(enabled);
}

void TUpdateTreeWidget::StartButtonGlow()
{
    if (button_)
        button_->StartGlow();
}
