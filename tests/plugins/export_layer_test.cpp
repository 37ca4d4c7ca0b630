// The export layer with a graphic class of the test's own: handle-0 rules, one
// operation per call, exceptions swallowed, failed creation leaves nothing.
#include "plugins/framework/export_layer.h"

#include "platform/gui/menu.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using kw::plugin::ExportLayer;

namespace {

// Every operation logs itself; "throw" in the definition makes every operation after
// creation throw, "refuse" fails the parse, "unfinished" the after-parse step.
struct Probe {
    // Shared by every Probe. SetUp clears it, and the tests compare the exact sequence of entries,
    // so an export that calls its operation twice or not at all shows up.
    static inline std::vector<std::string> log;
    // Counts live Probes. TearDown expects 0, so any graphic the layer creates and never deletes
    // fails the test.
    static inline int alive = 0;
    // RequestDetails answers from this constant. HandleZeroDoesNothing expects its value, 3, even
    // for a null handle.
    static constexpr int kDetails = GRAPHIC_EDITS_VALUE | GRAPHIC_WANTS_TICKS;

    // Only ParseDefinition sets this. After a "throw" creation, each operation logs itself and
    // then throws.
    bool throws = false;
    // FinishCreate returns this, so "unfinished" parses successfully but still fails creation at
    // the after-parse step.
    bool finish = true;
    Probe() { ++alive; }
    virtual ~Probe() { --alive; log.push_back("~"); }

