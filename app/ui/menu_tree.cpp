/*
 * Holds three tree controls, one per mode index 0 to 2, stacked over this widget, with only the
 * current mode's tree shown. Choosing an item in the shown tree refills the grid with that mode's
 * parameters whose IsInBranch accepts the item. While m_refilling is nonzero, OnSelChanged ignores
 * selection changes, so inserts, deletions and selections made by code refill nothing. The guard
 * starts at 1 and only SetMode clears it, so refills from the selection begin after the first
 * SetMode. Queries by item handle ask whichever tree holds the item.
 */
#include "app/ui/menu_tree.h"

#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/tree_control.h"

CMenuTree::CMenuTree(QWidget* parent, CMainFrame& frame, CGridFrame& grid, CContractConfig& config)
    : QWidget(parent), m_frame(frame), m_grid(grid), m_config(config) {
    setObjectName(QStringLiteral("MenuTree"));
}

void CMenuTree::Create() {
    // Tree i serves mode index i; the lambda captures i so OnSelChanged knows which tree fired.
    for (int i = 0; i < 3; ++i) {
        auto* tree = new kw::TreeControl(this);
        tree->setObjectName(QStringLiteral("Tree%1").arg(kFirstTreeId + i));
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(true);
        tree->setDragEnabled(false);
        tree->setFocusPolicy(Qt::NoFocus);  // the keys are the main frame's
        // Each tree takes the widget's current size and starts hidden; SetMode shows the tree of
        // its mode.
        tree->setGeometry(0, 0, width(), height());
        tree->hide();
        tree->SetSelectionChanged([this, i](HTREEITEM now, HTREEITEM) { OnSelChanged(i, now); });
        m_trees[static_cast<size_t>(i)] = tree;
    }
    // Keeps selection callbacks muted while the trees are filled; only SetMode clears this.
    m_refilling = 1;
    kw::Log(DBG_MENU_TREE, "Trees created");
}

kw::TreeControl* CMenuTree::TreeOf(int mode) const {
    // A mode outside 0..2 gives null, and every caller in this file returns early on it.
    return mode >= 0 && mode < 3 ? m_trees[static_cast<size_t>(mode)] : nullptr;
}

kw::TreeControl* CMenuTree::Current() const { return TreeOf(CurrentModeIndex()); }

HTREEITEM CMenuTree::InsertItem(int mode, const std::string& caption, HTREEITEM parent) {
    kw::TreeControl* tree = TreeOf(mode);
    if (!tree) return nullptr;
    // The old value is restored rather than cleared, so an insert made during a larger guarded
    // fill leaves that fill guarded.
    const int guard = m_refilling;
    m_refilling = 1;
    // A null parent and TVI_ROOT both insert at the top level.
    HTREEITEM item = tree->InsertItem(caption, !parent || parent == TVI_ROOT ? kw::kTreeRoot : parent);
    m_refilling = guard;
    return item;
}

void CMenuTree::DeleteAllItems() {
    m_frame.OnParameterListsChanged();
    const int guard = m_refilling;
    // Deleting selected items can change the selection; the guard keeps that from refilling the
    // grid.
    m_refilling = 1;
    for (kw::TreeControl* tree : m_trees) tree->DeleteAllItems();
    m_refilling = guard;
}

void CMenuTree::SetMode(int mode) {
    kw::TreeControl* tree = TreeOf(mode);
    // An invalid mode changes nothing, not even the guard.
    if (!tree) return;
    m_refilling = 1;
    kw::Log(DBG_MENU_TREE, "Tree mode changed");
    for (kw::TreeControl* t : m_trees) t->hide();
    tree->show();
    HTREEITEM item = tree->GetSelectedItem();
    // With no selection the root is selected under the guard, so the fill below is the only
    // refill; an empty tree leaves item null and the grid empty.
    if (!item && (item = tree->GetRootItem()) != nullptr) tree->SelectItem(item);
    m_grid.LayoutForMode(mode);
    FillGridFromBranch(item, mode);
    // Set to 0 whatever it was before; from here on, selection changes refill the grid.
    m_refilling = 0;
}

void CMenuTree::OnSelChanged(int treeIndex, HTREEITEM item) {
    // Changes from hidden trees, and changes made under the guard, are ignored.
    if (m_refilling || CurrentModeIndex() != treeIndex) return;
    static const char* const kLines[3] = {"Edit tree changed", "Display tree changed", "Alarm tree changed"};
    kw::Log(DBG_MENU_TREE, kLines[treeIndex]);
    FillGridFromBranch(item, treeIndex);
}

void CMenuTree::FillGridFromBranch(HTREEITEM item, int mode) {
    kw::Log(DBG_MENU_TREE, "Tree branch changed - refilling grid");
    m_grid.ClearRows();
    // Rows are numbered from 1. Example: a branch holding 3 of a mode's 10 records reserves 3 rows
    // and adds them as rows 1, 2 and 3 in list order.
    int row = 1;
    // Only modes below kParameterModes have parameter lists; any other mode leaves the grid empty.
    if (mode >= 0 && mode < kParameterModes) {
        // The grid grows once to the branch's size rather than row by row.
        unsigned rows = 0;
        for (const CParameter& record : m_config.m_parameters[mode])
            if (item && record.IsInBranch(item)) ++rows;
        m_grid.ReserveRows(rows);
        for (CParameter& record : m_config.m_parameters[mode]) {
            // A null item (empty tree) is no branch of any record.
            if (!item || !record.IsInBranch(item)) continue;
            // In Display and Alarm mode, m_noValue[VE_CURRENT] is set on each shown record before
            // its row is built.
            if (mode == UI_DISPLAY || mode == UI_ALARM) record.m_noValue[VE_CURRENT] = 1;
            m_grid.AddParameterRow(&record, row++, mode);
        }
    }
    // Filling ends, and canvas values are requested, even when no row was added.
    m_grid.SetFilling(false);
    // After a refill the canvas polls its own parameters again.
    m_frame.RequestCanvasValues();
}

