// Graphic windows: binding records by the plug-in's count, ticks by its details,
// the order of the end, a library that cannot be loaded, mouse and context menu
// from real events, springing back inside the canvas, printing one graphic.
#include "canvas_fixture.h"

#include "app/model/text_ids.h"
#include "platform/core/message_ids.h"
#include "platform/gui/dc.h"
#include "platform/gui/fonts.h"
#include "platform/gui/menu.h"
#include "platform/gui/print_info.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

using namespace canvas_test;
using kw::CRect;

namespace {

// Adds three helpers to the canvas fixture so each test can reach the newest graphic, read which
// records it bound, and feed it real Qt mouse events instead of calling its handlers directly.
class GraphicWndTest : public CanvasFixture {
protected:
    // Returns null rather than calling back() on an empty list, so a graphic that failed to appear
    // fails an assertion instead of crashing the run.
    CGraphicWnd* Last() const { return canvas->Graphics().empty() ? nullptr : canvas->Graphics().back(); }

    // Reduces the bound records to their numbers so a whole binding can be compared with one
    // EXPECT_EQ against a list such as {2, 3, 5}, in the order BoundRecords gives.
    std::vector<uint32_t> BoundNumbers(const CGraphicWnd* w) const {
        std::vector<uint32_t> out;
        for (const CParameter* r : w->BoundRecords()) out.push_back(r->m_number);
        return out;
    }

    // The global position is taken from the widget's own mapping so handlers that read it, like
    // the menu placement checked later, see the same point; `held` is the button state during the
    // event, so a press passes its own button and a release passes none.
    void Mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at, Qt::MouseButtons held = {}) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        // sendEvent delivers at once, so the handler has run by the time Mouse returns and the
        // probe's log can be read on the next line.
        QApplication::sendEvent(w, &e);
    }
};

// Each case registers type 30 with another plug-in or definition and drops record 4 onto a cleared
// canvas; the expected list is what the host bound.
TEST_F(GraphicWndTest, BindsAsManyRecordsAsThePlugInAsks) {
    // Display records 1..5; 2, 3 and 5 offer type 30, 4 offers only 31.
    AddRecord(UI_DISPLAY, 1, {31});
    AddRecord(UI_DISPLAY, 2, {30});
    AddRecord(UI_DISPLAY, 3, {30, 31});
    // Record 4 offers only type 31, yet the fallback cases expect exactly {4}, so the given record
    // is bound whether or not it offers the dropped type.
    CParameter& dragged = AddRecord(UI_DISPLAY, 4, {31});
    AddRecord(UI_DISPLAY, 5, {30});
    // Record 6 offers type 30 but is an Edit record, and record 1 offers only 31; neither appears
    // in the count 3 result, so only Display records of the type are candidates.
    CParameter& editOnly = AddRecord(UI_EDIT, 6, {30});
    (void)editOnly;
    struct Case {
        const char* what;
        std::string plugin, definition;
        std::vector<uint32_t> bound;
    };
    // The count 7 case shows the binding stops at the three matching records instead of repeating
    // or padding them.
    const Case cases[] = {
        {"count 1: the given record", "ProbeData.dll", ProbeDef(0, 1), {4}},
        {"count 0: nothing", "ProbeData.dll", ProbeDef(0, 0), {}},
        {"count 3: the list's first three of the type", "ProbeData.dll", ProbeDef(0, 3), {2, 3, 5}},
        {"more than the list has", "ProbeData.dll", ProbeDef(0, 7), {2, 3, 5}},
        {"no count export: the given record", "ProbeBare.dll", ProbeDef(0, 3), {4}},
        {"library missing: the given record", "Missing.dll", ProbeDef(0, 3), {4}},
    };
    int id = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddType(id, c.plugin, c.definition);
        // Clearing before each drop makes Last() this case's graphic and lets BoundTotal count
        // only its bindings.
        canvas->Clear();
        canvas->AddGraphic(id, Global(50, 50), &dragged);
        ASSERT_NE(Last(), nullptr);
        EXPECT_EQ(BoundNumbers(Last()), c.bound);
        // The canvas-wide tally must agree with the window's own list, including 0 when the
        // plug-in asks for none.
        EXPECT_EQ(canvas->BoundTotal(), static_cast<int>(c.bound.size()));
    }
}

