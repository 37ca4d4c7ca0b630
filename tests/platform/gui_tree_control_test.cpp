/*
 * Checks TreeControl, a tree widget whose items are addressed by TreeItemHandle values that the
 * tests cast to QTreeWidgetItem pointers. Tests build trees with InsertItem, then walk them with
 * the sibling, child, parent and visible-item calls and compare handles. They check that caption
 * bytes round-trip while the widget shows converted text, and that handles not from the tree or
 * already deleted are refused. They also check that the selection callback fires for program and
 * mouse selection but not for repeats or clearing, and that visible stepping follows expansion.
 */
#include "platform/gui/tree_control.h"

#include "tests/platform/gui_app.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using kw::TreeControl;
using kw::TreeItemHandle;

class TreeControlTest : public testing::Test {
protected:
    void SetUp() override { kw_test::App(); }
};

TEST_F(TreeControlTest, InsertBuildsTheTreeInOrderWithStableHandles) {
    TreeControl tree;
    // kTreeRoot and a null parent both add at top level, and each insert goes after the parent's
    // existing children.
    TreeItemHandle engine = tree.InsertItem("Engine", kw::kTreeRoot);
    TreeItemHandle speed = tree.InsertItem("Speed", engine);
    TreeItemHandle fuel = tree.InsertItem("Fuel", nullptr);  // null parent: top level too
    TreeItemHandle temps = tree.InsertItem("Temperatures", engine);
    TreeItemHandle oil = tree.InsertItem("Oil", temps);
    ASSERT_NE(engine, nullptr);

    // More items elsewhere do not move the earlier handles.
    for (int i = 0; i < 200; ++i) tree.InsertItem("x" + std::to_string(i), fuel);

    // The 200 extra children of Fuel must leave every earlier handle pointing at the same item.
    // Five named items plus 200 gives the count of 205.
    EXPECT_EQ(tree.GetRootItem(), engine);
    EXPECT_EQ(tree.GetNextSiblingItem(engine), fuel);
    EXPECT_EQ(tree.GetPrevSiblingItem(fuel), engine);
    EXPECT_EQ(tree.GetNextSiblingItem(fuel), nullptr);
    EXPECT_EQ(tree.GetChildItem(engine), speed);
    EXPECT_EQ(tree.GetNextSiblingItem(speed), temps) << "inserted as the last child";
    EXPECT_EQ(tree.GetParentItem(oil), temps);
    EXPECT_EQ(tree.GetParentItem(engine), nullptr);
    EXPECT_EQ(tree.GetChildItem(oil), nullptr);
    EXPECT_EQ(tree.GetItemText(temps), "Temperatures");
    EXPECT_EQ(tree.GetCount(), 205);
}

TEST_F(TreeControlTest, CaptionBytesComeBackUnchanged) {
    TreeControl tree;
    // The caption is stored as given and returned unchanged, while the widget shows its UTF-8
    // conversion.
    const std::string caption = "Temp\xE9rature \xB0" "C";  // Windows-1252
    TreeItemHandle item = tree.InsertItem(caption);
    EXPECT_EQ(tree.GetItemText(item), caption);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QString::fromUtf8("Temp\xC3\xA9rature \xC2\xB0" "C"));
}

