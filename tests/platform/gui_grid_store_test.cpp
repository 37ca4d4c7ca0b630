/*
 * Checks GridStore, a table of text values and layered styles addressed by 1-based row and column,
 * with row 0 as the header row, using only its public calls. Out-of-range writes are expected to
 * be ignored, out-of-range reads give empty text or default styles, and counts are clamped. The
 * tests check that shrinking and then regrowing rows or columns clears everything the shrink
 * dropped. They also check that styles resolve cell over row over column over table. Finally, they
 * check that CopyText frames the selected rows and columns as tab-separated lines, and that
 * FirstPasteField keeps only the first field.
 */
#include "platform/gui/grid_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kw::GridHAlign;
using kw::GridRange;
using kw::GridStore;
using kw::GridStyle;
using kw::RGB;

TEST(GridStoreTest, CountsBoundCellsAndDropWhatGoesAway) {
    GridStore s;
    s.SetColCount(3);
    s.SetRowCount(5);
    // Row 5 and column 3 are the last cell of a 5 by 3 grid, so this shows that counts are
    // inclusive and 1-based.
    s.SetValue(5, 3, "last");
    s.SetCellStyle(5, 3, GridStyle().SetInterior(RGB(1, 2, 3)));
    EXPECT_EQ(s.Value(5, 3), "last");

    // Writes and reads outside the grid are harmless.
    s.SetValue(6, 1, "x");
    // Row 6 is one past the count and row -1 is before the first row, so both writes must be
    // dropped. Reading past either edge gives empty text.
    s.SetValue(-1, 1, "x");
    EXPECT_EQ(s.Value(6, 1), "");
    EXPECT_EQ(s.Value(1, 4), "");

    // Shrinking to 4 rows and growing back to 5 must discard row 5 entirely, both its value and
    // its cell style, not merely hide it.
    s.SetRowCount(4);
    s.SetRowCount(5);
    EXPECT_EQ(s.Value(5, 3), "") << "a row that went away comes back empty";
    EXPECT_EQ(s.CellStyle(5, 3), GridStyle());

    // A negative count is clamped to 0, and 1 << 20 columns is clamped to kGridMaxCount.
    s.SetRowCount(-3);
    EXPECT_EQ(s.RowCount(), 0);
    s.SetColCount(1 << 20);
    EXPECT_EQ(s.ColCount(), kw::kGridMaxCount);
}

TEST(GridStoreTest, RowsGrownOneByOneKeepEveryCellAndColumn) {
    GridStore s;
    s.SetColCount(7);
    // Each cell holds r*10+c as text, so row 12 column 3 holds "123" and any cell that moves to
    // the wrong place shows up. Growing one row at a time makes the store extend 300 times.
    for (int r = 1; r <= 300; ++r) {
        s.SetRowCount(r);
        for (int c = 1; c <= 7; ++c) s.SetValue(r, c, std::to_string(r * 10 + c));
    }
    // Dropping to 35 rows and regrowing to 300 keeps rows 1 to 35 intact and leaves row 36 onward
    // empty.
    s.SetRowCount(35);
    s.SetRowCount(300);
    for (int r = 1; r <= 35; ++r)
        for (int c = 1; c <= 7; ++c) ASSERT_EQ(s.Value(r, c), std::to_string(r * 10 + c));
    EXPECT_EQ(s.Value(36, 7), "") << "rows that went away come back empty";
    // A column added after the row changes still stores and returns a value in the last row.
    s.SetColCount(8);
    s.SetValue(300, 8, "new column");
    EXPECT_EQ(s.Value(300, 8), "new column");
}