// Details 0 to 3 tries each combination of the two low bits; the expected registration is computed
// from GRAPHIC_WANTS_TICKS rather than written per value.
TEST_F(GraphicWndTest, TicksFollowTheDetailsFlags) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    for (int details : {0, 1, 2, 3}) {
        SCOPED_TRACE(details);
        AddType(40 + details, "ProbeData.dll", ProbeDef(0, 1, details));
        canvas->AddGraphic(40 + details, Global(20, 20), &r);
        CGraphicWnd* w = Last();
        const bool wants = (details & GRAPHIC_WANTS_TICKS) != 0;
        EXPECT_EQ(w->TickRegistered(), wants);
        const auto ticks = comms.TickWindows();
        // Counting the handle instead of testing membership also catches a window registered
        // twice.
        EXPECT_EQ(std::count(ticks.begin(), ticks.end(), w->Hwnd()), wants ? 1 : 0);
        ClearEvents("ProbeData.dll");
        // The tick is expected in the log for every details value, so a timer message reaches the
        // plug-in's TimerTick even when the window did not register for ticks.
        kw::SendMessage(w->Hwnd(), kw::WM_TIMER, 1, 0);
        EXPECT_NE(Events("ProbeData.dll").find("tick"), std::string::npos);
        // The handle is copied first so the check below does not touch w after DestroyWindow.
        const kw::HWND hwnd = w->Hwnd();
        w->DestroyWindow();
        const auto after = comms.TickWindows();
        // The registration must go with the window, so comms keeps no handle of a destroyed
        // graphic.
        EXPECT_EQ(std::count(after.begin(), after.end(), hwnd), 0);
    }
}

TEST_F(GraphicWndTest, TheEndUnregistersTellsTheCanvasThenDestroysTheGraphic) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(50, "ProbeData.dll", ProbeDef(0, 1, 2));

    // Stands in as owner and records, when WM_GRAPHIC_CLOSED arrives, whether comms still lists
    // the window for ticks and what the probe has logged so far, then forwards the message so the
    // canvas still sees the close.
    struct Spy : CGraphicWnd::Owner {
        CCanvas* canvas;
        CComms* comms;
        kw::HWND hwnd;
        std::string seen;
        kw::LRESULT OnGraphicNotify(kw::UINT m, CGraphicWnd* g) override {
            if (m == WM_GRAPHIC_CLOSED) {
                const auto ticks = comms->TickWindows();
                // "closed;" without "-ticking" means the tick registration was already gone when
                // the owner heard of the close.
                seen += std::count(ticks.begin(), ticks.end(), hwnd) ? "closed-ticking;" : "closed;";
                // The log is cleared before DestroyWindow, so anything appended here would be
                // DestroyGraphic's entry; nothing after "closed;" means the plug-in graphic still
                // existed.
                seen += CanvasFixture::Events("ProbeData.dll");
            }
            return canvas->OnGraphicNotify(m, g);
        }
    };
    // The canvas's own handler runs behind the spy.
    Spy spy;
    spy.canvas = canvas;
    spy.comms = &comms;
    // Built by hand rather than through AddGraphic so the spy can be passed to Create as the
    // owner.
    auto* own = new CGraphicWnd(context);
    own->m_def = *contract.m_graphicTable.Find(50);
    own->Create(canvas, CRect(10, 10, 120, 120), CGraphicWnd::Style::Captioned, 2000, &spy);
    own->AssignParameter(&r, 0);
    spy.hwnd = own->Hwnd();
    // Clearing after set-up leaves only what the ending itself logs.
    ClearEvents("ProbeData.dll");
    own->DestroyWindow();
    EXPECT_EQ(spy.seen, "closed;");  // unregistered first, graphic not yet destroyed
    // The destroy entry is already there before ProcessEvents, so it is logged within the same
    // DestroyWindow call, after the owner was told.
    EXPECT_NE(Events("ProbeData.dll").find(":destroy;"), std::string::npos);
    ProcessEvents();
}

// The probe's CreateGraphic returns null for a definition starting with REFUSE, so the library
// loads but no handle exists; clearing the canvas must then not call DestroyGraphic, which the
// probe would log as destroy0.
TEST_F(GraphicWndTest, AGraphicTheLibraryRefusesIsNeverDestroyedWithHandleZero) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(51, "ProbeData.dll", "REFUSE");
    canvas->AddGraphic(51, Global(20, 20), &r);
    CGraphicWnd* w = Last();
    EXPECT_EQ(w->Handle(), nullptr);
    EXPECT_TRUE(w->LibraryLoaded());
    canvas->Clear();
    // Lets queued work from the clear run before the log is read.
    ProcessEvents();
    EXPECT_EQ(Events("ProbeData.dll").find("destroy0"), std::string::npos);
}

