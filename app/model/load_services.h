// What the contract load asks of the rest of the program. The model has no windows:
// the link, the canvas and its bar, the menu tree, the wait dialog, the alarm
// printer port and the parameter-file list are reached through this one interface,
// which the program installs once its windows exist. Every hook is abstract: an
// implementation says what each one does, and a load without hooks is refused.
#pragma once

#include "app/model/contract_parser.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The menu tree window's side of the load.
class ContractTreeWindow : public ContractMenuTree {
public:
    // Shows the tree of `mode` and refills the grid from its selected branch.
    virtual void SetMode(int mode) = 0;
    // Empties the three trees before a load.
    virtual void DeleteAllItems() = 0;
    // Refills the grid from the selected branch of the current mode.
    virtual void RefreshBranch() = 0;
};

// Three trees held in memory: items are numbered handles with their caption and
// parent. Stands in until the menu-tree window exists, and in tools and tests.
class CHeadlessMenuTree : public ContractTreeWindow {
public:
    struct Item {
        int mode = 0;
        std::string caption;
        HTREEITEM parent = nullptr;
    };

    HTREEITEM InsertItem(int mode, const std::string& caption, HTREEITEM parent) override;
    void SetMode(int mode) override { m_mode = mode; }
    void DeleteAllItems() override { m_items.clear(); }
    void RefreshBranch() override {}

    int Mode() const { return m_mode; }
    // The item behind a handle, or null.
    const Item* Find(HTREEITEM item) const;
    int Count() const { return static_cast<int>(m_items.size()); }

private:
    int m_mode = LIST_DISPLAY;
    std::vector<Item> m_items;   // handle k + 1 is entry k
};

// The answer of the parameter-file list (the list dialog of the contract folder).
struct ParameterFileChoice {
    int index = -1;   // into the offered names; -1: the "no file" entry (text 238)
};

class ContractLoadHooks {
public:
    virtual ~ContractLoadHooks() = default;

    // Link: empties the poll list.
    virtual void ClearPollList() = 0;
    // Canvas: cleared, named "None", neither existing nor saved.
    virtual void ClearCanvas() = 0;
    // Canvas bar: new contract identity and the canvases of the contract folder.
    virtual void InvalidateCanvasBarInfo() = 0;
    virtual void RefreshCanvasList() = 0;
    // Opens the first canvas of the canvas bar's list, when there is one.
    virtual void OpenFirstCanvas() = 0;
    // The modeless wait dialog shown while the file is read. Destroying it when
    // none is shown does nothing.
    virtual void ShowWaitDialog() = 0;
    virtual void DestroyWaitDialog() = 0;
    // The menu-tree window; null: the loader uses a headless tree of its own.
    virtual ContractTreeWindow* MenuTree() = 0;
    // The program's current mode (0 Edit, 1 Display, 2 Alarm).
    virtual int CurrentMode() = 0;
    // Opens the alarm printer port named in the settings; false when it cannot.
    virtual bool OpenAlarmPrintPort() = 0;
    // The parameter-file list: `names` are the .par files of the folder without
    // their extension. Nothing: the operator cancelled.
    virtual std::optional<ParameterFileChoice> ChooseParameterFile(
        const std::filesystem::path& folder, const std::vector<std::string>& names) = 0;
};
