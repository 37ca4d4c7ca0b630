// Page counting of a print run, apart from any printer.
#include "app/ui/print_layout.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(PrintLayout, PagesHoldRowsPerPageLessTheHeader) {
    struct Case { int items, rowsPerPage, pages; };
    const Case cases[] = {
        {0, 45, 1}, {1, 45, 1}, {44, 45, 1}, {45, 45, 2}, {88, 45, 2}, {89, 45, 3},
        // The smallest page still holds one item; nothing divides by zero.
        {5, 2, 5}, {5, 1, 5}, {5, 0, 5}, {5, -3, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PagesFor(c.items, c.rowsPerPage), c.pages) << c.items << " items, " << c.rowsPerPage << " rows";
}

TEST(PrintLayout, RatioRowHeightAndRowsPerPageHaveFloors) {
    EXPECT_EQ(PrintRatio(3300, 768), 4);
    EXPECT_EQ(PrintRatio(500, 768), 1);   // a preview page smaller than the screen
    EXPECT_EQ(PrintRatio(3300, 0), 1);
    EXPECT_EQ(RowsPerPage(3300, 60), 47);
    EXPECT_EQ(RowsPerPage(3300, 0), 3292);
    EXPECT_EQ(RowsPerPage(100, 60), 2);   // a page shorter than its header and footer
}

TEST(PrintLayout, AllBranchesCountAndFindTheirPages) {
    // Branches of 0, 10 and 100 parameters at 45 rows a page: 0 + 1 + 3 pages.
    const std::vector<int> counts = {0, 10, 100};
    const std::vector<int> pages = BranchPages(counts, 45);
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(LastPage(PRINT_ALL_BRANCHES, 0, counts, 45), 4);

    struct Spot { int page, branch, itemsBefore; };
    const Spot spots[] = {{1, 1, 0}, {2, 2, 0}, {3, 2, 44}, {4, 2, 88}, {5, 3, 0}};
    for (const Spot& s : spots) {
        const BranchPageSpot got = FindBranchPage(pages, s.page, 45);
        EXPECT_EQ(got.branch, s.branch) << "page " << s.page;
        if (s.branch < 3) EXPECT_EQ(got.itemsBefore, s.itemsBefore) << "page " << s.page;
    }
}

TEST(PrintLayout, LastPageByChoice) {
    const std::vector<int> none;
    EXPECT_EQ(LastPage(PRINT_BRANCH, 89, none, 45), 3);
    EXPECT_EQ(LastPage(PRINT_CANVAS, 500, none, 45), 1);
    EXPECT_EQ(LastPage(PRINT_ALARM_LOG, 0, none, 45), 1);
    EXPECT_EQ(LastPage(PRINT_ALARM_LINES, 45, none, 45), 2);
    EXPECT_EQ(LastPage(5, 10, none, 45), 0);
    EXPECT_EQ(LastPage(-1, 10, none, 45), 0);
}

TEST(PrintLayout, GappedSelectionCountsTheLinesItPrints) {
    // Lines 3 and 9 selected: lines 3 to 9 print, and the pages are counted from those seven.
    const AlarmLineRange range = AlarmPrintRange(PRINT_ALARM_LINES, 40, {9, 3});
    EXPECT_EQ(range.first, 3);
    EXPECT_EQ(range.last, 9);
    EXPECT_EQ(range.Count(), 7);
    EXPECT_EQ(LastPage(PRINT_ALARM_LINES, range.Count(), {}, 4), 3);  // 3 lines a page

    const AlarmLineRange whole = AlarmPrintRange(PRINT_ALARM_LOG, 40, {9, 3});
    EXPECT_EQ(whole.first, 1);
    EXPECT_EQ(whole.Count(), 40);
    EXPECT_EQ(AlarmPrintRange(PRINT_ALARM_LINES, 40, {}).Count(), 0);
}

TEST(PrintLayout, ColumnWidthsSplitThePageByTable) {
    struct Case { int mode, gridColumns; std::vector<int> widths; };
    const Case cases[] = {
        {0, 7, {215, 139, 86, 139, 139, 139, 139}},
        {0, 6, {250, 162, 100, 162, 162, 162}},
        {0, 3, {487, 317, 195}},
        {1, 3, {487, 317, 195}},
        {2, 2, {714, 285}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnWidths(ParameterTable(c.mode, c.gridColumns), 1000), c.widths) << "mode " << c.mode;
    const std::vector<int> log = ColumnWidths(PrintTable::AlarmLog, 1000);
    EXPECT_EQ(log, (std::vector<int>{204, 224, 408, 163}));
    EXPECT_LE(std::accumulate(log.begin(), log.end(), 0), 1000);
}

TEST(PrintLayout, FooterTextsThatDoNotFitShareTheLineWithoutMeeting) {
    struct Case {
        const char* what;
        int left, right;
        FooterWidths widths;
    };
    // A line of 1000 with 20 between the texts: 980 to share.
    const Case cases[] = {
        {"both fit", 500, 300, {500, 300}},
        {"both fit exactly", 680, 300, {680, 300}},
        {"a long left beside a short right", 900, 300, {680, 300}},
        {"a short left beside a long right", 200, 900, {200, 780}},
        {"both long", 900, 900, {490, 490}},
        {"a long left beside a right of more than half", 900, 600, {490, 490}},
        {"nothing on the right", 1500, 0, {980, 0}},
    };
    for (const Case& c : cases) {
        const FooterWidths got = SplitFooterLine(1000, 20, c.left, c.right);
        EXPECT_EQ(got.left, c.widths.left) << c.what;
        EXPECT_EQ(got.right, c.widths.right) << c.what;
        EXPECT_LE(got.left + 20 + got.right, 1000) << c.what;
    }
    // A line narrower than the gap leaves no room at all.
    const FooterWidths none = SplitFooterLine(10, 20, 50, 50);
    EXPECT_EQ(none.left + none.right, 0);
}
