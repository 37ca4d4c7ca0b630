// CMenuTree: the pane with the contract's menu branches, one tree per mode. The
// tree of the current mode is shown; selecting a branch refills the grid with the
// parameters of that mode in that branch, in contract order.
#pragma once

#include "app/model/load_services.h"

#include <QWidget>

#include <array>
#include <string>

namespace kw { class TreeControl; }
class CGridFrame;
class CContractConfig;
class CMainFrame;

class CMenuTree : public QWidget, public ContractTreeWindow {
    Q_OBJECT
public:
    static constexpr int kFirstTreeId = 2000;

    // A contract load empties the trees before it replaces the parameter lists:
    // `frame` lets go of the old records then.
    CMenuTree(QWidget* parent, CMainFrame& frame, CGridFrame& grid, CContractConfig& config);

    // Creates the three trees over the client area (hidden), guard set.
    void Create();

    // ContractTreeWindow.
    HTREEITEM InsertItem(int mode, const std::string& caption, HTREEITEM parent) override;
    void SetMode(int mode) override;
    void DeleteAllItems() override;
    void RefreshBranch() override;

    void OnSelChanged(int treeIndex, HTREEITEM item);
    void FillGridFromBranch(HTREEITEM item, int mode);

    void NavigateTop();
    void NavigateBottom();
    void NavigateUp();
    void NavigateDown();
    void NavigatePageUp();
    void NavigatePageDown();
    void NavigateExpand();
    void NavigateContract();

    // Items of a mode's tree.
    HTREEITEM GetSelectedItem(int mode) const;
    HTREEITEM GetRootItem(int mode) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    std::string GetItemText(HTREEITEM item) const;
    bool SelectItem(int mode, HTREEITEM item);
    bool IsExpanded(HTREEITEM item) const;
    kw::TreeControl* TreeOf(int mode) const;

    int m_refilling = 1;

private:
    kw::TreeControl* Current() const;
    void Select(HTREEITEM item);
    // Steps `count` visible items from the selection (negative: upwards), stopping at the ends.
    void Step(int count);

    CMainFrame& m_frame;
    CGridFrame& m_grid;
    CContractConfig& m_config;
    std::array<kw::TreeControl*, 3> m_trees{};
};
