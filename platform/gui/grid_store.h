// The grid control's cell store: counts, column widths and row heights, cell
// values and styles, and the text the clipboard gets. No widget and no
// painting here, so the rules can be driven directly.
//
// Numbering follows the grid kit the program was written for: row 0 holds the
// column headers, column 0 the row headers, data starts at (1, 1). A count is
// the number of data rows or columns; valid cells run from 0 to the count.
#pragma once

#include "platform/core/large_block.h"
#include "platform/gui/gdi_types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Row and column numbers travel in 16 bits (the deferred click packs both
// into one 32-bit value), so neither count may pass this.
inline constexpr int kGridMaxCount = 65535;

enum class GridHAlign : std::uint8_t { Left, Center, Right };
enum class GridVAlign : std::uint8_t { Top, Center, Bottom };

// One layer of style: every attribute may be unset, and an unset attribute
// comes from the layer below (cell, row, column, table, standard).
struct GridStyle {
    std::optional<std::string> font;       // six-part description, "Arial,10,0,0,0,0"
    std::optional<COLORREF> textColour;
    std::optional<COLORREF> interior;      // background
    std::optional<GridHAlign> hAlign;
    std::optional<GridVAlign> vAlign;
    std::optional<bool> readOnly;          // refuses the operator's changes (paste, in-place editing)

    GridStyle& SetFont(std::string description) { font = std::move(description); return *this; }
    GridStyle& SetTextColour(COLORREF c) { textColour = c; return *this; }
    GridStyle& SetInterior(COLORREF c) { interior = c; return *this; }
    GridStyle& SetHAlign(GridHAlign a) { hAlign = a; return *this; }
    GridStyle& SetVAlign(GridVAlign a) { vAlign = a; return *this; }
    GridStyle& SetReadOnly(bool on) { readOnly = on; return *this; }

    // The attributes `over` sets replace ours; the others stay.
    void Override(const GridStyle& over);
    // Our unset attributes are taken from `base`.
    void Inherit(const GridStyle& base);

    friend bool operator==(const GridStyle&, const GridStyle&) = default;
};

// A style with every attribute decided.
struct ResolvedGridStyle {
    std::string font;
    COLORREF textColour = 0;
    COLORREF interior = 0;
    GridHAlign hAlign = GridHAlign::Left;
    GridVAlign vAlign = GridVAlign::Center;
    bool readOnly = false;
    friend bool operator==(const ResolvedGridStyle&, const ResolvedGridStyle&) = default;
};

// Inclusive on all four sides.
struct GridRange {
    int top = 0, left = 0, bottom = 0, right = 0;

    static GridRange Cell(int row, int col) { return {row, col, row, col}; }
    static GridRange Cells(int top, int left, int bottom, int right) {
        return {std::min(top, bottom), std::min(left, right), std::max(top, bottom),
                std::max(left, right)};
    }
    bool Contains(int row, int col) const {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
    friend bool operator==(const GridRange&, const GridRange&) = default;
};

class GridStore {
public:
    static constexpr int kDefaultColWidth = 64;
    static constexpr int kDefaultRowHeight = 20;
    static constexpr const char* kStandardFont = "Arial,10,0,0,0,0";

    GridStore();

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Clamped to 0..kGridMaxCount. Rows or columns that go away take their
    // values and styles with them; new ones start empty.
    void SetRowCount(int rows);
    void SetColCount(int cols);
    // Room for `rows` data rows, so growing to them one row at a time moves nothing.
    void ReserveRows(int rows);
    bool IsValidCell(int row, int col) const {
        return row >= 0 && row <= rowCount_ && col >= 0 && col <= colCount_;
    }

    // Width 0 hides a column, height 0 a row. Out-of-range numbers are ignored.
    void SetColWidth(int col, int width);
    int ColWidth(int col) const;
    void SetRowHeight(int row, int height);
    int RowHeight(int row) const;
    // Height of every data row, now and for rows added later.
    void SetDefaultRowHeight(int height);
    int DefaultRowHeight() const { return defaultRowHeight_; }

    // Writes outside the grid are ignored; reads give an empty text.
    void SetValue(int row, int col, std::string_view text);
    const std::string& Value(int row, int col) const;

    // Merged over what the layer already has.
    void SetCellStyle(int row, int col, const GridStyle& style);
    void SetRowStyle(int row, const GridStyle& style);
    void SetColStyle(int col, const GridStyle& style);
    void SetTableStyle(const GridStyle& style);
    GridStyle CellStyle(int row, int col) const;

    // Data cells: cell, row, column, table, standard. Header cells (row 0 or
    // column 0) take only their own cell style, the header row's or header
    // column's style and the header standard, so column alignments and
    // table colours stay off the headers.
    ResolvedGridStyle Resolve(int row, int col) const;

    // Tab between cells, "\n" after each row: the rows of `ranges` that hold a
    // selected cell, across the columns that hold one; unselected cells inside
    // that frame are empty fields.
    std::string CopyText(const std::vector<GridRange>& ranges) const;

    // What a paste puts into one cell: the text up to the first tab, CR or LF.
    static std::string_view FirstPasteField(std::string_view text);

private:
    // A cell's own style layer, packed: which attributes it sets, and their
    // values, with the font as an index into fonts_. A grid has few fonts but
    // many cells, and a big refill writes every cell's storage for the first time.
    struct Cell {
        enum : std::uint8_t { kText = 1, kInterior = 2, kHAlign = 4, kVAlign = 8, kReadOnly = 16 };
        std::string value;
        COLORREF textColour = 0;
        COLORREF interior = 0;
        int font = -1;
        std::uint8_t set = 0;       // the k... bits of the attributes this cell sets
        GridHAlign hAlign = GridHAlign::Left;
        GridVAlign vAlign = GridVAlign::Top;
        bool readOnly = false;
    };
    int FontIndex(const std::string& description);
    size_t Index(int row, int col) const;
    Cell* CellAt(int row, int col);
    const Cell* CellAt(int row, int col) const;

    int rowCount_ = 0;
    int colCount_ = 0;
    int defaultRowHeight_ = kDefaultRowHeight;
    // Row by row, (column count + 1) cells each, row 0 first. Past row count + 1
    // rows, the storage of rows that went away waits to be used again. Big
    // tables sit on huge pages: filling ten thousand rows costs a few page faults.
    std::vector<Cell, LargeBlockAllocator<Cell>> cells_;
    std::vector<int> colWidths_;
    std::vector<int, LargeBlockAllocator<int>> rowHeights_;
    std::vector<GridStyle, LargeBlockAllocator<GridStyle>> rowStyles_;
    std::vector<GridStyle> colStyles_;
    GridStyle tableStyle_;
    std::vector<std::string> fonts_;
};

} // namespace kw
