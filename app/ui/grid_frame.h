// CGridFrame: the pane between the menu tree and the canvas. Holds the parameter
// grid and the records its rows show; fills rows for a menu branch, refreshes
// polled values and alarm states, switches between the plain, expanded, factory
// and password tables and moves the grid's cursor for the frame's keys.
#pragma once

#include "app/ui/commands.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/messages.h"
#include "platform/gui/gdi_types.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class CComms;
class CContractConfig;
class CMainFrame;
class CParameter;
class CParameterGrid;

// What the graphic edit dialog did: the records it edited, and whether it was cancelled.
struct GraphicEditResult {
    std::vector<CParameter*> edited;
    bool cancelled = true;
};

class CGridFrame : public QWidget, public CommandTarget, public kw::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kGridId = 0x9000;
    static constexpr int kDataRows = 35;

    // The frame lends the normal rectangle, the canvas, the File/New item and the tree path.
    CGridFrame(QWidget* parent, CMainFrame& frame, CComms& comms, CContractConfig& config);
    ~CGridFrame() override;

    // Creates the grid over the client area (call once the frame has its size).
    void Create();
    CParameterGrid& Grid() { return *m_grid; }
    kw::HWND Handle() const { return m_hWnd; }

    void LayoutForMode(int mode);
    void ClearRows();
    // Before the rows of a refill are added: room for `rows` of them at once.
    void ReserveRows(unsigned rows);
    void AddParameterRow(CParameter* record, int row, int mode);
    void SetFilling(bool on);
    void EnsureRow(const std::string& text, int row, int col);
    void RefreshParameter(CParameter* record);
    void UpdateAlarmRow(std::uint32_t number, std::uint8_t state);
    int FindRow(const CParameter* record) const;
    // The records the rows show are about to go (a contract load replaces the
    // lists): the rows keep their texts until the next refill but lead to no record.
    void ForgetRecords();
    bool IsExpanded() const { return m_table == 0 || m_table == 1; }
    // -1 plain (or Alarm), 0 preset and limits, 1 factory values; changed only
    // through CMainFrame::SetTableKind, which shows it everywhere at once.
    int TableKind() const { return m_table; }

    void OnExpandTable();
    void OnExpandFactory();
    void OnExpandContract();
    void OnPasswordParameter();

    void CursorHome();
    void CursorEnd();
    void CursorUp();
    void CursorDown();
    void CursorPageUp();
    void CursorPageDown();
    void CursorLeft();
    void CursorRight();
    void OnGridEnter();
    void OnGridSpace();

    bool OnCommand(unsigned id) override;
    kw::LRESULT HandleMessage(kw::Message& message) override;

    // The drag of a press and the click that follows it.
    bool BeginDrag(int row, int col, bool press, bool release);
    void OnGridCellClick(kw::LPARAM lParam);
    // The grid's mouse notifications to the edit commands.
    void OnGridLButton(int row, int col);
    void OnGridRButton(int row, int col);
    // The edit permission of one cell: connection, task right, level (messages shown).
    bool CheckEditAllowed(int column, CParameter* record);
    // Right click on a preset or limit cell of the preset-and-limits table.
    void OnChangeToFactory(int row, int col);

    // The edit commands (grid_frame_edit.cpp).
    bool OnEditCommand(unsigned id);
    bool ConfirmWarning(CParameter* record, int row, int column, int mark, bool restyle);
    void EditParameter(int row, int column, int mark, CParameter* record);
    void OnEditClick(int row, int col);
    void OnEditContextMenu(int row, int col);
    void OnSelectAll();
    void OnUnselectAll();
    void OnCopy();
    void OnCut();
    void OnPaste();
    void OnPreset();
    void OnEmbeddedRetrieve();
    void OnEmbeddedSave();
    void OnEditGraphic();

    int m_visibleRows = 0;
    unsigned m_lastFilledRow = 0;
    unsigned m_rows = 0;
    std::vector<CParameter*> m_rowRecords;

public:
    // The level the operator needs to change the record: its own, and never below
    // what the controller last reported for it, since a parameter-set file may have
    // lowered the record's.
    static int32_t NeededLevel(const CParameter& record);
    // Why the level and task tables refuse the operator a change of mark j of the
    // record, or nullptr when they allow it (no messages). Mark 4 (the access level)
    // needs no task of its own here.
    const char* MarkRefusal(const CParameter& record, int j) const;
    bool MayChangeMark(const CParameter& record, int j) const { return MarkRefusal(record, j) == nullptr; }
    // A single edit of the record's access level takes the rights of a value edit (mark 0).
    const char* LevelEditRefusal(const CParameter& record) const { return MarkRefusal(record, 0); }

private:
    friend class CMainFrame;  // SetTableKind: the table kind and the pane's rectangle

    int ModeColumn() const { return CurrentModeIndex() == UI_EDIT ? 2 : 1; }
    bool Online();
    void PlaceAt(const kw::CRect& r);
    void FitGrid();
    void ExpandTo(int kind);
    void SetStyleSlot(int row, int col, int slot);
    void SetAlarmStateCell(int row, std::uint32_t state, const std::string& text);
    void MoveCurrent(int row, int col);
    CParameter* RowRecord(int row) const;
    std::string ItemText(const CParameter& record);
    bool MarkCellShown(int j) const;
    void ShowMarkCell(int row, int j, CParameter& record);

    CMainFrame& m_frame;
    CComms& m_comms;
    CContractConfig& m_config;
    CParameterGrid* m_grid = nullptr;
    // (parameter number, row) of this fill, so a polled value finds its rows
    // without walking the branch. One flat list, sorted when first looked up
    // after a fill: a fill of many rows must not cost an allocation per row.
    std::vector<std::pair<std::uint32_t, int>> m_rowsOfNumber;
    bool m_rowsOfNumberSorted = true;
    std::span<const std::pair<std::uint32_t, int>> RowsOfNumber(std::uint32_t number);
    // While a refill runs: whether the link was online when it began.
    std::optional<bool> m_fillOnline;
    int m_table = -1;
    kw::HWND m_hWnd = 0;
};
