// The demonstration canvases: every graphic kind of the sample contract on a page,
// made by the program's own canvas and its plug-ins, and opened at start-up
// against the simulated controller. Each page is rendered into the build folder.
#include "tests/canvas/live_canvas_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/geometry.h"
#include "platform/core/ui_services.h"
#include "app/link/comms.h"
#include "app/ui/commands.h"
#include "app/ui/ui_mode.h"
#include "platform/gui/modal.h"
#include "tests/sim/simulator.h"

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace ui_test;
using namespace std::chrono_literals;

namespace {


struct Placed {
    int typeId;
    int number;  // the Display parameter the graphic is dropped on
    kw::CRect rect;
};

struct DemoCanvas {
    const char* name;
    std::vector<Placed> graphics;
};

// The pages after "Engine" (the readouts), sorted after it as the bar lists them.
// Rectangles are reference units: the program's canvas is half the screen wide and
// nearly all of it high (400 x 550 of them). Edges on a grid of 25 units convert to
// whole pixels of a 1024 x 768 screen and back without drift.
const std::vector<DemoCanvas>& DemoCanvases() {
    static const std::vector<DemoCanvas> pages = {
        {"Gauges",
         {{40, 100, kw::CRect(0, 0, 200, 200)},
          {41, 101, kw::CRect(200, 0, 400, 150)},
          {70, 12, kw::CRect(200, 150, 250, 200)},
          {80, 12, kw::CRect(250, 150, 400, 200)},
          {42, 102, kw::CRect(0, 225, 125, 525)},
          {44, 105, kw::CRect(150, 225, 250, 525)}}},
        {"Graphs",
         {{50, 102, kw::CRect(0, 0, 400, 250)},
          {60, 100, kw::CRect(0, 275, 400, 525)}}},
        {"Levels",
         {{43, 104, kw::CRect(0, 0, 400, 125)},
          {45, 103, kw::CRect(0, 150, 400, 275)},
          {90, 100, kw::CRect(0, 300, 400, 550)}}},
        {"Temperature trace", {{91, 102, kw::CRect(0, 0, 300, 450)}}},
        {"View point", {{100, 100, kw::CRect(0, 0, 400, 500)}}},
        {"View surface", {{101, 102, kw::CRect(0, 0, 400, 500)}}},
    };
    return pages;
}

kw::CRect OnScreen(const kw::CRect& reference) {
    return canvas_geometry::FromReference(reference, kw::Screen().Width(), kw::Screen().Height());
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Overlap(const kw::CRect& a, const kw::CRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

CParameter* DisplayRecord(CKWkestrelApp& app, int number) {
    for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
        if (static_cast<int>(r.m_number) == number) return &r;
    return nullptr;
}

class DemoCanvasTest : public canvas_live::LiveCanvasFixture {
protected:
    // The staged canvases lie in the contract folder before the load, which opens the first.
    void BeforeLoad() override {
        for (const auto& entry : fs::directory_iterator(fs::path(KW_STAGE_DIR) / "contracts"))
            if (entry.path().extension() == ".can")
                fs::copy_file(entry.path(), tree.root / "contracts" / entry.path().filename());
    }
};

// The committed pages are what the canvas writes for the layout above, byte for
// byte, the plug-ins' own bytes included. A fresh copy of each goes into the
// build folder for when the layout changes.
TEST_F(DemoCanvasTest, TheCommittedPagesAreWhatTheCanvasWrites) {
    CCanvas* canvas = frame->Canvas();
    for (const DemoCanvas& page : DemoCanvases()) {
        SCOPED_TRACE(page.name);
        fs::remove(tree.root / "contracts" / (std::string(page.name) + ".can"));
        ASSERT_TRUE(canvas->NewCanvas(page.name));
        for (const Placed& p : page.graphics) {
            CParameter* record = DisplayRecord(app, p.number);
            ASSERT_NE(record, nullptr) << p.number;
            ASSERT_TRUE(record->HasGraphicType(p.typeId)) << p.typeId;
            const std::size_t before = canvas->Graphics().size();
            canvas->AddGraphic(p.typeId, canvas->mapToGlobal(QPoint(p.rect.left, p.rect.top)), record);
            ASSERT_EQ(canvas->Graphics().size(), before + 1) << p.typeId;
            canvas->Graphics().back()->MoveWindow(OnScreen(p.rect));
        }
        ASSERT_TRUE(canvas->Save());
        const fs::path written = tree.root / "contracts" / (std::string(page.name) + ".can");
        fs::copy_file(written, fs::path(KW_BUILD_DIR) / written.filename(), fs::copy_options::overwrite_existing);
        EXPECT_EQ(ReadBytes(written),
                  ReadBytes(fs::path(KW_SOURCE_DIR) / "resources" / "contracts" / written.filename()));
    }
    EXPECT_TRUE(services.messageBox.shown.empty());
}

// Start-up opens "Engine"; the bar steps through every page while the simulator
// answers the polls. Every graphic has its plug-in, sits where it was saved
// without touching another, and has drawn something.
TEST_F(DemoCanvasTest, EveryPageShowsLiveGraphicsOfEveryKind) {
    CCanvas* canvas = frame->Canvas();
    ASSERT_EQ(canvas->Name(), "Engine");

    ASSERT_NO_FATAL_FAILURE(StartSimulator(false));
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return (app.m_comms.GetFlags() & LINK_ONLINE) != 0; }, 10s));
    // The controller's task levels now apply: the operator has given the top password.
    Settings().m_currentLevel = 5;