    // The entry is logged before the throw, so ExceptionsAreSwallowed can count 14 attempted
    // operations although each one threw.
    void Op(const std::string& name) {
        log.push_back(name);
        if (throws) throw std::runtime_error(name);
    }
    // The logged definition shows what the layer passed. A preview with a null definition pointer
    // arrives here as an empty string, logged as "Parse:".
    bool ParseDefinition(const std::string& d) {
        log.push_back("Parse:" + d);
        throws = d == "throw";
        finish = d != "unfinished";
        // This throws before the return, so "explode" tests an exception during creation rather
        // than a refusal.
        if (d == "explode") throw std::bad_alloc();
        return d != "refuse";
    }
    bool FinishCreate() { return finish; }
    void Paint(kw::CDC*) { Op("Paint"); }
    void AssignParameter(CParameter*, int e) { Op("Assign" + std::to_string(e)); }
    void ParameterUpdate(kw::CDC*, CParameter*) { Op("Update"); }
    bool IsParameterUsed(CParameter*) { Op("Used"); return true; }
    // The rectangle is encoded in the entry so the argument order can be checked: PrintGraphic(h,
    // dc, nullptr, 1, 2, 3, 4) must log "Print1234", that is left, top, right, bottom.
    void Print(kw::CDC*, kw::CPrintInfo*, const kw::CRect& r) {
        Op("Print" + std::to_string(r.left) + std::to_string(r.top) + std::to_string(r.right) + std::to_string(r.bottom));
    }
    void DrawListImage(kw::CDC*, const kw::CRect&) { Op("Preview"); }
    // Only x is logged: the point {3, 4} gives "Down3".
    void LeftMouseDown(kw::UINT, kw::CPoint p) { Op("Down" + std::to_string(p.x)); }
    void LeftMouseUp(kw::UINT, kw::CPoint) { Op("Up"); }
    void MouseMove(kw::UINT, kw::CPoint) { Op("Move"); }
    void TimerTick() { Op("Tick"); }
    // 7 reaches the caller only when nothing is thrown. In the throwing test the export reports 0.
    int CreateRightMenu(kw::CMenu*, kw::CPoint) { Op("Menu"); return 7; }
    void RightMenuAction(kw::UINT id) { Op("Action" + std::to_string(id)); }
    // This does not go through Op, so it never throws and never logs, and the throwing test still
    // gets 4.
    int RequestNumberParameters() const { return 4; }
    void CommsStateNotification(int s) { Op("Comms" + std::to_string(s)); }
    // SaveGraphic and LoadGraphic both land here. The archive's storing flag tells which export
    // made the call.
    void Serialize(kw::CArchive& a) { Op(a.IsStoring() ? "Save" : "Load"); }
};

// A kind that answers the menus and mouse in the export itself and counts constantly.
struct Plain {
    // The layer answers RequestNumberParameters from this constant: 3 for a handle, 0 for a null
    // one.
    static constexpr int kNumberParameters = 3;
    bool ParseDefinition(const std::string&) { return true; }
    void Paint(kw::CDC*) {}
    void AssignParameter(CParameter*, int) {}
    void ParameterUpdate(kw::CDC*, CParameter*) {}
    bool IsParameterUsed(CParameter*) { return false; }
    void Print(kw::CDC*, kw::CPrintInfo*, const kw::CRect&) {}
    void DrawListImage(kw::CDC*, const kw::CRect&) {}
    virtual ~Plain() = default;
};

using L = ExportLayer<Probe>;

class ExportLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kw_test::PluginApp();
        // The log is static and survives from one test to the next, so each test starts by
        // emptying it.
        Probe::log.clear();
    }
    void TearDown() override { EXPECT_EQ(Probe::alive, 0); }

    // CreateGraphic takes a pointer to the definition. A null pointer gives a null handle.
    GraphicHandle Create(const std::string& d) { return L::CreateGraphic(&d); }

    // Calls every handle export once.
    void CallAll(GraphicHandle h) {
        kw_test::ImageDC dc(10, 10);
        CParameter record = kw_test::ParamBuilder().Build();
        const kw::POINT p{3, 4};
        kw::CMenu menu;
        menu.CreatePopupMenu();
        // The default archive stores and the one built from bytes loads, giving "Save" and then
        // "Load".
        kw::CArchive storing;
        kw::CArchive loading(std::vector<uint8_t>{});
        // Cleared so that results holds exactly four answers, in order: IsParameterUsed,
        // CreateRightMenu, RequestNumberParameters, RequestDetails.
        results.clear();
        // Fourteen of these calls reach a logging operation. RequestNumberParameters and
        // RequestDetails are answered without Op.
        L::PaintGraph(h, &dc.dc());
        L::AssignParameter(h, &record, 2);
        L::ParameterUpdate(h, &dc.dc(), &record);
        results.push_back(L::IsParameterUsed(h, &record));
        L::LeftMouseDown(h, 0, &p);
        L::LeftMouseUp(h, 0, &p);
        L::MouseMove(h, 0, &p);
        L::TimerTick(h);
        results.push_back(L::CreateRightMenu(h, &menu, &p));
        L::RightMenuAction(h, 503);
        results.push_back(L::RequestNumberParameters(h));
        L::PrintGraphic(h, &dc.dc(), nullptr, 1, 2, 3, 4);
        L::SaveGraphic(h, &storing);
        L::LoadGraphic(h, &loading);
        L::CommsStateNotification(h, 1);
        results.push_back(L::RequestDetails(h));
    }
    std::vector<int> results;
};

TEST_F(ExportLayerTest, EachExportIsOneOperation) {
    GraphicHandle h = Create("good");
    ASSERT_NE(h, nullptr);
    // Drops the "Parse:good" entry left by creation, so only the exports' own operations are
    // compared.
    Probe::log.clear();
    CallAll(h);
    const std::vector<std::string> expected = {"Paint", "Assign2", "Update", "Used", "Down3", "Up", "Move",
                                               "Tick", "Menu", "Action503", "Print1234", "Save", "Load",
                                               "Comms1"};
    EXPECT_EQ(Probe::log, expected);
    // IsParameterUsed's true becomes 1, the menu gives 7, the Probe gives 4 and the constant gives
    // 3.
    EXPECT_EQ(results, (std::vector<int>{1, 7, 4, 3}));
    L::DestroyGraphic(h);
}

