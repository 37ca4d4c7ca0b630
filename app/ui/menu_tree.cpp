#include "app/ui/menu_tree.h"

#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/ui/grid_frame.h"
#include "app/ui/ui_mode.h"
#include "platform/gui/codec.h"

#include <QHeaderView>
#include <QTreeWidget>

CMenuTree::CMenuTree(QWidget* parent, CGridFrame& grid, CContractConfig& config)
    : QWidget(parent), m_grid(grid), m_config(config) {
    setObjectName(QStringLiteral("MenuTree"));
}

void CMenuTree::Create() {
    for (int i = 0; i < 3; ++i) {
        auto* tree = new QTreeWidget(this);
        tree->setObjectName(QStringLiteral("Tree%1").arg(kFirstTreeId + i));
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(true);
        tree->setDragEnabled(false);
        tree->setFocusPolicy(Qt::NoFocus);  // the keys are the main frame's
        tree->setGeometry(0, 0, width(), height());
        tree->hide();
        QObject::connect(tree, &QTreeWidget::currentItemChanged, this,
                         [this, i](QTreeWidgetItem* now, QTreeWidgetItem*) { OnSelChanged(i, Handle(now)); });
        m_trees[static_cast<size_t>(i)] = tree;
    }
    m_refilling = 1;
    kw::Log(DBG_MENU_TREE, "Trees created");
}

QTreeWidget* CMenuTree::TreeOf(int mode) const {
    return mode >= 0 && mode < 3 ? m_trees[static_cast<size_t>(mode)] : nullptr;
}

QTreeWidget* CMenuTree::Current() const { return TreeOf(g_uiMode); }

HTREEITEM CMenuTree::InsertItem(int mode, const std::string& caption, HTREEITEM parent) {
    QTreeWidget* tree = TreeOf(mode);
    if (!tree) return nullptr;
    const int guard = m_refilling;
    m_refilling = 1;
    QTreeWidgetItem* item = nullptr;
    if (!parent || parent == TVI_ROOT) item = new QTreeWidgetItem(tree);
    else item = new QTreeWidgetItem(Item(parent));
    item->setText(0, kw::ToQString(caption));
    m_refilling = guard;
    return Handle(item);
}

void CMenuTree::DeleteAllItems() {
    const int guard = m_refilling;
    m_refilling = 1;
    for (QTreeWidget* tree : m_trees) tree->clear();
    m_refilling = guard;
}

void CMenuTree::SetMode(int mode) {
    QTreeWidget* tree = TreeOf(mode);
    if (!tree) return;
    m_refilling = 1;
    kw::Log(DBG_MENU_TREE, "Tree mode changed");
    for (QTreeWidget* t : m_trees) t->hide();
    tree->show();
    QTreeWidgetItem* item = tree->currentItem();
    if (!item && tree->topLevelItemCount() > 0) {
        item = tree->topLevelItem(0);
        tree->setCurrentItem(item);
    }
    m_grid.LayoutForMode(mode);
    FillGridFromBranch(Handle(item), mode);
    m_refilling = 0;
}

void CMenuTree::OnSelChanged(int treeIndex, HTREEITEM item) {
    if (m_refilling || g_uiMode != treeIndex) return;
    static const char* const kLines[3] = {"Edit tree changed", "Display tree changed", "Alarm tree changed"};
    kw::Log(DBG_MENU_TREE, kLines[treeIndex]);
    FillGridFromBranch(item, treeIndex);
}

void CMenuTree::FillGridFromBranch(HTREEITEM item, int mode) {
    kw::Log(DBG_MENU_TREE, "Tree branch changed - refilling grid");
    m_grid.ClearRows();
    int row = 1;
    if (mode >= 0 && mode < kParameterModes) {
        for (CParameter& record : m_config.m_parameters[mode]) {
            // A null item (empty tree) is no branch of any record.
            if (!item || !record.IsInBranch(item)) continue;
            if (mode == UI_DISPLAY || mode == UI_ALARM) record.m_noValue[VE_CURRENT] = 1;
            m_grid.AddParameterRow(&record, row++, mode);
        }
    }
    m_grid.SetFilling(false);
    if (requestCanvasValues) requestCanvasValues();
}

void CMenuTree::RefreshBranch() {
    QTreeWidget* tree = Current();
    if (!tree) return;
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) {
        if (tree->topLevelItemCount() == 0) return;
        item = tree->topLevelItem(0);
        const int guard = m_refilling;
        m_refilling = 1;
        tree->setCurrentItem(item);
        m_refilling = guard;
    }
    FillGridFromBranch(Handle(item), g_uiMode);
}

void CMenuTree::Select(QTreeWidgetItem* item) {
    QTreeWidget* tree = Current();
    if (!tree || !item) return;
    if (tree->currentItem() == item) {
        // Selecting the selection again refills nothing, as the tree control did.
        return;
    }
    tree->setCurrentItem(item);
}