TEST(GridStoreTest, RowsThatComeBackAfterAColumnChangeAreEmpty) {
    GridStore s;
    s.SetColCount(7);
    s.SetRowCount(50);
    for (int r = 1; r <= 50; ++r) {
        for (int c = 1; c <= 7; ++c) s.SetValue(r, c, std::to_string(r * 10 + c));
        // Each row gets values, a cell style, a row style and a height, so the test can check that
        // all four kinds of state are cleared for rows the shrink dropped.
        s.SetCellStyle(r, 2, GridStyle().SetFont("Courier,9,0,0,0,0"));
        s.SetRowStyle(r, GridStyle().SetInterior(RGB(9, 9, 9)));
        s.SetRowHeight(r, 31);
    }
    // Rows shrink to 35, then columns shrink to 3, then rows regrow. Row 35 column 3 keeps "353"
    // and its column-2 font, while row 36 must be empty in value, cell style, row style and
    // height.
    s.SetRowCount(35);
    s.SetColCount(3);
    s.SetRowCount(50);
    EXPECT_EQ(s.Value(35, 3), "353");
    EXPECT_EQ(s.CellStyle(35, 2).font, "Courier,9,0,0,0,0");
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(s.Value(36, c), "") << c;
    EXPECT_EQ(s.CellStyle(36, 2), GridStyle());
    // White is the interior expected when row 36 has no row style left, so if the old RGB(9,9,9)
    // row style survived, this check would fail.
    EXPECT_EQ(s.Resolve(36, 1).interior, RGB(255, 255, 255));
    EXPECT_EQ(s.RowHeight(36), s.DefaultRowHeight());
    // Regrowing to 7 columns brings column 4 back empty, while column 1 of a kept row still reads
    // "351".
    s.SetColCount(7);
    EXPECT_EQ(s.Value(35, 4), "") << "a column that went away comes back empty";
    EXPECT_EQ(s.Value(35, 1), "351");
}

TEST(GridStoreTest, WidthsAndHeights) {
    GridStore s;
    s.SetColCount(3);
    s.SetRowCount(2);
    // A new column takes kDefaultColWidth. Widths of 0 and below both end up as 0, which hides the
    // column.
    EXPECT_EQ(s.ColWidth(2), GridStore::kDefaultColWidth);
    s.SetColWidth(2, 0);
    EXPECT_EQ(s.ColWidth(2), 0) << "width 0 hides a column";
    s.SetColWidth(3, -5);
    EXPECT_EQ(s.ColWidth(3), 0);
    // The new default height applies to row 1, which already existed with no height of its own,
    // and to rows 3 and 4 added later. It does not apply to header row 0.
    s.SetDefaultRowHeight(17);
    s.SetRowCount(4);
    EXPECT_EQ(s.RowHeight(1), 17);
    EXPECT_EQ(s.RowHeight(4), 17) << "rows added later take the default";
    EXPECT_EQ(s.RowHeight(0), GridStore::kDefaultRowHeight) << "the header row keeps its own";
    // A column past the count has width 0, not the default width.
    EXPECT_EQ(s.ColWidth(9), 0);
}