void CMenuTree::RefreshBranch() {
    kw::TreeControl* tree = Current();
    if (!tree) return;
    HTREEITEM item = tree->GetSelectedItem();
    // Without a selection the root is selected under the guard, so the grid is filled once below;
    // an empty tree leaves the grid as it is.
    if (!item) {
        if ((item = tree->GetRootItem()) == nullptr) return;
        const int guard = m_refilling;
        m_refilling = 1;
        tree->SelectItem(item);
        m_refilling = guard;
    }
    FillGridFromBranch(item, CurrentModeIndex());
}

void CMenuTree::Select(HTREEITEM item) {
    kw::TreeControl* tree = Current();
    // Selecting the selection again refills nothing, as the tree control did.
    if (!tree || !item || tree->GetSelectedItem() == item) return;
    // Any refill comes from OnSelChanged through the selection callback, so none happens while the
    // guard is set.
    tree->SelectItem(item);
}

void CMenuTree::Step(int count) {
    kw::TreeControl* tree = Current();
    if (!tree || !tree->GetSelectedItem()) return;
    HTREEITEM item = tree->GetSelectedItem();
    // count moves one step toward zero each pass. Example: Step(3) with two visible items below
    // the selection stops after two, on the last one.
    for (; count != 0; count += count > 0 ? -1 : 1) {
        HTREEITEM next = count > 0 ? tree->GetNextVisibleItem(item) : tree->GetPrevVisibleItem(item);
        if (!next) break;
        item = next;
    }
    // If no step was possible, item is still the selection and Select does nothing.
    Select(item);
}

void CMenuTree::NavigateTop() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate top");
    if (kw::TreeControl* tree = Current()) Select(tree->GetRootItem());
}

void CMenuTree::NavigateBottom() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate bottom");
    kw::TreeControl* tree = Current();
    if (!tree) return;
    HTREEITEM item = tree->GetRootItem();
    while (HTREEITEM below = tree->GetNextVisibleItem(item)) item = below;
    Select(item);
}

void CMenuTree::NavigateUp() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate up");
    Step(-1);
}

void CMenuTree::NavigateDown() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate down");
    Step(1);
}

void CMenuTree::NavigatePageUp() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate page up");
    // A visible count of 0 still steps one item.
    if (kw::TreeControl* tree = Current()) Step(-std::max(1, tree->GetVisibleCount()));
}

void CMenuTree::NavigatePageDown() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate page down");
    if (kw::TreeControl* tree = Current()) Step(std::max(1, tree->GetVisibleCount()));
}

void CMenuTree::NavigateExpand() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate expand");
    if (kw::TreeControl* tree = Current()) tree->Expand(tree->GetSelectedItem(), kw::TreeExpand::Expand);
}

void CMenuTree::NavigateContract() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate contract");
    if (kw::TreeControl* tree = Current()) tree->Expand(tree->GetSelectedItem(), kw::TreeExpand::Collapse);
}

HTREEITEM CMenuTree::GetSelectedItem(int mode) const {
    kw::TreeControl* tree = TreeOf(mode);
    return tree ? tree->GetSelectedItem() : nullptr;
}

HTREEITEM CMenuTree::GetRootItem(int mode) const {
    kw::TreeControl* tree = TreeOf(mode);
    return tree ? tree->GetRootItem() : nullptr;
}

// Items belong to one of the three trees; ask the one that holds it.
HTREEITEM CMenuTree::GetChildItem(HTREEITEM item) const {
    for (kw::TreeControl* tree : m_trees)
        if (tree->IsItem(item)) return tree->GetChildItem(item);
    // An item that none of the trees holds gives null.
    return nullptr;
}

HTREEITEM CMenuTree::GetNextSiblingItem(HTREEITEM item) const {
    for (kw::TreeControl* tree : m_trees)
        if (tree->IsItem(item)) return tree->GetNextSiblingItem(item);
    return nullptr;
}

HTREEITEM CMenuTree::GetParentItem(HTREEITEM item) const {
    for (kw::TreeControl* tree : m_trees)
        if (tree->IsItem(item)) return tree->GetParentItem(item);
    return nullptr;
}

std::string CMenuTree::GetItemText(HTREEITEM item) const {
    for (kw::TreeControl* tree : m_trees)
        if (tree->IsItem(item)) return tree->GetItemText(item);
    return {};
}

bool CMenuTree::SelectItem(int mode, HTREEITEM item) {
    kw::TreeControl* tree = TreeOf(mode);
    // Passes straight to the tree, without Select's same-item check and without setting the guard;
    // false for a mode outside 0..2.
    return tree && tree->SelectItem(item);
}

bool CMenuTree::IsExpanded(HTREEITEM item) const {
    for (kw::TreeControl* tree : m_trees)
        if (tree->IsItem(item)) return tree->IsExpanded(item);
    return false;
}
