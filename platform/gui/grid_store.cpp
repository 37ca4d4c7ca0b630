/*
 * Keeps a grid's cell values and styles in one flat, row-major vector of (rows+1)×(cols+1) cells,
 * with row 0 and column 0 as headers, plus per-row heights and styles and per-column widths and
 * styles. A style resolves in layers: attributes set on the cell win, and unset ones are filled in
 * order from the row, the column, the table and a standard style, so every resolved attribute has
 * a value. Fonts are stored once in a list, and each cell holds an index into it. CopyText and
 * FirstPasteField turn cells into tab- and newline-separated text and take one field back.
 */
#include "platform/gui/grid_store.h"

#include <set>

namespace kw {

namespace {

// Copies only attributes that `from` sets, so Override lets the later style win attribute by
// attribute.
template <typename T>
void Take(std::optional<T>& into, const std::optional<T>& from) {
    if (from) into = from;
}

// Fills only attributes still unset, so Inherit lets the nearer layer keep what it already has.
template <typename T>
void Fill(std::optional<T>& into, const std::optional<T>& from) {
    if (!into) into = from;
}

// The last layer for data cells. It sets all six attributes, so Resolve's dereferences always find
// a value.
const GridStyle& StandardStyle() {
    static const GridStyle s = GridStyle()
                                   .SetFont(GridStore::kStandardFont)
                                   .SetTextColour(RGB(0, 0, 0))
                                   .SetInterior(RGB(255, 255, 255))
                                   .SetHAlign(GridHAlign::Left)
                                   .SetVAlign(GridVAlign::Center)
                                   .SetReadOnly(false);
    return s;
}

// The last layer for headers: grey, centred and read-only unless a nearer layer sets otherwise.
const GridStyle& HeaderStandardStyle() {
    static const GridStyle s = GridStyle()
                                   .SetFont(GridStore::kStandardFont)
                                   .SetTextColour(RGB(0, 0, 0))
                                   .SetInterior(RGB(192, 192, 192))
                                   .SetHAlign(GridHAlign::Center)
                                   .SetVAlign(GridVAlign::Center)
                                   .SetReadOnly(true);
    return s;
}

// Value returns a reference, so out-of-range reads need an empty string that outlives the call.
const std::string& EmptyText() {
    static const std::string empty;
    return empty;
}

} // namespace

void GridStyle::Override(const GridStyle& over) {
    Take(font, over.font);
    Take(textColour, over.textColour);
    Take(interior, over.interior);
    Take(hAlign, over.hAlign);
    Take(vAlign, over.vAlign);
    Take(readOnly, over.readOnly);
}

void GridStyle::Inherit(const GridStyle& base) {
    Fill(font, base.font);
    Fill(textColour, base.textColour);
    Fill(interior, base.interior);
    Fill(hAlign, base.hAlign);
    Fill(vAlign, base.vAlign);
    Fill(readOnly, base.readOnly);
}

// Even with counts of 0, this allocates the corner cell and the width, height and style entries
// for row 0 and column 0.
GridStore::GridStore() {
    SetRowCount(0);
    SetColCount(0);
}

void GridStore::SetRowCount(int rows) {
    rows = std::clamp(rows, 0, kGridMaxCount);
    // The stride counts the header column. For 3 rows and 2 columns: stride 3, needed (3+1)×3 = 12
    // cells.
    const size_t stride = static_cast<size_t>(colCount_) + 1;
    const size_t needed = (static_cast<size_t>(rows) + 1) * stride;
    // Rows that go away are emptied but keep their storage: a refill that shrinks
    // the grid and grows it again moves and allocates no rows.
    if (rows < rowCount_) {
        const size_t end = std::min((static_cast<size_t>(rowCount_) + 1) * stride, cells_.size());
        for (size_t i = needed; i < end; ++i) {
            cells_[i].value.clear();
            cells_[i].font = -1;
            cells_[i].set = 0;
        }
    }
    // Only grows, so cells past `needed` stay allocated for a later regrow.
    if (cells_.size() < needed) cells_.resize(needed);
    rowCount_ = rows;
    // Existing heights are kept and new rows get the default; a row dropped and added again gets
    // the default, not its old height.
    rowHeights_.resize(static_cast<size_t>(rows) + 1, defaultRowHeight_);
    rowStyles_.resize(static_cast<size_t>(rows) + 1);
}

// Uses the current column count, so it only helps after SetColCount has been called.
void GridStore::ReserveRows(int rows) {
    const size_t count = static_cast<size_t>(std::clamp(rows, 0, kGridMaxCount)) + 1;
    cells_.reserve(count * (static_cast<size_t>(colCount_) + 1));
    rowHeights_.reserve(count);
    rowStyles_.reserve(count);
}

void GridStore::SetColCount(int cols) {
    cols = std::clamp(cols, 0, kGridMaxCount);
    // A new column count changes every cell's index, so the cells are copied into a new vector.
    // The `empty` test lets the first call build the vector even when the count does not change.
    // Going from 2 to 3 columns moves (1,2) from index 5 to 6; shrinking drops the columns past
    // `keep`.
    if (cols != colCount_ || cells_.empty()) {
        const size_t from = static_cast<size_t>(colCount_) + 1;
        const size_t to = static_cast<size_t>(cols) + 1;
        const size_t keep = std::min(from, to);
        // Sized exactly for rowCount_, so the spare rows that SetRowCount kept are dropped here.
        std::vector<Cell, LargeBlockAllocator<Cell>> cells((static_cast<size_t>(rowCount_) + 1) * to);
        for (size_t r = 0; r <= static_cast<size_t>(rowCount_); ++r)
            for (size_t c = 0; c < keep && r * from + c < cells_.size(); ++c)
                cells[r * to + c] = std::move(cells_[r * from + c]);
        cells_ = std::move(cells);
    }
    colCount_ = cols;
    colWidths_.resize(static_cast<size_t>(cols) + 1, kDefaultColWidth);
    colStyles_.resize(static_cast<size_t>(cols) + 1);
}

void GridStore::SetColWidth(int col, int width) {
    if (col < 0 || col > colCount_) return;
    // Negative widths become 0, which hides the column.
    colWidths_[col] = std::max(0, width);
}

int GridStore::ColWidth(int col) const {
    return col >= 0 && col <= colCount_ ? colWidths_[col] : 0;
}

void GridStore::SetRowHeight(int row, int height) {
    if (row < 0 || row > rowCount_) return;
    rowHeights_[row] = std::max(0, height);
}

int GridStore::RowHeight(int row) const {
    return row >= 0 && row <= rowCount_ ? rowHeights_[row] : 0;
}

void GridStore::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = std::max(0, height);
    // Starts at 1: the header row keeps its own height.
    for (size_t r = 1; r < rowHeights_.size(); ++r) rowHeights_[r] = defaultRowHeight_;
}