TEST(GridStoreTest, StylesLayerCellOverRowOverColumnOverTable) {
    GridStore s;
    s.SetColCount(3);
    s.SetRowCount(3);
    // Every layer sets overlapping fields, so each case shows which layer wins per field. Text
    // colour is set only on the table, so every case must inherit RGB(9,9,9).
    s.SetTableStyle(GridStyle().SetInterior(RGB(1, 1, 1)).SetTextColour(RGB(9, 9, 9)));
    s.SetColStyle(2, GridStyle().SetInterior(RGB(2, 2, 2)).SetHAlign(GridHAlign::Right).SetReadOnly(true));
    s.SetRowStyle(3, GridStyle().SetInterior(RGB(3, 3, 3)));
    s.SetCellStyle(3, 2, GridStyle().SetFont("Courier,12,700,1,0,0"));
    s.SetCellStyle(1, 2, GridStyle().SetReadOnly(false));

    struct Case {
        int row, col;
        kw::COLORREF interior;
        GridHAlign align;
        bool readOnly;
        const char* font;
    };
    // Worked case 3,2: interior 3 comes from the row over the column's 2. Right alignment and
    // read-only come from the column because the row leaves them unset. The font comes from the
    // cell.
    const Case cases[] = {
        {1, 1, RGB(1, 1, 1), GridHAlign::Left, false, GridStore::kStandardFont},
        {1, 2, RGB(2, 2, 2), GridHAlign::Right, false, GridStore::kStandardFont},  // cell lifts column's read-only
        {2, 2, RGB(2, 2, 2), GridHAlign::Right, true, GridStore::kStandardFont},
        {3, 1, RGB(3, 3, 3), GridHAlign::Left, false, GridStore::kStandardFont},
        {3, 2, RGB(3, 3, 3), GridHAlign::Right, true, "Courier,12,700,1,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.col);
        const kw::ResolvedGridStyle r = s.Resolve(c.row, c.col);
        EXPECT_EQ(r.interior, c.interior);
        EXPECT_EQ(r.hAlign, c.align);
        EXPECT_EQ(r.readOnly, c.readOnly);
        EXPECT_EQ(r.font, c.font);
        EXPECT_EQ(r.textColour, RGB(9, 9, 9));
    }
}

TEST(GridStoreTest, HeadersIgnoreColumnAndTableStyles) {
    GridStore s;
    s.SetColCount(2);
    s.SetRowCount(2);
    // Table and column styles are set so the header cell 0,2 can show that it ignores both: it
    // stays centred and keeps a non-white interior.
    s.SetTableStyle(GridStyle().SetInterior(RGB(255, 255, 255)));
    s.SetColStyle(2, GridStyle().SetHAlign(GridHAlign::Right));
    const kw::ResolvedGridStyle header = s.Resolve(0, 2);
    EXPECT_EQ(header.hAlign, GridHAlign::Center);
    EXPECT_NE(header.interior, RGB(255, 255, 255));
    // Cell and row styles do still reach header cells.
    s.SetCellStyle(0, 2, GridStyle().SetHAlign(GridHAlign::Left));
    EXPECT_EQ(s.Resolve(0, 2).hAlign, GridHAlign::Left);
    s.SetRowStyle(0, GridStyle().SetFont("Arial,8,0,0,0,0"));
    EXPECT_EQ(s.Resolve(0, 1).font, "Arial,8,0,0,0,0");
}

TEST(GridStoreTest, SettingAStyleMergesOnlyWhatItSets) {
    GridStore s;
    s.SetColCount(1);
    s.SetRowCount(1);
    s.SetCellStyle(1, 1, GridStyle().SetTextColour(RGB(255, 0, 0)).SetInterior(RGB(0, 0, 255)));
    // The second call sets only the interior, so the text colour from the first call must survive
    // the merge.
    s.SetCellStyle(1, 1, GridStyle().SetInterior(RGB(0, 255, 0)));
    EXPECT_EQ(s.Resolve(1, 1).textColour, RGB(255, 0, 0));
    EXPECT_EQ(s.Resolve(1, 1).interior, RGB(0, 255, 0));
}

TEST(GridStoreTest, CopyTextFramesTheSelectedRowsAndColumns) {
    GridStore s;
    s.SetColCount(4);
    s.SetRowCount(5);
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 4; ++c) s.SetValue(r, c, std::to_string(r) + std::to_string(c));

    // Rows 2 to 3 by columns 1 to 4 give two lines of four tab-separated values, each ending in a
    // newline. With cells 1,1 and 4,3 the frame is rows {1,4} by columns {1,3}, not the bounding
    // box, so cells 1,3 and 4,1 come out empty.
    EXPECT_EQ(s.CopyText({GridRange::Cells(2, 1, 3, 4)}), "21\t22\t23\t24\n31\t32\t33\t34\n");
    // Two single cells on different rows and columns: the frame's other cells are empty.
    EXPECT_EQ(s.CopyText({GridRange::Cell(1, 1), GridRange::Cell(4, 3)}), "11\t\n\t43\n");
    // Ranges past the grid are cut to it.
    EXPECT_EQ(s.CopyText({GridRange::Cells(5, 4, 9, 9)}), "54\n");
    // With no ranges there is no frame, and the result is an empty string.
    EXPECT_EQ(s.CopyText({}), "");
}

TEST(GridStoreTest, PasteKeepsTheFirstFieldOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.5", "12.5"},     {"12.5\t7", "12.5"},  {"12.5\r\n", "12.5"},
        {"a\nb", "a"},        {"\tx", ""},          {"", ""},
    };
    // Each input is cut at its first tab, carriage return or newline, so a leading tab gives an
    // empty field.
    for (const auto& [in, out] : cases) EXPECT_EQ(GridStore::FirstPasteField(in), out) << in;
}

} // namespace
