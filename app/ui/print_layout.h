// The arithmetic of a print run, apart from any device: page counts, the branch a
// page falls in, the alarm lines a choice prints and the column widths. Every
// divisor is kept at 1 or more, so a short page or a tiny preview cannot divide by zero.
#pragma once

#include <vector>

// What the print commands store before a run.
enum PrintChoice : int {
    PRINT_BRANCH = 0,       // the current menu-tree branch
    PRINT_ALL_BRANCHES = 1, // every branch of the mode
    PRINT_CANVAS = 2,
    PRINT_ALARM_LOG = 3,    // the whole alarm log
    PRINT_ALARM_LINES = 4,  // the alarm lines from the first to the last selected one
};

// Printer font zoom factor: page height over the screen's height, at least 1.
int PrintRatio(int pageHeight, int screenVertRes);
// Page height over row height, less the header and footer rows; at least 2 so that
// every page holds an item below its header.
int RowsPerPage(int pageHeight, int rowHeight);
// Pages for `items` at rows per page - 1 items a page; at least 1.
int PagesFor(int items, int rowsPerPage);
// Pages of each branch: 0 for an empty branch, else PagesFor.
std::vector<int> BranchPages(const std::vector<int>& branchCounts, int rowsPerPage);

// Where page p (from 1) of an all-branches run falls.
struct BranchPageSpot {
    int branch = 0;       // == the number of branches: past the last page
    int itemsBefore = 0;  // the branch's items on its earlier pages
};
BranchPageSpot FindBranchPage(const std::vector<int>& branchPages, int page, int rowsPerPage);

// The alarm-grid rows an alarm-log run prints, first to last inclusive. A gapped
// selection prints every line between its first and last selected rows, and its
// pages are counted from those lines, so the count and the print agree.
struct AlarmLineRange {
    int first = 1;
    int last = 0;  // below first: nothing to print
    int Count() const { return last >= first ? last - first + 1 : 0; }
};
AlarmLineRange AlarmPrintRange(int choice, int entryCount, const std::vector<int>& selectedRows);

// The last page of a run over `items` (choices 0, 3, 4), the branch counts (1) or
// the canvas (2); 0 for a choice outside 0 to 4 (nothing is printed).
int LastPage(int choice, int items, const std::vector<int>& branchCounts, int rowsPerPage);

// What a page's table shows, and its column widths across the page width.
enum class PrintTable { EditWide, EditMedium, EditNarrow, Display, Alarm, AlarmLog };
PrintTable ParameterTable(int mode, int gridColumns);
std::vector<int> ColumnWidths(PrintTable table, int pageWidth);

// The widths the footer's two texts of one line (one at the left edge, one at the
// right) may take, `gap` apart. Texts that fit keep their widths; otherwise the
// right one keeps its width up to half the line and the left one takes the rest,
// so neither runs into the other and each still shows its end.
struct FooterWidths {
    int left = 0;
    int right = 0;
};
FooterWidths SplitFooterLine(int lineWidth, int gap, int leftWidth, int rightWidth);