// Later.dll does not exist when the graphic is added, so the window draws text instead of a
// graphic.
TEST_F(GraphicWndTest, AMissingLibraryShowsText303AndIsLookedForOnce) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(52, "Later.dll", ProbeDef(0));
    canvas->AddGraphic(52, Global(20, 20), &r);
    CGraphicWnd* w = Last();
    ASSERT_FALSE(w->LibraryLoaded());
    // Paints into the off-screen surface so its pixels can be read without the window being shown.
    w->RefreshSurface();
    const QImage& image = w->GetSurface().Image();
    // Text in the first two lines, white below.
    auto darkInRows = [&](int from, int to) {
        for (int y = from; y < to && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) return true;
        return false;
    };
    EXPECT_TRUE(darkInRows(0, 18));
    EXPECT_TRUE(darkInRows(20, 38));
    EXPECT_FALSE(darkInRows(45, image.height()));
    // Saved to the build tree for a person to look at; nothing reads it back.
    image.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "graphic_missing_library.png").string()));

    // The library appears later: the window does not search for it at each paint.
    fs::create_symlink(fs::path(KW_CANVAS_PLUGIN_DIR) / "ProbePlain.so", root / "plugins" / "Later.so");
    // A full repaint with Later.so now present still leaves LibraryLoaded false, so the lookup is
    // not repeated when the window paints.
    w->Invalidate();
    w->RefreshSurface();
    EXPECT_FALSE(w->LibraryLoaded());
    // Closing it works.
    w->DestroyWindow();
    // A window whose library never loaded must still leave the canvas list when it ends.
    EXPECT_TRUE(canvas->Graphics().empty());
}

// The probe logs the points LeftMouseDown and LeftMouseUp receive, so finding 7,9 and 11,13 shows
// the widget-local points reach the plug-in unchanged.
TEST_F(GraphicWndTest, MouseEventsReachThePlugInInClientCoordinates) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(53, "ProbeData.dll", ProbeDef(0));
    canvas->AddGraphic(53, Global(20, 20), &r);
    CGraphicWnd* w = Last();
    ClearEvents("ProbeData.dll");
    Mouse(w, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(7, 9), Qt::LeftButton);
    // A different point from the press keeps the two log entries apart.
    Mouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(11, 13));
    const std::string events = Events("ProbeData.dll");
    EXPECT_NE(events.find("down 7,9;"), std::string::npos) << events;
    EXPECT_NE(events.find("up 11,13;"), std::string::npos) << events;
}

TEST_F(GraphicWndTest, TheContextMenuCarriesTheHostsAndThePlugInsItems) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(54, "ProbeData.dll", ProbeDef(0));
    canvas->AddGraphic(54, Global(20, 20), &r);
    CGraphicWnd* w = Last();

    std::vector<kw::CMenu::Item> items;
    unsigned answer = 0;
    QPoint shownAt;
    // Replaces the popup with a hook that keeps the menu and the point and returns `answer` as the
    // chosen command, so no modal menu blocks the run.
    GraphicPopupMenus() = [&](const kw::CMenu& menu, QPoint at, QWidget*, unsigned) {
        items = menu.Items();
        shownAt = at;
        return answer;
    };
    // The 523 is expected back in the log as "action 523", so the host passes this choice to the
    // plug-in's RightMenuAction.
    answer = 523;
    ClearEvents("ProbeData.dll");
    // A right-button release alone is enough to open the menu.
    Mouse(w, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(5, 6));
    // The probe's CreateRightMenu adds no items, so only the host's two and their order are
    // checked.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].id, ID_GRAPHIC_CLOSE);
    EXPECT_EQ(items[0].text, T(kTextCloseGraphic));
    EXPECT_EQ(items[1].id, ID_GRAPHIC_CHANGE);
    EXPECT_EQ(items[1].text, T(kTextChangeGraphic));
    EXPECT_TRUE(items[1].enabled);
    // The menu opens at the global form of the click point.
    EXPECT_EQ(shownAt, w->mapToGlobal(QPoint(5, 6)));
    EXPECT_NE(Events("ProbeData.dll").find("menu;"), std::string::npos);
    EXPECT_NE(Events("ProbeData.dll").find("action 523;"), std::string::npos);

    // Close from the menu: gone from the canvas, deleted only after the handler.
    answer = ID_GRAPHIC_CLOSE;
    // QPointer turns null once the widget is deleted; still alive after the handler but null after
    // ProcessEvents shows the deletion is deferred to the event loop.
    QPointer<CGraphicWnd> alive(w);
    Mouse(w, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(5, 6));
    EXPECT_TRUE(canvas->Graphics().empty());
    // Closing a graphic marks the canvas as changed.
    EXPECT_FALSE(canvas->Saved());
    EXPECT_FALSE(alive.isNull());
    ProcessEvents();
    EXPECT_TRUE(alive.isNull());
}

