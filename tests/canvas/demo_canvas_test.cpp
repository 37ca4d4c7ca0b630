// The demonstration canvases: every graphic kind of the sample contract on a page,
// made by the program's own canvas and its plug-ins, and opened at start-up
// against the simulated controller. Each page is rendered into the build folder on
// the two screens the demonstration is made for, and so are the Select Graphic
// list's previews of every Display record.
//
// The committed pages in resources/contracts are what the first test writes: after a
// change to the layout below, the contract's graphics or a plug-in's saved bytes, run
// it and copy the fresh .can files from this test's build folder over them.
#include "tests/canvas/live_canvas_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/canvas/geometry.h"
#include "platform/core/ui_services.h"
#include "app/link/comms.h"
#include "app/ui/commands.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/modal.h"
#include "tests/sim/simulator.h"

#include <QListWidget>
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

// Every page in the order the bar lists them. Rectangles are reference units: the
// program's canvas is half the screen wide and nearly all of it high (400 x 550 of
// them). Edges on a grid of 25 units convert to whole pixels of a 1024 x 768 screen
// and back without drift.
const std::vector<DemoCanvas>& DemoCanvases() {
    static const std::vector<DemoCanvas> pages = {
        {"Engine",
         {{30, 100, kw::CRect(0, 0, 200, 125)},
          {31, 101, kw::CRect(200, 0, 400, 125)},
          {32, 102, kw::CRect(0, 150, 200, 275)},
          {35, 104, kw::CRect(200, 150, 400, 275)},
          {33, 103, kw::CRect(0, 300, 200, 425)},
          {34, 105, kw::CRect(200, 300, 400, 425)}}},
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

struct ScreenSize {
    int width;
    int height;
};

class DemoCanvasTest : public canvas_live::LiveCanvasFixture {
protected:
    // The staged canvases lie in the contract folder before the load, which opens the
    // first; the screen is the one the test asks for.
    void BeforeLoad() override {
        const ScreenSize size = Screen();
        services.screen.width = services.screen.horzRes = size.width;
        services.screen.height = services.screen.vertRes = size.height;
        services.screen.workArea = {0, 0, size.width, size.height};
        for (const auto& entry : fs::directory_iterator(fs::path(KW_STAGE_DIR) / "contracts"))
            if (entry.path().extension() == ".can")
                fs::copy_file(entry.path(), tree.root / "contracts" / entry.path().filename());
    }
    virtual ScreenSize Screen() const { return {1024, 768}; }

    std::string Picture(const std::string& name) const {
        const ScreenSize size = Screen();
        return (fs::path(KW_BUILD_DIR) /
                ("demo_" + name + "_" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png"))
            .string();
    }
};

class DemoCanvasScreens : public DemoCanvasTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    ScreenSize Screen() const override { return GetParam(); }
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

// Start-up opens "Engine"; the bar steps through every page at access level 0 while
// the simulator answers the polls. Every graphic has its plug-in, sits where it was
// saved without touching another, and has drawn something.
TEST_P(DemoCanvasScreens, EveryPageShowsLiveGraphicsOfEveryKind) {
    CCanvas* canvas = frame->Canvas();
    ASSERT_EQ(canvas->Name(), "Engine");

    ASSERT_NO_FATAL_FAILURE(StartSimulator(false));
    frame->RouteCommand(ID_EMBEDDED_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return (app.m_comms.GetFlags() & LINK_ONLINE) != 0; }, 10s));
    ASSERT_EQ(Settings().m_currentLevel, 0);

    std::vector<std::string> seen;
    std::set<std::string> plugins;
    for (std::size_t page = 0; page < frame->CanvasBar()->CanvasNames().size(); ++page) {
        if (page > 0) QTest::mouseClick(frame->CanvasBar()->Button(ID_CANVAS_DOWN), Qt::LeftButton);
        SCOPED_TRACE(canvas->Name());
        seen.push_back(canvas->Name());
        const DemoCanvas* layout = nullptr;
        for (const DemoCanvas& d : DemoCanvases())
            if (canvas->Name() == d.name) layout = &d;
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(canvas->Graphics().size(), layout->graphics.size());
        EXPECT_LE(canvas->BoundTotal(), app.m_config.m_maxParas);
        std::vector<CParameter*> bound;
        for (CGraphicWnd* w : canvas->Graphics())
            for (CParameter* r : w->BoundRecords()) bound.push_back(r);
        ASSERT_TRUE(PumpUntil(
            [&] { return std::all_of(bound.begin(), bound.end(), [](CParameter* r) { return r->m_noValue[VE_CURRENT] == 0; }); },
            10s));
        Pump();
        const auto& windows = canvas->Graphics();
        std::set<std::string> captions;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            CGraphicWnd* w = windows[i];
            SCOPED_TRACE(w->m_def.m_caption);
            EXPECT_TRUE(captions.insert(w->m_def.m_caption).second) << "two graphics share a caption";
            EXPECT_TRUE(w->LibraryLoaded());
            EXPECT_NE(w->Handle(), nullptr);
            plugins.insert(w->m_def.m_pluginFile);
            // Where it was saved: the canvas had room, nothing was clamped.
            EXPECT_EQ(w->WindowRect(), OnScreen(layout->graphics[i].rect));
            const QImage image = w->GetSurface().Image();
            ASSERT_FALSE(image.isNull());
            EXPECT_NE(image.copy(), QImage(image.size(), image.format()).copy()) << "nothing painted";
            for (std::size_t j = i + 1; j < windows.size(); ++j)
                EXPECT_FALSE(Overlap(w->WindowRect(), windows[j]->WindowRect())) << windows[j]->m_def.m_caption;
        }
        canvas->grab().save(QString::fromStdString(Picture("canvas_" + std::to_string(page + 1))));
    }
    std::vector<std::string> names;
    for (const DemoCanvas& d : DemoCanvases()) names.push_back(d.name);
    EXPECT_EQ(seen, names);
    EXPECT_EQ(plugins.size(), 11u);
    // Pages only looked at are unchanged: stepping on asks nothing, and nothing is refused.
    for (const auto& b : services.messageBox.shown) ADD_FAILURE() << b.text;
}

INSTANTIATE_TEST_SUITE_P(Screens, DemoCanvasScreens, ::testing::Values(ScreenSize{1024, 768}, ScreenSize{1280, 1024}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The Select Graphic list of every Display record that offers more than one graphic:
// each type has its preview, drawn by its plug-in.
TEST_F(DemoCanvasTest, EveryRecordsPreviewsAreDrawn) {
    QImage shot;
    std::vector<QRect> items;
    ui_test::ScopedResponder answer([&](int, QDialog* dlg) -> std::optional<int> {
        auto* list = static_cast<CSelectGraphicDlg*>(dlg)->List();
        dlg->show();
        // Tall enough for every preview at once, for the picture.
        list->setMinimumHeight(list->count() * (CSelectGraphicDlg::kItemSize + 2 * list->spacing() + 4) +
                               2 * list->frameWidth());
        dlg->adjustSize();
        QApplication::processEvents();
        shot = list->viewport()->grab().toImage();
        items.clear();
        for (int k = 0; k < list->count(); ++k) items.push_back(list->visualItemRect(list->item(k)));
        return kw::IDCANCEL;
    });
    int shown = 0;
    for (CParameter& record : app.m_config.m_parameters[LIST_DISPLAY]) {
        if (!record.m_graphicTypes || record.m_graphicTypes->size() < 2) continue;
        SCOPED_TRACE(record.m_name);
        CSelectGraphicDlg dlg(frame->Canvas()->Context(), &record);
        EXPECT_EQ(dlg.DoModal(), kw::IDCANCEL);
        ASSERT_EQ(items.size(), record.m_graphicTypes->size());
        for (const QRect& item : items) {
            ASSERT_TRUE(shot.rect().contains(item)) << "a preview out of the picture";
            const QImage preview = shot.copy(item);
            std::set<QRgb> colours;
            for (int y = 0; y < preview.height() && colours.size() < 2; ++y)
                for (int x = 0; x < preview.width() && colours.size() < 2; ++x) colours.insert(preview.pixel(x, y));
            EXPECT_EQ(colours.size(), 2u) << "an empty preview";
        }
        shot.save(QString::fromStdString(Picture("previews_" + std::to_string(record.m_number))));
        ++shown;
    }
    EXPECT_GT(shown, 0);
}

} // namespace