TEST_F(ExportLayerTest, HandleZeroDoesNothing) {
    CallAll(nullptr);
    EXPECT_TRUE(Probe::log.empty());
    // Zero results, but RequestDetails keeps its constant.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 3}));
    // Destroying a null handle must simply return.
    L::DestroyGraphic(nullptr);
    KwGraphicBlock empty;  // a block whose graphic is gone
    CallAll(&empty);
    EXPECT_TRUE(Probe::log.empty());
}

TEST_F(ExportLayerTest, ExceptionsAreSwallowed) {
    GraphicHandle h = Create("throw");
    ASSERT_NE(h, nullptr);
    Probe::log.clear();
    CallAll(h);  // every operation throws
    // One entry per operation shows that each export reached the Probe once and that no exception
    // escaped to the test.
    EXPECT_EQ(Probe::log.size(), 14u);
    // Operations that throw answer 0. The two answered without Op keep 4 and 3.
    EXPECT_EQ(results, (std::vector<int>{0, 0, 4, 3}));
    L::DestroyGraphic(h);

    // A preview whose parse throws draws nothing and leaks nothing.
    kw_test::ImageDC dc(10, 10);
    const std::string explode = "explode";
    const kw::RECT item{0, 0, 10, 10};
    // The bad_alloc from the parse must be caught inside the export. TearDown's alive check shows
    // the temporary graphic was deleted.
    L::DrawListImage(&dc.dc(), &item, &explode);
}

TEST_F(ExportLayerTest, FailedCreationLeavesNothingAndANewOneWorks) {
    // Three ways to fail are tried: the parse returns false, FinishCreate returns false, or the
    // parse throws. Each must return null and leave no Probe alive.
    for (const char* bad : {"refuse", "unfinished", "explode"}) {
        EXPECT_EQ(Create(bad), nullptr) << bad;
        EXPECT_EQ(Probe::alive, 0) << bad;
    }
    EXPECT_EQ(L::CreateGraphic(nullptr), nullptr);
    GraphicHandle h = Create("good");
    ASSERT_NE(h, nullptr);
    L::DestroyGraphic(h);
}

TEST_F(ExportLayerTest, PreviewUsesATemporaryGraphicWhateverTheDefinition) {
    kw_test::ImageDC dc(10, 10);
    const kw::RECT item{0, 0, 10, 10};
    const std::string refused = "refuse";
    L::DrawListImage(&dc.dc(), &item, &refused);
    L::DrawListImage(&dc.dc(), &item, nullptr);
    L::DrawListImage(nullptr, &item, &refused);
    // A preview parses, draws and deletes a temporary graphic even when the parse refuses. The
    // call with a null device context adds no entries, so no graphic is made for it.
    EXPECT_EQ(Probe::log, (std::vector<std::string>{"Parse:refuse", "Preview", "~", "Parse:", "Preview", "~"}));
}

TEST(ExportLayerDefaults, MissingOperationsAnswerInTheExport) {
    using P = ExportLayer<Plain>;
    const std::string d = "x";
    GraphicHandle h = P::CreateGraphic(&d);
    ASSERT_NE(h, nullptr);
    kw::CMenu menu;
    menu.CreatePopupMenu();
    const kw::POINT p{1, 1};
    // Plain has no CreateRightMenu, so the export answers 1 itself and adds no menu items. For a
    // null handle it answers 0.
    EXPECT_EQ(P::CreateRightMenu(h, &menu, &p), 1);
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    EXPECT_EQ(P::CreateRightMenu(nullptr, &menu, &p), 0);
    // Plain has no RightMenuAction or mouse handlers, so these calls must simply return.
    P::RightMenuAction(h, 502);
    P::LeftMouseDown(nullptr, 0, &p);
    EXPECT_EQ(P::RequestNumberParameters(h), 3);
    EXPECT_EQ(P::RequestNumberParameters(nullptr), 0);
    P::DestroyGraphic(h);
}

} // namespace