TEST_F(TreeControlTest, UnknownHandlesAreRefusedNotFollowed) {
    TreeControl tree;
    TreeItemHandle a = tree.InsertItem("A");
    int local = 0;
    // A pointer that never came from the tree must be rejected by each call rather than followed.
    TreeItemHandle foreign = &local;
    EXPECT_EQ(tree.InsertItem("child", foreign), nullptr);
    EXPECT_EQ(tree.GetItemText(foreign), "");
    EXPECT_FALSE(tree.SelectItem(foreign));
    EXPECT_FALSE(tree.Expand(foreign));
    EXPECT_EQ(tree.GetParentItem(foreign), nullptr);

    // After DeleteAllItems, even a handle the tree once returned is unknown.
    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    EXPECT_FALSE(tree.IsItem(a)) << "a deleted item's handle is dead";
    EXPECT_EQ(tree.GetItemText(a), "");
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

TEST_F(TreeControlTest, SelectionRaisesTheCallbackForProgramAndOperator) {
    TreeControl tree;
    TreeItemHandle a = tree.InsertItem("A");
    TreeItemHandle b = tree.InsertItem("B");
    TreeItemHandle b1 = tree.InsertItem("B1", b);
    std::vector<std::pair<TreeItemHandle, TreeItemHandle>> changes;
    // The callback receives the new selection and the previous one, which is null before the first
    // selection.
    tree.SetSelectionChanged([&](TreeItemHandle now, TreeItemHandle before) { changes.emplace_back(now, before); });

    ASSERT_TRUE(tree.SelectItem(a));
    ASSERT_TRUE(tree.SelectItem(b1));
    EXPECT_EQ(tree.GetSelectedItem(), b1);
    // Selecting a child expands its parent so the item can be seen.
    EXPECT_TRUE(tree.IsExpanded(b)) << "selecting shows the item";
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0], std::make_pair(a, TreeItemHandle(nullptr)));
    EXPECT_EQ(changes[1], std::make_pair(b1, a));

    tree.resize(200, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QRect rect = tree.visualItemRect(static_cast<QTreeWidgetItem*>(a));
    // A mouse click on A goes through the same callback, reporting A with B1 as the previous
    // selection.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2], std::make_pair(a, b1));

    tree.SelectItem(a);  // already selected: no change to report
    EXPECT_EQ(changes.size(), 3u);
    tree.DeleteAllItems();
    EXPECT_EQ(changes.size(), 3u) << "emptying the tree reports nothing";
}

TEST_F(TreeControlTest, VisibleSteppingFollowsExpansion) {
    TreeControl tree;
    TreeItemHandle a = tree.InsertItem("A");
    TreeItemHandle a1 = tree.InsertItem("A1", a);
    TreeItemHandle b = tree.InsertItem("B");
    // Item data is 0 for items that were never given any.
    tree.SetItemData(a1, 42);
    EXPECT_EQ(tree.GetItemData(a1), 42u);
    EXPECT_EQ(tree.GetItemData(b), 0u);

    // A1 is skipped while A is collapsed. After expanding, stepping goes A, A1, B, and stepping
    // back from A or forward from B gives null.
    EXPECT_EQ(tree.GetNextVisibleItem(a), b) << "collapsed children are skipped";
    ASSERT_TRUE(tree.Expand(a));
    EXPECT_EQ(tree.GetNextVisibleItem(a), a1);
    EXPECT_EQ(tree.GetNextVisibleItem(a1), b);
    EXPECT_EQ(tree.GetPrevVisibleItem(b), a1);
    EXPECT_EQ(tree.GetPrevVisibleItem(a), nullptr);
    EXPECT_EQ(tree.GetNextVisibleItem(b), nullptr);
    // Collapsing hides A1 again, and toggling reopens it.
    ASSERT_TRUE(tree.Expand(a, kw::TreeExpand::Collapse));
    EXPECT_EQ(tree.GetNextVisibleItem(a), b);
    ASSERT_TRUE(tree.Expand(a, kw::TreeExpand::Toggle));
    EXPECT_TRUE(tree.IsExpanded(a));

    tree.resize(200, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const int perItem = tree.visualItemRect(static_cast<QTreeWidgetItem*>(a)).height();
    ASSERT_GT(perItem, 0);
    // The visible count is the viewport height divided by one row's height, rounded down. For
    // example, a 180-pixel viewport with 20-pixel rows gives 9.
    EXPECT_EQ(tree.GetVisibleCount(), tree.viewport()->height() / perItem);
}

} // namespace