size_t GridStore::Index(int row, int col) const {
    // No bounds check here; CellAt checks first.
    return static_cast<size_t>(row) * (static_cast<size_t>(colCount_) + 1) + static_cast<size_t>(col);
}

GridStore::Cell* GridStore::CellAt(int row, int col) {
    return IsValidCell(row, col) ? &cells_[Index(row, col)] : nullptr;
}

const GridStore::Cell* GridStore::CellAt(int row, int col) const {
    return IsValidCell(row, col) ? &cells_[Index(row, col)] : nullptr;
}

void GridStore::SetValue(int row, int col, std::string_view text) {
    if (Cell* cell = CellAt(row, col)) cell->value.assign(text);
}

const std::string& GridStore::Value(int row, int col) const {
    const Cell* cell = CellAt(row, col);
    return cell ? cell->value : EmptyText();
}

// Linear search. Entries are never removed, so a stored index stays valid, and equal descriptions
// share one index.
int GridStore::FontIndex(const std::string& description) {
    const auto found = std::find(fonts_.begin(), fonts_.end(), description);
    if (found != fonts_.end()) return static_cast<int>(found - fonts_.begin());
    fonts_.push_back(description);
    return static_cast<int>(fonts_.size() - 1);
}

void GridStore::SetCellStyle(int row, int col, const GridStyle& style) {
    Cell* cell = CellAt(row, col);
    if (!cell) return;
    // A cell's font uses -1 for "unset" instead of a bit in `set`.
    if (style.font) cell->font = FontIndex(*style.font);
    if (style.textColour) cell->textColour = *style.textColour, cell->set |= Cell::kText;
    if (style.interior) cell->interior = *style.interior, cell->set |= Cell::kInterior;
    if (style.hAlign) cell->hAlign = *style.hAlign, cell->set |= Cell::kHAlign;
    if (style.vAlign) cell->vAlign = *style.vAlign, cell->set |= Cell::kVAlign;
    if (style.readOnly) cell->readOnly = *style.readOnly, cell->set |= Cell::kReadOnly;
}