int CMenuTree::ItemsPerPage() const {
    QTreeWidget* tree = Current();
    if (!tree || tree->topLevelItemCount() == 0) return 1;
    const int h = tree->visualItemRect(tree->topLevelItem(0)).height();
    return std::max(1, tree->viewport()->height() / std::max(1, h));
}

void CMenuTree::NavigateTop() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate top");
    QTreeWidget* tree = Current();
    if (!tree || tree->topLevelItemCount() == 0) return;
    QTreeWidgetItem* item = tree->topLevelItem(0);
    while (QTreeWidgetItem* above = tree->itemAbove(item)) item = above;
    Select(item);
}

void CMenuTree::NavigateBottom() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate bottom");
    QTreeWidget* tree = Current();
    if (!tree || tree->topLevelItemCount() == 0) return;
    QTreeWidgetItem* item = tree->topLevelItem(0);
    while (QTreeWidgetItem* below = tree->itemBelow(item)) item = below;
    Select(item);
}

void CMenuTree::NavigateUp() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate up");
    QTreeWidget* tree = Current();
    if (!tree || !tree->currentItem()) return;
    QTreeWidgetItem* above = tree->itemAbove(tree->currentItem());
    Select(above ? above : tree->currentItem());
}

void CMenuTree::NavigateDown() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate down");
    QTreeWidget* tree = Current();
    if (!tree || !tree->currentItem()) return;
    QTreeWidgetItem* below = tree->itemBelow(tree->currentItem());
    Select(below ? below : tree->currentItem());
}

void CMenuTree::NavigatePageUp() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate page up");
    QTreeWidget* tree = Current();
    if (!tree || !tree->currentItem()) return;
    QTreeWidgetItem* item = tree->currentItem();
    for (int n = ItemsPerPage(); n > 0; --n) {
        QTreeWidgetItem* above = tree->itemAbove(item);
        if (!above) break;
        item = above;
    }
    Select(item);
}

void CMenuTree::NavigatePageDown() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate page down");
    QTreeWidget* tree = Current();
    if (!tree || !tree->currentItem()) return;
    QTreeWidgetItem* item = tree->currentItem();
    for (int n = ItemsPerPage(); n > 0; --n) {
        QTreeWidgetItem* below = tree->itemBelow(item);
        if (!below) break;
        item = below;
    }
    Select(item);
}

void CMenuTree::NavigateExpand() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate expand");
    if (QTreeWidget* tree = Current(); tree && tree->currentItem()) tree->currentItem()->setExpanded(true);
}

void CMenuTree::NavigateContract() {
    kw::Log(DBG_MENU_TREE, "Tree Navigate contract");
    if (QTreeWidget* tree = Current(); tree && tree->currentItem()) tree->currentItem()->setExpanded(false);
}

HTREEITEM CMenuTree::GetSelectedItem(int mode) const {
    QTreeWidget* tree = TreeOf(mode);
    return tree ? Handle(tree->currentItem()) : nullptr;
}

HTREEITEM CMenuTree::GetRootItem(int mode) const {
    QTreeWidget* tree = TreeOf(mode);
    return tree && tree->topLevelItemCount() > 0 ? Handle(tree->topLevelItem(0)) : nullptr;
}

HTREEITEM CMenuTree::GetChildItem(HTREEITEM item) const {
    return item && Item(item)->childCount() > 0 ? Handle(Item(item)->child(0)) : nullptr;
}

HTREEITEM CMenuTree::GetNextSiblingItem(HTREEITEM item) const {
    if (!item) return nullptr;
    QTreeWidgetItem* it = Item(item);
    if (QTreeWidgetItem* parent = it->parent()) {
        const int i = parent->indexOfChild(it);
        return i + 1 < parent->childCount() ? Handle(parent->child(i + 1)) : nullptr;
    }
    QTreeWidget* tree = it->treeWidget();
    const int i = tree->indexOfTopLevelItem(it);
    return i + 1 < tree->topLevelItemCount() ? Handle(tree->topLevelItem(i + 1)) : nullptr;
}

HTREEITEM CMenuTree::GetParentItem(HTREEITEM item) const {
    return item ? Handle(Item(item)->parent()) : nullptr;
}

std::string CMenuTree::GetItemText(HTREEITEM item) const {
    return item ? kw::FromQString(Item(item)->text(0)) : std::string();
}

bool CMenuTree::SelectItem(int mode, HTREEITEM item) {
    QTreeWidget* tree = TreeOf(mode);
    if (!tree || !item) return false;
    tree->setCurrentItem(Item(item));
    return true;
}

bool CMenuTree::IsExpanded(HTREEITEM item) const { return item && Item(item)->isExpanded(); }
