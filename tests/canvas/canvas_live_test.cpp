// End to end: the program connects to the simulated controller, readout graphics
// are put on the canvas for Display records, and the values the link polls reach
// them through the main frame. Screenshots of the canvas go into the build folder.
#include "tests/canvas/live_canvas_fixture.h"

#include "app/canvas/canvas.h"
#include "app/link/comms.h"
#include "app/model/text_ids.h"
#include "app/ui/commands.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "tests/sim/simulator.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {

class CanvasLiveTest : public canvas_live::LiveCanvasFixture {
protected:
    void SetControllerValue(std::uint16_t number, std::int64_t raw) {
        kwsim::SimState s = sim.State();
        if (kwsim::SimParameter* p = s.Find(number)) p->current = raw;
        sim.SetState(s);
    }
};

TEST_F(CanvasLiveTest, ReadoutsOnTheCanvasFollowThePolledValues) {
    CCanvas* canvas = frame->Canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->NewCanvas("Live"));
    // Up to four Display records that offer a graphic, one readout each.
    std::vector<CParameter*> shown;
    for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY]) {
        if (!r.m_graphicTypes || r.m_graphicTypes->empty()) continue;
        const int i = static_cast<int>(shown.size());
        canvas->AddGraphic(r.m_graphicTypes->front(), canvas->mapToGlobal(QPoint(10 + (i % 2) * 200, 10 + (i / 2) * 120)),
                           &r);
        shown.push_back(&r);
        if (shown.size() == 4) break;
    }
    ASSERT_GE(shown.size(), 2u);
    ASSERT_EQ(canvas->Graphics().size(), shown.size());
    for (CGraphicWnd* w : canvas->Graphics()) {
        ASSERT_TRUE(w->LibraryLoaded()) << w->m_def.m_pluginFile;
        w->MoveWindow(kw::CRect(w->WindowRect().left, w->WindowRect().top, w->WindowRect().left + 190,
                                w->WindowRect().top + 110));
    }

    StartSimulator(true);
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return (app.m_comms.GetFlags() & LINK_ONLINE) != 0; }, 10s));
    // The canvas's records are on the poll list and their values arrive.
    const auto polled = app.m_comms.PollList();
    for (CParameter* r : shown)
        EXPECT_NE(std::find(polled.begin(), polled.end(), r->m_number), polled.end()) << r->m_number;
    ASSERT_TRUE(PumpUntil(
        [&] { return std::all_of(shown.begin(), shown.end(), [](CParameter* r) { return r->m_noValue[VE_CURRENT] == 0; }); },
        10s));
    Pump();
    CGraphicWnd* first = canvas->Graphics()[0];
    const QImage before = first->GetSurface().Image().copy();
    canvas->grab().save(QString::fromStdString((std::filesystem::path(KW_BUILD_DIR) / "canvas_live_1.png").string()));

    // The controller's value changes: the readout shows the new one without any repaint asked.
    const auto number = static_cast<std::uint16_t>(shown[0]->m_number);
    const std::uint32_t oldRaw = shown[0]->GetRawValue(VE_CURRENT);
    SetControllerValue(number, oldRaw + 1234);
    ASSERT_TRUE(PumpUntil([&] { return shown[0]->GetRawValue(VE_CURRENT) == oldRaw + 1234; }, 10s));
    Pump();
    EXPECT_NE(first->GetSurface().Image(), before);
    canvas->grab().save(QString::fromStdString((std::filesystem::path(KW_BUILD_DIR) / "canvas_live_2.png").string()));
    frame->CanvasBar()->grab().save(
        QString::fromStdString((std::filesystem::path(KW_BUILD_DIR) / "canvas_bar_live.png").string()));
}

TEST_F(CanvasLiveTest, TheDemonstrationCanvasOpensWithEveryGraphic) {
    std::filesystem::copy_file(std::filesystem::path(KW_SOURCE_DIR) / "resources" / "contracts" / "Engine.can",
                               tree.root / "contracts" / "Engine.can");
    frame->CanvasBar()->RefreshCanvasList();
    EXPECT_EQ(frame->CanvasBar()->CanvasNames(), std::vector<std::string>{"Engine"});
    CCanvas* canvas = frame->Canvas();
    ASSERT_TRUE(canvas->Open("Engine"));
    ASSERT_EQ(canvas->Graphics().size(), 6u);
    EXPECT_EQ(canvas->BoundTotal(), 6);
    for (CGraphicWnd* w : canvas->Graphics()) {
        EXPECT_TRUE(w->LibraryLoaded());
        EXPECT_NE(w->Handle(), nullptr) << w->m_def.m_caption;
        EXPECT_EQ(w->BoundRecords().size(), 1u);
    }
    EXPECT_TRUE(services.messageBox.shown.empty());
}

} // namespace

namespace {

TEST_F(CanvasLiveTest, ClosingTheProgramOffersToSaveAChangedCanvas) {
    CCanvas* canvas = frame->Canvas();
    ASSERT_TRUE(canvas->NewCanvas("Closing"));
    CParameter& record = app.m_config.m_parameters[LIST_DISPLAY][0];
    ASSERT_TRUE(record.m_graphicTypes && !record.m_graphicTypes->empty());
    canvas->AddGraphic(record.m_graphicTypes->front(), canvas->mapToGlobal(QPoint(20, 20)), &record);
    services.messageBox.Script(kw::IDYES);
    frame->CloseNow();
    std::vector<std::string> shown;
    for (const auto& b : services.messageBox.shown) shown.push_back(b.text);
    EXPECT_EQ(shown, std::vector<std::string>{TextTable().GetText(kTextSaveCanvasQuestion)});
    EXPECT_TRUE(std::filesystem::exists(tree.root / "contracts" / "Closing.can"));
}

} // namespace
