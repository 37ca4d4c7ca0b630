// The comparison of the contract's Edit parameters with the controller's, the
// Compare dialog and its grid, and the change to a factory value.
#include "tests/ui/ui_fixture.h"

#include "app/link/comms.h"
#include "app/model/edit_info.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/change_to_factory_dialog.h"
#include "app/ui/compare_dialog.h"
#include "app/ui/compare_grid.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <vector>

using namespace ui_test;

namespace {

// Compares the contract's Edit parameters with what the controller reports, held in the global
// edit info map.
class CompareTest : public FrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        // The controller reports exactly what the contract holds.
        g_editInfoMap.RemoveAll();
        // Every Edit record reports its own values, so each test starts from "all equal" and only
        // changes or removes the entries it needs.
        for (CParameter& r : Edit()) g_editInfoMap.SetAt(r.m_number, r.GetEditInfo());
    }
    void TearDown() override {
        // The responder is cleared, and the link flags are dropped before the base teardown. The
        // UI mode is reset last, after the frame has gone.
        kw::SetDialogResponder(nullptr);
        app.m_comms.ClearFlags(LINK_ONLINE | LINK_CONNECTED);
        FrameFixture::TearDown();
        SetUiMode(UiMode::Display);
    }
    CParameterList& Edit() { return app.m_config.m_parameters[LIST_EDIT]; }
    // Linear search of the Edit list. On an unknown number it records a failure and returns the
    // first record, so the test goes on instead of stopping.
    CParameter& Record(std::uint32_t number) {
        for (CParameter& r : Edit())
            if (r.m_number == number) return r;
        ADD_FAILURE() << "no Edit record " << number;
        return Edit()[0];
    }
    // The result of Find is used without a check, so this is called only for numbers still in the
    // map.
    EditInfo& Reported(std::uint32_t number) { return *g_editInfoMap.Find(number); }

};

// CompareWithController returns 0 when all records are equal, 1 when some differ, and 2 when any
// is missing. A missing record gives 2 whether it comes before or after a difference in the list.
TEST_F(CompareTest, CompareResultAndDiffersFlags) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> changed;  // a reported high limit one lower
        std::vector<std::uint32_t> missing;  // not reported at all
        int result;
    };
    const Case cases[] = {
        {"all equal", {}, {}, 0},
        {"one differs", {3}, {}, 1},
        {"two differ", {3, 7}, {}, 1},
        {"one missing", {}, {20}, 2},
        {"missing after a difference", {3}, {20}, 2},
        {"missing before a difference", {20}, {1}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_editInfoMap.RemoveAll();
        for (CParameter& r : Edit()) {
            // Every flag starts at 1, so the check below proves that the compare clears the flag
            // of equal records and of missing ones, not just sets it on differing ones.
            r.m_differs = 1;  // stale flags of an earlier connect
            g_editInfoMap.SetAt(r.m_number, r.GetEditInfo());
        }
        for (std::uint32_t n : k.changed) Reported(n).value[VE_HIGH_LIMIT] -= 1;
        for (std::uint32_t n : k.missing) g_editInfoMap.RemoveKey(n);
        EXPECT_EQ(app.CompareWithController(), k.result);
        for (CParameter& r : Edit()) {
            // A record should be flagged only if it was changed and is still reported. In the case
            // "missing after a difference", record 3 is flagged while the missing record 20 is
            // not.
            const bool changed = std::count(k.changed.begin(), k.changed.end(), r.m_number) != 0 &&
                                 std::count(k.missing.begin(), k.missing.end(), r.m_number) == 0;
            EXPECT_EQ(r.m_differs != 0, changed) << r.m_number;
        }
    }
}

TEST_F(CompareTest, TakeAndSendSideUpdateOnlyReportedRecords) {
    Reported(2).value[VE_PRESET] += 10;
    Reported(2).accessLevel = 9;  // kept within 0..5
    // Record 4's values stay equal; only its level is reported differently.
    Reported(4).accessLevel = 1;
    g_editInfoMap.RemoveKey(20);
    const EditInfo before20 = Record(20).GetEditInfo();
    // The result is 2 because record 20 is no longer reported.
    ASSERT_EQ(app.CompareWithController(), 2);

    // Send side (not connected: nothing is written, the marks stay for a later Save).
    app.SendFileValuesToController();
    EXPECT_EQ(Record(2).m_accessLevel, 5);
    EXPECT_EQ(Record(4).m_accessLevel, 1);
    for (int e = VE_CURRENT; e <= VE_HIGH_LIMIT; ++e) {
        EXPECT_EQ(Record(2).m_changeMark[e], MARK_CHANGED);
        EXPECT_EQ(Record(4).m_changeMark[e], MARK_NONE);
        EXPECT_EQ(Record(20).m_changeMark[e], MARK_NONE);
    }
    EXPECT_EQ(Record(2).m_changeMark[kAccessMark], MARK_NONE);
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, TextTable().GetText(227));

    // Take side.
    app.TakeControllerValues();
    EditInfo expected2 = Reported(2);
    expected2.accessLevel = 5;
    EXPECT_EQ(Record(2).GetEditInfo(), expected2);
    for (int m : Record(2).m_changeMark) EXPECT_EQ(m, MARK_NONE);
    EXPECT_EQ(Record(20).GetEditInfo(), before20);
}