// An EditMode window in a plain widget with no owner shows no context menu and answers 1 to
// WM_GRAPHIC_VALUE_EDIT, where a canvas window answers 0.
TEST_F(GraphicWndTest, TheEditModeWindowHasNoMenuAndTakesValueEdits) {
    CParameter& r = AddRecord(UI_EDIT, 1, {});
    AddType(55, "ProbeData.dll", ProbeDef(0));
    QWidget dialog;
    dialog.resize(300, 300);
    auto* w = new CGraphicWnd(context);
    w->m_def = *contract.m_graphicTable.Find(55);
    w->Create(&dialog, CRect(10, 50, 290, 250), CGraphicWnd::Style::EditMode, 2000, nullptr);
    EXPECT_EQ(w->GetWindowText(), "EDITMODE");
    bool menuShown = false;
    // The hook only records that a menu was asked for; returning 0 chooses nothing.
    GraphicPopupMenus() = [&](const kw::CMenu&, QPoint, QWidget*, unsigned) {
        menuShown = true;
        return 0u;
    };
    Mouse(w, QEvent::MouseButtonRelease, Qt::RightButton, QPoint(5, 6));
    EXPECT_FALSE(menuShown);
    // This is the message the probe's LeftMouseUp sends for the first element of a run-time
    // record.
    EXPECT_EQ(w->SendMessage(kw::WM_GRAPHIC_VALUE_EDIT, 0, reinterpret_cast<kw::LPARAM>(&r)), 1);
    w->DestroyWindow();
    // Runs queued work from the close before `dialog`, the window's parent, leaves scope.
    ProcessEvents();
}

TEST_F(GraphicWndTest, ACanvasWindowRefusesValueEditsAndNeverHasAnEmptyText) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    r.m_value[0] = 42;
    AddType(56, "ProbeData.dll", ProbeDef(0));
    // The caption is emptied in the contract table after AddType, so the window is created from a
    // definition with no caption text.
    contract.m_graphicTable.Find(56)->m_caption = "";
    canvas->AddGraphic(56, Global(20, 20), &r);
    CGraphicWnd* w = Last();
    EXPECT_FALSE(w->GetWindowText().empty());
    EXPECT_NE(w->GetWindowText(), "EDITMODE");
    // The same message the edit-mode window answers with 1 gets 0 here.
    EXPECT_EQ(w->SendMessage(kw::WM_GRAPHIC_VALUE_EDIT, 0, reinterpret_cast<kw::LPARAM>(&r)), 0);
}

// Moved 300 pixels left, the window would cross the canvas's left edge, so it is pulled back to
// left 0; the 50-pixel move up stays inside and is kept, giving top 50, with the size unchanged.
TEST_F(GraphicWndTest, DraggingAWindowOutOfTheCanvasSpringsBack) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(57, "ProbeData.dll", ProbeDef(0));
    canvas->AddGraphic(57, Global(100, 100), &r);
    CGraphicWnd* w = Last();
    QWidget* frame = w->TopWidget();
    const CRect before = w->WindowRect();
    // Drag by the caption bar 300 pixels left and 50 up.
    const QPoint grip(20, CGraphicWnd::kBorder + 5);
    Mouse(frame, QEvent::MouseButtonPress, Qt::LeftButton, grip, Qt::LeftButton);
    Mouse(frame, QEvent::MouseMove, Qt::NoButton, grip + QPoint(-300, -50), Qt::LeftButton);
    Mouse(frame, QEvent::MouseButtonRelease, Qt::LeftButton, grip + QPoint(-300, -50));
    const CRect after = w->WindowRect();
    EXPECT_EQ(after.left, 0);
    EXPECT_EQ(after.top, 50);
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(after.Height(), before.Height());
    // A move, even one corrected by springing back, marks the canvas as unsaved.
    EXPECT_FALSE(canvas->Saved());
}

