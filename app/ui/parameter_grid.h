// CParameterGrid: the table inside the grid frame that shows the parameters of
// the selected menu branch. The operator never types into it: a press starts a
// drag of the parameter and the click arrives afterwards as WM_GRID_CELL_CLICK.
#pragma once

#include "app/model/text_ids.h"
#include "platform/gui/grid_control.h"

class CGridFrame;
class CContractConfig;

class CParameterGrid : public kw::GridControl {
    Q_OBJECT
public:
    static constexpr int kMinDataRows = 35;
    // Text numbers of the headers of columns 4 to 6: preset and limits, factory values.
    static constexpr int kHeaders4To6[2][3] = {
        {kTextPresetHeader, kTextLowLimitHeader, kTextHighLimitHeader},
        {kTextFactoryDefaultHeader, kTextFactoryMinimumHeader, kTextFactoryMaximumHeader}};

    CParameterGrid(CGridFrame& frame, CContractConfig& config, QWidget* parent);

    // Once, after the window exists: 35 rows, fonts, widths, alignment.
    void Setup(int logPixelsY);
    void LayoutPlain();
    void LayoutAlarm();
    void LayoutExpanded(int kind);
    void LayoutPassword();
    void SetWritable(bool on) { SetReadOnly(!on); }
    // The row-header column as wide as the largest row number needs; the name
    // column gives or takes the difference, so the table keeps its width.
    void FitRowHeader();

    int HeaderKind() const { return m_headerKind; }
    int ValueWidth() const { return m_valueWidth; }
    int UnitsWidth() const { return m_unitsWidth; }

    // A style slot (0..9) of the contract: font, text colour, background.
    kw::GridStyle SlotStyle(int slot) const;
    kw::GridStyle SlotColours(int slot) const;

    // The column a click or press in `mode` acts on (Alarm: the corner cell).
    static void AdjustCell(int mode, int& row, int& col);
    // The current-cell rule of `mode` with `rows` parameter rows shown.
    static bool CellAllowed(int mode, int rows, int row, int col);

    // The left-click handler that the deferred click runs.
    void LeftClick(int row, int col);

protected:
    bool CanSelectCurrentCell(int row, int col, int oldRow, int oldCol) override;
    bool OnLButtonDown(int row, int col, const kw::GridMouse& m) override;
    bool OnLButtonUp(int row, int col, const kw::GridMouse& m) override;
    bool OnLButtonHitRowCol(int row, int col, const kw::GridHit& hit, const kw::GridMouse& m) override;
    // Moves the current cell and leaves the rest to the grid, which then delivers the click.
    bool OnRButtonHitRowCol(int row, int col, const kw::GridHit& hit, const kw::GridMouse& m) override;
    bool OnLButtonClickedRowCol(int row, int col, const kw::GridMouse& m) override;
    bool OnRButtonClickedRowCol(int row, int col, const kw::GridMouse& m) override;
    bool OnLButtonDblClkRowCol(int row, int col, const kw::GridMouse& m) override;
    bool OnRButtonDblClkRowCol(int row, int col, const kw::GridMouse& m) override;
    bool OnStartSelection(int row, int col, const kw::GridMouse& m) override { return false; }
    bool OnStartEditing(int row, int col) override { return false; }

private:
    // Room around the row number: the cell's text margins and a little air.
    static constexpr int kRowHeaderMargin = 8;
    int RowHeaderWidth() const;
    bool HeaderRow(int row, int col);
    void SetHeadersFor4To6();

    CGridFrame& m_frame;
    CContractConfig& m_config;
    int m_unitsWidth = 0;
    int m_headerKind = -1;
    int m_valueWidth = 0;
};
