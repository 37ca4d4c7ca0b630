// kw::TreeControl: the tree control of the menu tree, over QTreeWidget, with
// the handle-based calls the program makes. A handle is an opaque pointer
// (the model keeps it as HTREEITEM = void*), stable for the item's life;
// DeleteAllItems ends every handle. Calls with a handle the tree does not
// hold (stale, foreign, null where an item is needed) do nothing and answer
// null, empty or false.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace kw {

using TreeItemHandle = void*;

// The parent that means "top level", the platform's value, so the model's
// root marker lands at the top level too. A null parent does the same.
inline TreeItemHandle const kTreeRoot = reinterpret_cast<TreeItemHandle>(static_cast<std::intptr_t>(-0x10000));

enum class TreeExpand { Collapse, Expand, Toggle };

class TreeControl : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeControl(QWidget* parent = nullptr);
    ~TreeControl() override;

    // Appends an item as the last child of `parent`; null when the parent is unknown.
    TreeItemHandle InsertItem(const std::string& caption, TreeItemHandle parent = kTreeRoot);
    void DeleteAllItems();
    int GetCount() const { return static_cast<int>(live_.size()); }
    bool IsItem(TreeItemHandle item) const;

    // The first top-level item (null when empty).
    TreeItemHandle GetRootItem() const;
    TreeItemHandle GetParentItem(TreeItemHandle item) const;      // null for a top-level item
    TreeItemHandle GetChildItem(TreeItemHandle item) const;       // first child
    TreeItemHandle GetNextSiblingItem(TreeItemHandle item) const;
    TreeItemHandle GetPrevSiblingItem(TreeItemHandle item) const;
    // Stepping through the items a person can see (children of collapsed items are skipped).
    TreeItemHandle GetNextVisibleItem(TreeItemHandle item) const;
    TreeItemHandle GetPrevVisibleItem(TreeItemHandle item) const;
    // Items that fit whole in the window.
    int GetVisibleCount() const;

    // Caption bytes as inserted.
    std::string GetItemText(TreeItemHandle item) const;
    bool SetItemData(TreeItemHandle item, std::uintptr_t data);
    std::uintptr_t GetItemData(TreeItemHandle item) const;

    TreeItemHandle GetSelectedItem() const;
    // Selects the item (null clears the selection) and makes it visible;
    // raises the selection-changed callback when the selection changes.
    bool SelectItem(TreeItemHandle item);
    bool Expand(TreeItemHandle item, TreeExpand how = TreeExpand::Expand);
    bool IsExpanded(TreeItemHandle item) const;

    // Called on every change of the selected item, by the operator or by
    // SelectItem: (new item, old item), either may be null.
    using SelectionChanged = std::function<void(TreeItemHandle now, TreeItemHandle before)>;
    void SetSelectionChanged(SelectionChanged callback) { onChanged_ = std::move(callback); }

private:
    QTreeWidgetItem* Item(TreeItemHandle item) const;
    static TreeItemHandle Handle(QTreeWidgetItem* item) { return item; }

    std::unordered_set<TreeItemHandle> live_;
    SelectionChanged onChanged_;
    bool clearing_ = false;
};

} // namespace kw