// Pulling the bottom-right corner 190 pixels inward from 200 x 200 would leave 10 x 10; sizing
// stops at the scaled minimum instead, and the top-left corner stays at 100,100.
TEST_F(GraphicWndTest, SizingStopsAtTheMinimumSize) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(58, "ProbeData.dll", ProbeDef(0), 100, 90);
    // The screen size feeds the minimum worked out in the final expectation.
    services.screen.width = 1024;
    services.screen.height = 768;
    canvas->AddGraphic(58, Global(100, 100), &r);
    CGraphicWnd* w = Last();
    // A fixed 200 x 200 start makes the corner and the result independent of where the graphic was
    // first placed.
    w->MoveWindow(CRect(100, 100, 300, 300));
    QWidget* frame = w->TopWidget();
    // The last pixel inside the frame is used so the press lands on the sizing corner.
    const QPoint corner(frame->width() - 1, frame->height() - 1);
    Mouse(frame, QEvent::MouseButtonPress, Qt::LeftButton, corner, Qt::LeftButton);
    Mouse(frame, QEvent::MouseMove, Qt::NoButton, corner - QPoint(190, 190), Qt::LeftButton);
    Mouse(frame, QEvent::MouseButtonRelease, Qt::LeftButton, corner - QPoint(190, 190));
    EXPECT_EQ(w->WindowRect(), CRect(100, 100, 228, 215));  // 1024 x 100 / 800, 768 x 90 / 600
}

TEST_F(GraphicWndTest, ASurfaceIsMadeAtTheWindowsOwnSizeAndNeverBeyondTheScreen) {
    // A window object not yet placed (Qt gives it 640 x 480) holds no picture yet.
    CGraphicWnd unplaced(context);
    EXPECT_TRUE(unplaced.GetSurface().Image().isNull());

    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(59, "ProbePlain.dll", ProbeDef(0));
    canvas->AddGraphic(59, Global(20, 20), &r);
    CGraphicWnd* w = Last();
    // After the event loop has run, the surface matches the widget's size exactly.
    ProcessEvents();
    EXPECT_EQ(w->GetSurface().Image().size(), w->size());

    // A window wider and higher than every screen: its picture stops at the screen.
    const QSize max = kw::MaxSurfaceSize();
    ASSERT_GE(max.width(), services.screen.width);
    ASSERT_GE(max.height(), services.screen.height);
    QWidget host;
    host.resize(50, 50);
    // A bare SurfaceWindow under a small shown host shows the cap is applied by the surface window
    // itself, not only by graphic windows.
    kw::SurfaceWindow huge(&host);
    host.show();
    // Three times the width and one pixel more than the height, so both axes pass the cap.
    huge.setGeometry(0, 0, 3 * max.width(), max.height() + 1);
    ProcessEvents();
    huge.RefreshSurface();
    EXPECT_EQ(huge.GetSurface().Image().size(), max);
    // The client rect reports the capped size, so a paint that fills GetClientRect, like the
    // probe's, stays within the picture.
    kw::RECT client{};
    huge.GetClientRect(&client);
    EXPECT_EQ(client.right, max.width());
    EXPECT_EQ(client.bottom, max.height());
}

