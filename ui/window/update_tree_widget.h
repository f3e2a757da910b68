#pragma once

#include "ui/update_tree_view.h"

#include <QHash>
#include <QPointer>
#include <QTreeWidget>

class QComboBox;
class QPushButton;
class TDownloadButton;
class TUpdateTree;

// The update tree of the main window and, through it, the download button:
// rows with check boxes, a choice box beside each database that has an
// installed copy, row heights from the tree's font. It shows the rows of
// the tree logic and hands the user's changes to it.
class TUpdateTreeWidget : public QTreeWidget, public IUpdateTreeView {
public:
    static constexpr int kComboWidth = 140;

    explicit TUpdateTreeWidget(QWidget *parent = nullptr);

    // Both outlive the widget's use; the button may be left out.
    void SetTree(TUpdateTree *tree) { tree_ = tree; }
    // Its clicks go to the tree logic.
    void SetDownloadButton(TDownloadButton *button);

    void TreeRebuilt() override;
    void ItemChanged(const TTreeItem &item) override;
    void SelectItem(const TTreeItem &item) override;
    int TextWidth(const QString &text, bool bold, bool italic) const override;
    void ShowNewReleasesButton(bool show, const QString &caption) override;
    void SetButtonCaption(const QString &caption) override;
    void SetButtonVisible(bool visible) override;
    bool IsButtonVisible() const override;
    void SetButtonEnabled(bool enabled) override;
    void StartButtonGlow() override;
    // Qt centres the picture and the caption of a button itself.
    void CenterButtonContent() override {}

    QTreeWidgetItem *WidgetItem(const TTreeItem &item) const { return widgetItems_.value(&item); }
    QComboBox *Combo(const TTreeItem &item) const;
    QPushButton *NewReleasesButton() const { return newReleases_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void AddRow(TTreeItem &item, QTreeWidgetItem *parent);
    void ApplyCombo(TTreeItem &item, QTreeWidgetItem *row);
    QComboBox *MakeCombo(TTreeItem &item);
    void FitCombo(QComboBox *combo);
    void ApplyRowHeight(const TTreeItem &item, QTreeWidgetItem *row);
    void UserChangedCheck(QTreeWidgetItem *row);
    void UserExpanded(QTreeWidgetItem *row, bool expanded);
    void PlaceNewReleasesButton();

    TUpdateTree *tree_ = nullptr;
    QPointer<TDownloadButton> button_;
    QPushButton *newReleases_;
    QHash<const TTreeItem *, QTreeWidgetItem *> widgetItems_;
    QHash<QTreeWidgetItem *, TTreeItem *> treeItems_;
    // Set while rows take the logic's state, so nothing goes back to it.
    bool applying_ = false;
};
