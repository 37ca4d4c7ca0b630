// Graphics nobody sees under polling, through the shown main frame: polled values
// reach the frame as WM_PARAM_VALUE and ticks reach each tick window as the ticker
// posts them. A window wholly covered, or on a hidden canvas, keeps learning its
// values without holding a picture, and shows a full paint of them when it is seen
// again; the bytes of pictures held follow what is on the screen.
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_file.h"
#include "app/canvas/graphic_wnd.h"
#include "app/ui/commands.h"
#include "platform/core/message_ids.h"
#include "platform/gui/surface.h"

#include <QMouseEvent>

#include <fstream>
#include <functional>

using namespace ui_test;

namespace {

constexpr std::uint32_t kEngineSpeed = 100;
constexpr int kSpeedReadout = 30;
constexpr int kSpeedDial = 40;
constexpr int kPressureAgainstSpeed = 60;
constexpr int kSpeedTrace = 90;
constexpr int kEnginePoint = 100;

// Raw values in turn: inside the scales, and one beyond most of them.
constexpr std::uint32_t kRawValues[] = {200, 900, 1500, 2600};

void SavePicture(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / (name + ".png")).string()));
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + b.width() * b.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

class CanvasCoveredGraphicsTest : public DisplayFrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayFrameFixture::SetUp());
        frame->show();
        Pump();
    }
    CCanvas& Canvas() { return *frame->Canvas(); }

    // A polled value as the link hands it to the main frame.
    void Poll(std::uint32_t number, std::uint32_t raw) {
        ASSERT_TRUE(kw::PostMessage(frame->Handle(), WM_PARAM_VALUE, number, raw));
    }
    // One tick to every window on the link's tick list, as the ticker posts them.
    void Tick() {
        for (kw::HWND hwnd : app.m_comms.TickWindows()) ASSERT_TRUE(kw::PostMessage(hwnd, kw::WM_TIMER, 1, 0));
    }
    // Each bound record of the window takes the next value, and the ticker ticks.
    void PollBound(const CGraphicWnd& w, std::size_t step) {
        std::size_t i = step;
        for (const CParameter* r : w.BoundRecords()) Poll(r->m_number, kRawValues[i++ % std::size(kRawValues)]);
        Tick();
        Pump();
    }

    CParameter* Offering(int type) {
        for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
            if (r.HasGraphicType(type)) return &r;
        return nullptr;
    }
    CGraphicWnd* Add(int type, const kw::CRect& rect) {
        CParameter* record = Offering(type);
        EXPECT_NE(record, nullptr) << type;
        const std::size_t before = Canvas().Graphics().size();
        Canvas().AddGraphic(type, Canvas().mapToGlobal(QPoint(rect.left, rect.top)), record);
        if (Canvas().Graphics().size() != before + 1) return nullptr;
        CGraphicWnd* w = Canvas().Graphics().back();
        w->MoveWindow(rect);
        Pump();
        return w;
    }

    // Drags the window by its caption, as the operator moves it.
    void DragCaption(CGraphicWnd& w, QPoint by) {
        QWidget* frameWidget = w.TopWidget();
        const QPoint at(40, CGraphicWnd::kBorder + CGraphicWnd::kCaptionHeight / 2);
        auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(local), QPointF(frameWidget->mapToGlobal(local)), Qt::LeftButton, held,
                          Qt::NoModifier);
            QApplication::sendEvent(frameWidget, &e);
        };
        const QPoint global = frameWidget->mapToGlobal(at);
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Moves are measured from the press in screen coordinates, whatever the frame did since.
        send(QEvent::MouseMove, frameWidget->mapFromGlobal(global + by), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, frameWidget->mapFromGlobal(global + by), Qt::NoButton);
        Pump();
    }

    // A graphic of the type as the program saves it, over the whole canvas.
    CanvasGraphicRecord FullSize(int type) {
        CanvasGraphicRecord r;
        r.typeId = type;
        r.def = *app.m_config.m_graphicTable.Find(type);
        r.left = 0, r.top = 0, r.right = 800, r.bottom = 600;
        r.numbers = {kEngineSpeed};
        return r;
    }
    fs::path ManyStacked(int type, int count) {
        ::CanvasFile file;
        file.contractVersion = app.m_config.m_contractVersion;
        file.contractIssue = app.m_config.m_contractIssue;
        file.name = "Stacked";
        file.graphics.assign(static_cast<std::size_t>(count), FullSize(type));
        const auto bytes = WriteCanvasFile(file);
        const fs::path path = tree.contract().parent_path() / "Stacked.can";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

// 1,000 stacked full-size graphics with polled values under a literal byte bound:
// only the top window is seen, so the windows under it take their values and ticks
// without a picture, whatever kind they are.
TEST_F(CanvasCoveredGraphicsTest, ThousandStackedGraphicsUnderPollingHoldOnePicture) {
    // One picture of the canvas (about 1.4 MB in this frame) and a margin; the 32
    // windows opened would hold about 44 MB between them.
    constexpr std::size_t kPictureBytesAtMost = 2'000'000;
    struct Case {
        const char* what;
        int type;
    };
    const Case cases[] = {
        {"readouts: polled values only", kSpeedReadout},
        {"dials: polled values and ticks", kSpeedDial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Canvas().NewCanvas("Spare"));
        Pump();
        services.messageBox.shown.clear();
        const std::size_t before = kw::SurfaceBytesHeld();
        services.fileDialog.Script(ManyStacked(c.type, 1000));
        frame->Commands().Action(ID_FILE_OPEN)->trigger();
        Pump();
        ASSERT_EQ(Canvas().Name(), "Stacked");
        ASSERT_EQ(Canvas().Graphics().size(), CCanvas::kMaxOpenedGraphics);
        const bool ticks = c.type == kSpeedDial;
        EXPECT_EQ(app.m_comms.TickWindows().size(), ticks ? CCanvas::kMaxOpenedGraphics : 0u);

        for (std::uint32_t raw : kRawValues) {
            Poll(kEngineSpeed, raw);
            Tick();
            Pump();
            EXPECT_LE(kw::SurfaceBytesHeld() - before, kPictureBytesAtMost) << raw;
        }
        // The one that is seen has its picture.
        CGraphicWnd* top = Canvas().Graphics().back();
        EXPECT_TRUE(top->HasSurfaceImage());
        SavePicture(top->grab().toImage(), std::string("stacked_top_") + std::to_string(c.type));
    }
}

// A window not seen while values and ticks arrive gives up its picture, and once it
// is seen again shows exactly what a fresh full paint of the same values shows;
// no update lands on the picture it had before (the plot's trail and the 3-D
// marker are drawn over save-under copies of it). A window covered only in part
// keeps its picture.
TEST_F(CanvasCoveredGraphicsTest, AWindowSeenAgainShowsAFullPaintOfWhatItMissed) {
    const int kinds[] = {kSpeedReadout, kSpeedDial, kPressureAgainstSpeed, kSpeedTrace, kEnginePoint};
    struct Hiding {
        const char* what;
        const char* name;  // of its pictures in the build folder
        bool keepsPicture;
        std::function<void(const std::function<void()>& meanwhile)> hide;
    };
    const kw::CRect place(10, 10, 330, 260);
    const Hiding hidings[] = {
        {"wholly covered by another graphic, which is then dragged away", "covered", false,
         [&](const std::function<void()>& meanwhile) {
             CGraphicWnd* cover = Add(kSpeedReadout, place);
             ASSERT_NE(cover, nullptr);
             meanwhile();
             DragCaption(*cover, QPoint(place.Width() + 20, 0));
         }},
        {"on the canvas that Alarm mode hides", "alarm_mode", false,
         [&](const std::function<void()>& meanwhile) {
             SetMode(UI_ALARM);
             Pump();
             meanwhile();
             SetMode(UI_DISPLAY);
             Pump();
         }},
        {"covered in part", "part_covered", true,
         [&](const std::function<void()>& meanwhile) {
             kw::CRect half = place;
             half.OffsetRect(place.Width() / 2, 0);
             ASSERT_NE(Add(kSpeedReadout, half), nullptr);
             meanwhile();
         }},
    };
    for (const Hiding& h : hidings) {
        for (int kind : kinds) {
            SCOPED_TRACE(std::string(h.what) + ", type " + std::to_string(kind));
            Canvas().Clear();
            Pump();
            CGraphicWnd* w = Add(kind, place);
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->LibraryLoaded());
            PollBound(*w, 0);
            ASSERT_TRUE(w->HasSurfaceImage());
            const QImage first = w->GetSurface().Image().copy();

            h.hide([&] {
                for (std::size_t step = 1; step < std::size(kRawValues); ++step) PollBound(*w, step);
                EXPECT_EQ(w->HasSurfaceImage(), h.keepsPicture);
            });
            Pump();
            ASSERT_TRUE(w->HasSurfaceImage());
            const QImage shown = w->GetSurface().Image().copy();
            w->Invalidate();
            w->RefreshSurface();
            const QImage fresh = w->GetSurface().Image();
            EXPECT_GT(DifferingPixels(shown, first), 0) << "the values did not show";
            if (!h.keepsPicture) EXPECT_EQ(DifferingPixels(shown, fresh), 0);
            const std::string name = std::string(h.name) + "_" + std::to_string(kind);
            SavePicture(shown, name + "_shown");
            SavePicture(fresh, name + "_fresh");
        }
    }
}

} // namespace