// A window left outside the canvas (the canvas made smaller under it) takes values
// and ticks without a picture; once it is seen again the first thing it shows is
// the graphic's full paint, never an update drawn on the picture it had. The
// probe's paint fills its colour and its update draws a bar, so the two differ.
TEST_F(GraphicWndTest, AWindowOutsideTheCanvasTakesValuesWithoutAPicture) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    // Green is used because ParameterUpdate draws its bar in black, so any update stroke left on
    // screen breaks the all-green count.
    AddType(61, "ProbeData.dll", ProbeDef(0, 1, GRAPHIC_WANTS_TICKS, "00FF00"));
    // At 400,250 the window is outside the 300 x 200 canvas set below but inside 600 x 400, so the
    // two resizes move it out of view and back.
    canvas->AddGraphic(61, Global(400, 250), &r);
    CGraphicWnd* w = Last();
    ProcessEvents();
    ASSERT_TRUE(w->HasSurfaceImage());

    canvas->resize(300, 200);
    ProcessEvents();
    ClearEvents("ProbeData.dll");
    // With value 40, an update drawn onto the picture would leave a black bar 40 pixels wide.
    r.m_value[0] = 40;
    canvas->ParameterUpdate(r);
    kw::SendMessage(w->Hwnd(), kw::WM_TIMER, 1, 0);
    ProcessEvents();
    // The graphic heard of both, and drew nowhere.
    const std::string events = Events("ProbeData.dll");
    // The probe logs the record's number, so "update 1" is record 1.
    EXPECT_NE(events.find(":update 1;"), std::string::npos) << events;
    EXPECT_NE(events.find(":tick;"), std::string::npos) << events;
    EXPECT_EQ(events.find(":paint;"), std::string::npos) << events;
    // The picture is dropped while the window is out of view rather than kept.
    EXPECT_FALSE(w->HasSurfaceImage());

    canvas->resize(600, 400);
    ProcessEvents();
    // Coming back into view must give the window a surface again.
    ASSERT_TRUE(w->HasSurfaceImage());
    const QImage& shown = w->GetSurface().Image();
    shown.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "graphic_back_in_view.png").string()));
    int notPainted = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFFu) != 0x00FF00u) ++notPainted;
    // No pixel other than the fill means the first picture shown is a full paint; the earlier
    // update would have left black pixels.
    EXPECT_EQ(notPainted, 0);
}

// Printing onto a page twice the canvas's size checks the scaling, the framed box of a graphic
// whose library loads and of one whose library is missing, and the area handed to PrintGraphic.
TEST_F(GraphicWndTest, PrintingDrawsTheFramedBoxAndGivesThePlugInTheAreaBelowTheCaption) {
    CParameter& r = AddRecord(UI_DISPLAY, 1, {});
    AddType(59, "ProbeData.dll", ProbeDef(0, 1, 0, "0000FF"));
    AddType(60, "Missing.dll", ProbeDef(0));
    canvas->AddGraphic(59, Global(100, 50), &r);
    canvas->AddGraphic(60, Global(300, 200), &r);
    // Fixed rects make the printed coordinates predictable: doubled, the first becomes 200,100 to
    // 600,500, the numbers the print log is checked against.
    canvas->Graphics()[0]->MoveWindow(CRect(100, 50, 300, 250));
    canvas->Graphics()[1]->MoveWindow(CRect(300, 200, 500, 380));
    ClearEvents("ProbeData.dll");

    QImage page(1200, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    kw::CDC dc(&page);
    kw::CPrintInfo info;
    // The canvas is 600 x 400; the area 1200 x 800 doubles it.
    canvas->Print(&dc, &info, CRect(0, 0, 1200, 800));
    // The caption is doubled with everything else, and the area given to the plug-in starts below
    // it.
    const int h = CGraphicWnd::kCaptionHeight * 2;
    EXPECT_NE(Events("ProbeData.dll").find("print 200," + std::to_string(100 + h) + ",600,500;"), std::string::npos)
        << Events("ProbeData.dll");
    // Outline, caption bar, the plug-in's fill inside; the missing one a white box.
    EXPECT_EQ(page.pixelColor(200, 300), QColor(0, 0, 0));
    // Half a doubled caption below the box's top edge is the middle of the caption bar.
    EXPECT_EQ(page.pixelColor(300, 100 + h / 2), QColor(128, 128, 128));
    EXPECT_EQ(page.pixelColor(400, 300), QColor(255, 0, 0));
    // 800,600 is inside the doubled box of the missing graphic, 600,400 to 1000,760, which stays
    // white.
    EXPECT_EQ(page.pixelColor(800, 600), QColor(255, 255, 255));
    // 600,600 is on that box's left edge, so a graphic with no library still gets its outline.
    EXPECT_EQ(page.pixelColor(600, 600), QColor(0, 0, 0));
    page.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "canvas_print.png").string()));

    // A canvas of no size prints nothing.
    canvas->resize(0, 0);
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    kw::CDC blankDc(&blank);
    // With a canvas of no size there is nothing to scale into the area; the top-left pixel staying
    // white is the check that nothing was printed.
    canvas->Print(&blankDc, &info, CRect(0, 0, 100, 100));
    EXPECT_EQ(blank.pixelColor(0, 0), QColor(255, 255, 255));
}

} // namespace
