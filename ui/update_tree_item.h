#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The choice box of a tree row: what to do with the installed copy of a
// database, or, on the databases root, the same for all of them at once.
struct TItemCombo {
    bool Shown = false;
    QStringList Entries;
    std::vector<int> EntryTags;
    int ItemIndex = -1;    // -1: nothing selected
    int Tag = 0;           // 1 on the boxes of database rows
    // The hint over the all-databases box while no choice stands for all.
    QString Text;
    bool TextVisible = false;
    // Handlers are attached only after the first selection, so that filling
    // the box changes no database.
    bool HandlersAttached = false;

    int SelectedTag() const { return ItemIndex >= 0 && ItemIndex < int(EntryTags.size()) ? EntryTags[ItemIndex] : -1; }
};

enum class TTreeItemKind { FilesRoot, File, Environment, BasesRoot, Base };

// One row of the update tree as the logic keeps it; the window's tree shows
// it. Heights are in lines of the tree's font, not in pixels.
struct TTreeItem {
    explicit TTreeItem(TTreeItemKind kind, TTreeItem *parent = nullptr) : Kind(kind), Parent(parent) {}

    TTreeItem *AddChild(TTreeItemKind kind)
    {
        Children.push_back(std::make_unique<TTreeItem>(kind, this));
        return Children.back().get();
    }
    bool IsRoot() const { return !Parent; }

    TTreeItemKind Kind;
    TTreeItem *Parent;
    QString Caption;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    bool Expanded = false;
    bool Bold = false;
    bool Italic = false;
    int Lines = 1;
    int32_t Tag = 0;       // a database row: the database's ID
    QString TagString;     // "acctual" on a database that is current already
    TItemCombo Combo;
    std::vector<std::unique_ptr<TTreeItem>> Children;
};