    std::vector<std::string> seen;
    std::set<std::string> plugins;
    for (std::size_t page = 0; page < frame->CanvasBar()->CanvasNames().size(); ++page) {
        if (page > 0) QTest::mouseClick(frame->CanvasBar()->Button(ID_CANVAS_DOWN), Qt::LeftButton);
        SCOPED_TRACE(canvas->Name());
        seen.push_back(canvas->Name());
        const DemoCanvas* layout = nullptr;
        for (const DemoCanvas& d : DemoCanvases())
            if (canvas->Name() == d.name) layout = &d;
        ASSERT_FALSE(canvas->Graphics().empty());
        EXPECT_LE(canvas->BoundTotal(), app.m_config.m_maxParas);
        std::vector<CParameter*> bound;
        for (CGraphicWnd* w : canvas->Graphics())
            for (CParameter* r : w->BoundRecords()) bound.push_back(r);
        ASSERT_TRUE(PumpUntil(
            [&] { return std::all_of(bound.begin(), bound.end(), [](CParameter* r) { return r->m_noValue[VE_CURRENT] == 0; }); },
            10s));
        Pump();
        const auto& windows = canvas->Graphics();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            CGraphicWnd* w = windows[i];
            SCOPED_TRACE(w->m_def.m_caption);
            EXPECT_TRUE(w->LibraryLoaded());
            EXPECT_NE(w->Handle(), nullptr);
            plugins.insert(w->m_def.m_pluginFile);
            // Where it was saved: the canvas had room, nothing was clamped.
            if (layout && i < layout->graphics.size()) {
                EXPECT_EQ(w->WindowRect(), OnScreen(layout->graphics[i].rect));
            }
            const QImage image = w->GetSurface().Image();
            ASSERT_FALSE(image.isNull());
            EXPECT_NE(image.copy(), QImage(image.size(), image.format()).copy()) << "nothing painted";
            for (std::size_t j = i + 1; j < windows.size(); ++j)
                EXPECT_FALSE(Overlap(w->WindowRect(), windows[j]->WindowRect())) << windows[j]->m_def.m_caption;
        }
        canvas->grab().save(QString::fromStdString(
            (fs::path(KW_BUILD_DIR) / ("demo_canvas_" + std::to_string(page + 1) + ".png")).string()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Engine", "Gauges", "Graphs", "Levels", "Temperature trace", "View point", "View surface"}));
    EXPECT_EQ(plugins.size(), 11u);
    // Pages only looked at are unchanged: stepping on asks nothing.
    for (const auto& b : services.messageBox.shown) ADD_FAILURE() << b.text;
}

} // namespace