void GridStore::SetRowStyle(int row, const GridStyle& style) {
    if (row >= 0 && row <= rowCount_) rowStyles_[row].Override(style);
}

void GridStore::SetColStyle(int col, const GridStyle& style) {
    if (col >= 0 && col <= colCount_) colStyles_[col].Override(style);
}

void GridStore::SetTableStyle(const GridStyle& style) { tableStyle_.Override(style); }

// Rebuilds a GridStyle holding only what the cell set. Out-of-range cells give an empty style.
GridStyle GridStore::CellStyle(int row, int col) const {
    const Cell* cell = CellAt(row, col);
    if (!cell) return GridStyle();
    GridStyle s;
    if (cell->font >= 0) s.font = fonts_[static_cast<size_t>(cell->font)];
    if (cell->set & Cell::kText) s.textColour = cell->textColour;
    if (cell->set & Cell::kInterior) s.interior = cell->interior;
    if (cell->set & Cell::kHAlign) s.hAlign = cell->hAlign;
    if (cell->set & Cell::kVAlign) s.vAlign = cell->vAlign;
    if (cell->set & Cell::kReadOnly) s.readOnly = cell->readOnly;
    return s;
}

ResolvedGridStyle GridStore::Resolve(int row, int col) const {
    GridStyle s = CellStyle(row, col);
    // Headers skip the table style. The corner (0,0) takes row 0's style first, so it wins over
    // column 0's. An invalid cell still resolves, from the table and standard styles only.
    const bool header = row == 0 || col == 0;
    if (header) {
        if (row == 0 && IsValidCell(row, col)) s.Inherit(rowStyles_[0]);
        if (col == 0 && IsValidCell(row, col)) s.Inherit(colStyles_[0]);
        s.Inherit(HeaderStandardStyle());
    } else {
        if (IsValidCell(row, col)) {
            s.Inherit(rowStyles_[row]);
            s.Inherit(colStyles_[col]);
        }
        s.Inherit(tableStyle_);
        s.Inherit(StandardStyle());
    }
    return {*s.font, *s.textColour, *s.interior, *s.hAlign, *s.vAlign, *s.readOnly};
}

std::string GridStore::CopyText(const std::vector<GridRange>& ranges) const {
    // Rows and columns are taken as the union of all ranges and clamped to the grid. Ranges (1,1)
    // and (2,3) give rows {1,2} and columns {1,3}, so the text is "A\t\n\tB\n": fields that no
    // range covers stay empty.
    std::set<int> rows, cols;
    for (const GridRange& r : ranges) {
        for (int row = std::max(0, r.top); row <= std::min(r.bottom, rowCount_); ++row)
            rows.insert(row);
        for (int col = std::max(0, r.left); col <= std::min(r.right, colCount_); ++col)
            cols.insert(col);
    }
    std::string text;
    for (int row : rows) {
        bool first = true;
        for (int col : cols) {
            if (!first) text += '\t';
            first = false;
            for (const GridRange& r : ranges) {
                if (r.Contains(row, col)) {
                    text += Value(row, col);
                    break;
                }
            }
        }
        // Every row, the last one too, ends with '\n'. No ranges give an empty string.
        text += '\n';
    }
    return text;
}

std::string_view GridStore::FirstPasteField(std::string_view text) {
    // Text with no tab, CR or LF comes back whole, because find returns npos.
    return text.substr(0, text.find_first_of("\t\r\n"));
}

} // namespace kw
