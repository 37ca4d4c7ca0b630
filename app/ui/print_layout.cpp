/*
 * Integer helpers for a print run: page counts, the branch a page of an all-branches run falls in,
 * the alarm lines a choice prints, table column widths and the split of a footer line. LastPage
 * and FindBranchPage both build on PagesFor and BranchPages, so the page count and the
 * page-to-branch lookup use the same number of items per page, rows per page less one.
 */
#include "app/ui/print_layout.h"

#include <algorithm>
#include <climits>

int PrintRatio(int pageHeight, int screenVertRes) {
    if (screenVertRes < 1) return 1;
    // A page 6600 high over a screen of 1080 gives 6.
    return std::max(1, pageHeight / screenVertRes);
}

int RowsPerPage(int pageHeight, int rowHeight) {
    // A page of 6000 over rows of 100 gives 60 rows, less 8, leaving 52.
    return std::max(2, pageHeight / std::max(1, rowHeight) - 8);
}

int PagesFor(int items, int rowsPerPage) {
    // One row of each page is its header, so 52 rows hold 51 items, and 120 items need 119 / 51 +
    // 1 = 3 pages.
    const int perPage = std::max(1, rowsPerPage - 1);
    if (items <= 0) return 1;
    return (items - 1) / perPage + 1;
}

std::vector<int> BranchPages(const std::vector<int>& branchCounts, int rowsPerPage) {
    std::vector<int> pages;
    pages.reserve(branchCounts.size());
    // An empty branch takes no page here, whereas PagesFor would give it 1.
    for (int k : branchCounts) pages.push_back(k > 0 ? PagesFor(k, rowsPerPage) : 0);
    return pages;
}

BranchPageSpot FindBranchPage(const std::vector<int>& branchPages, int page, int rowsPerPage) {
    BranchPageSpot spot;
    int before = 0;
    const int n = static_cast<int>(branchPages.size());
    for (spot.branch = 0; spot.branch < n; ++spot.branch) {
        // With pages {2, 0, 3}, page 3 passes branches 0 and 1 (before = 2) and stops at branch 2.
        // Page 4 there gives itemsBefore = (4 - 2 - 1) times the items per page.
        if (before + branchPages[spot.branch] >= page) break;
        before += branchPages[spot.branch];
    }
    // Past the last page, branch equals the branch count and itemsBefore stays 0.
    if (spot.branch < n) spot.itemsBefore = (page - before - 1) * std::max(1, rowsPerPage - 1);
    return spot;
}

AlarmLineRange AlarmPrintRange(int choice, int entryCount, const std::vector<int>& selectedRows) {
    AlarmLineRange range;
    if (choice == PRINT_ALARM_LOG) {
        range.first = 1;
        range.last = std::max(0, entryCount);
    } else if (choice == PRINT_ALARM_LINES && !selectedRows.empty()) {
        const auto [lo, hi] = std::minmax_element(selectedRows.begin(), selectedRows.end());
        range.first = std::max(1, *lo);
        range.last = *hi;
    }
    return range;
}

int LastPage(int choice, int items, const std::vector<int>& branchCounts, int rowsPerPage) {
    switch (choice) {
    case PRINT_BRANCH:
    case PRINT_ALARM_LOG:
    case PRINT_ALARM_LINES: return PagesFor(items, rowsPerPage);
    case PRINT_ALL_BRANCHES: {
        long long sum = 0;
        for (int p : BranchPages(branchCounts, rowsPerPage)) sum += p;
        // The sum is made in long long and capped at INT_MAX.
        return static_cast<int>(std::min<long long>(sum, INT_MAX));
    }
    case PRINT_CANVAS: return 1;
    default: return 0;
    }
}

PrintTable ParameterTable(int mode, int gridColumns) {
    if (mode == 0) {
        if (gridColumns >= 7) return PrintTable::EditWide;
        if (gridColumns >= 4) return PrintTable::EditMedium;
        return PrintTable::EditNarrow;
    }
    // Any mode other than 0 or 1 gives the alarm table.
    return mode == 1 ? PrintTable::Display : PrintTable::Alarm;
}

std::vector<int> ColumnWidths(PrintTable table, int pageWidth) {
    std::vector<int> n;
    int d = 1;
    switch (table) {
    case PrintTable::EditWide: n = {20, 13, 8, 13, 13, 13, 13}; d = 93; break;
    case PrintTable::EditMedium: n = {20, 13, 8, 13, 13, 13}; d = 80; break;
    case PrintTable::EditNarrow:
    case PrintTable::Display: n = {20, 13, 8}; d = 41; break;
    case PrintTable::Alarm: n = {20, 8}; d = 28; break;
    case PrintTable::AlarmLog: n = {10, 11, 20, 8}; d = 49; break;
    }
    std::vector<int> widths;
    // Each table's parts add up to its divisor, so the truncated widths add up to at most the page
    // width. Display across 4100 gives 2000, 1300 and 800.
    for (int part : n) widths.push_back(static_cast<int>(static_cast<long long>(pageWidth) * part / d));
    return widths;
}

FooterWidths SplitFooterLine(int lineWidth, int gap, int leftWidth, int rightWidth) {
    const int room = std::max(0, lineWidth - std::max(0, gap));
    const int left = std::max(0, leftWidth), right = std::max(0, rightWidth);
    if (left <= room - right) return {left, right};
    const int r = std::min(right, std::max(room / 2, room - left));
    return {std::min(left, room - r), r};
}