TEST_F(CompareTest, GridShowsBothSidesOfDifferingRecordsOnly) {
    Reported(3).value[VE_HIGH_LIMIT] -= 1;  // differs in its high limit only
    g_editInfoMap.RemoveKey(20);
    // The stale flag on the missing record is cleared by the compare, so only record 3 reaches the
    // grid.
    Record(20).m_differs = 1;
    ASSERT_EQ(app.CompareWithController(), 2);

    CCompareGrid grid;
    grid.Fill(Edit(), g_editInfoMap, 1240);
    // The row count leaves out the header row 0, so one differing record gives a count of 1.
    ASSERT_EQ(grid.GetRowCount(), 1);
    ASSERT_EQ(grid.GetColCount(), 9);
    // The headers are texts 242 to 250 in columns 1 to 9.
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(grid.GetValue(0, c), TextTable().GetText(241 + c)) << c;
    EXPECT_EQ(grid.GetColWidth(1), 200);
    for (int c = 2; c <= 9; ++c) EXPECT_EQ(grid.GetColWidth(c), 130) << c;

    CParameter& r = Record(3);
    const EditInfo& info = Reported(3);
    // Columns 2 to 5 hold the file's four elements as the record formats them, and columns 6 to 9
    // hold the controller's raw values formatted by the same record.
    std::vector<std::string> expected{r.m_name};
    for (int e = 0; e < 4; ++e) expected.push_back(r.FormatValue(e));
    for (int e = 0; e < 4; ++e) expected.push_back(r.FormatRawValue(e, info.value[e]));
    std::vector<std::string> shown;
    for (int c = 1; c <= 9; ++c) shown.push_back(grid.GetValue(1, c));
    EXPECT_EQ(shown, expected);
    // Index 4 is the file's high limit and index 8 the controller's, so they differ; indexes 1 and
    // 5 are the unchanged current values on both sides.
    EXPECT_NE(shown[4], shown[8]);
    EXPECT_EQ(shown[1], shown[5]);
    for (int c = 1; c <= 9; ++c) EXPECT_TRUE(grid.IsCellReadOnly(1, c));

    // A state record shows its texts on both sides.
    Reported(12).value[VE_CURRENT] = 3;
    ASSERT_EQ(app.CompareWithController(), 2);
    grid.Fill(Edit(), g_editInfoMap, 1240);
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetValue(2, 1), Record(12).m_name);
    EXPECT_EQ(grid.GetValue(2, 6), "Test");

    // Refilled with nothing differing: headers and one empty row.
    for (CParameter& rec : Edit()) rec.m_differs = 0;
    grid.Fill(Edit(), g_editInfoMap, 1240);
    EXPECT_EQ(grid.GetRowCount(), 1);
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(grid.GetValue(1, c), "") << c;
}

// The dialog's title and both button texts come from texts 239 to 241, and its grid lists the one
// differing record.
TEST_F(CompareTest, DialogEndsOnlyThroughItsTwoButtons) {
    Reported(7).value[VE_CURRENT] += 1;
    ASSERT_EQ(app.CompareWithController(), 1);
    CCompareDlg dlg(frame, Edit());
    EXPECT_EQ(dlg.windowTitle().toStdString(), TextTable().GetText(239));
    EXPECT_EQ(dlg.OkButton()->text().toStdString(), TextTable().GetText(240));
    EXPECT_EQ(dlg.SendFileValuesButton()->text().toStdString(), TextTable().GetText(241));
    EXPECT_EQ(dlg.Grid().GetValue(1, 1), Record(7).m_name);

    dlg.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &escape);
    // Escape and close are both refused, and the dialog stays up. Only the buttons end it, and
    // each gives its own result.
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    dlg.SendFileValuesButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), CCompareDlg::kSendFileValues);
}

TEST_F(CompareTest, ChangeToFactoryDialogTextsAndResult) {
    CParameter& r = Record(7);  // Governor gain: factory 0.250, 0.150 .. 0.400
    struct Case {
        int column;
        int answer;
    };
    // The cancel case runs first, so the first OK starts from the record as loaded; the column 6
    // case then runs on top of the column 5 change.
    for (const Case k : {Case{5, kw::IDCANCEL}, Case{5, kw::IDOK}, Case{6, kw::IDOK}}) {
        SCOPED_TRACE(k.column);
        // Column 5 gives kind 1 and column 6 kind 2. The kind picks the caption (199 + kind), the
        // prompt (202 + kind), the factory element shown, and the preset element that OK
        // overwrites.
        const int kind = k.column - 4;
        std::string caption, prompt, value;
        kw::SetDialogResponder([&](int id, QDialog* dlg) -> std::optional<int> {
            EXPECT_EQ(id, CChangeToFactoryDlg::kDialogId);
            caption = dlg->windowTitle().toStdString();
            prompt = dlg->findChild<QLabel*>("ctl_1045")->text().toStdString();
            value = dlg->findChild<QLabel*>("ctl_1057")->text().toStdString();
            return k.answer;
        });
        const EditInfo before = r.GetEditInfo();
        // ChangeToFactory returns true only when the operator answered OK.
        EXPECT_EQ(ChangeToFactory(frame, r, k.column), k.answer == kw::IDOK);
        EXPECT_EQ(caption, TextTable().GetText(199 + kind));
        EXPECT_EQ(prompt, TextTable().GetText(202 + kind));
        EXPECT_EQ(value, r.FormatValue(VE_FACTORY_DEFAULT + kind));
        if (k.answer == kw::IDOK) {
            EXPECT_EQ(r.GetRawValue(VE_PRESET + kind), r.GetRawValue(VE_FACTORY_DEFAULT + kind));
            EXPECT_EQ(r.m_changeMark[VE_PRESET + kind], MARK_CHANGED);
        } else {
            EXPECT_EQ(r.GetEditInfo(), before);
            EXPECT_EQ(r.m_changeMark[VE_PRESET + kind], MARK_NONE);
        }
    }
    // After all three cases, the low limit still shows the contract's 0.150.
    EXPECT_EQ(Record(7).FormatValue(VE_LOW_LIMIT), "0.150");
}

} // namespace
