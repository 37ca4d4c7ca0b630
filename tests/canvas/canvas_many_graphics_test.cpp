// Canvas files of thousands of graphics opened through File > Open of the shown
// main frame: the canvas opens a bounded number of them, names the rest once and
// keeps their records for the next save; the pictures its windows hold follow
// what is on the screen (the bytes of every surface held are counted by the
// surface layer), not the number of records.
#include "tests/support/canvas_records.h"
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_file.h"
#include "app/canvas/graphic_wnd.h"
#include "app/model/text_ids.h"
#include "app/ui/commands.h"
#include "platform/gui/surface.h"

#include <fstream>
#include <iterator>

using namespace ui_test;

namespace {

constexpr int kSpeedReadout = 30;
constexpr std::uint32_t kEngineSpeed = 100;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CanvasManyGraphicsTest : public DisplayFrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayFrameFixture::SetUp());
        frame->show();
        Pump();
    }
    void Command(unsigned id) {
        frame->Commands().Action(id)->trigger();
        Pump();
    }
    CCanvas& Canvas() { return *frame->Canvas(); }
    fs::path Folder() const { return tree.contract().parent_path(); }

    // The bytes of a canvas "Many" holding `count` records, record i as `make(i)` gives it.
    std::vector<std::uint8_t> ManyRecords(int count, const std::function<CanvasGraphicRecord(int)>& make) const {
        ::CanvasFile file;
        file.contractVersion = app.m_config.m_contractVersion;
        file.contractIssue = app.m_config.m_contractIssue;
        file.name = "Many";
        for (int i = 0; i < count; ++i) file.graphics.push_back(make(i));
        return WriteCanvasFile(file);
    }
    // A record of a graphic whose library does not exist (its type unknown to the contract).
    static CanvasGraphicRecord Missing(int left, int top, int right, int bottom) {
        return kw_test::MissingPluginRecord(left, top, right, bottom);
    }
    // The speed readout over the whole canvas as the program saves it, plug-in bytes and all.
    CanvasGraphicRecord FullSizeReadout() {
        EXPECT_TRUE(Canvas().NewCanvas("Source"));
        CParameter* speed = nullptr;
        for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
            if (r.m_number == kEngineSpeed) speed = &r;
        Canvas().AddGraphic(kSpeedReadout, Canvas().mapToGlobal(QPoint(0, 0)), speed);
        EXPECT_EQ(Canvas().Graphics().size(), 1u);
        Canvas().Graphics()[0]->MoveWindow(Canvas().ClientRect());
        EXPECT_TRUE(Canvas().Save());
        const auto bytes = ReadBytes(Canvas().CanvasFile("Source"));
        struct Whole : PluginDataMeasure {
            PluginDataSize Measure(const CanvasGraphicRecord&, std::span<const uint8_t> b) override {
                return {PluginDataSize::Known, b.size()};
            }
        } whole;
        ::CanvasFile file;
        EXPECT_EQ(ParseCanvasFile(bytes, whole, file), CanvasReadResult::Ok);
        EXPECT_TRUE(Canvas().NewCanvas("Spare"));
        return file.graphics.at(0);
    }
};

// 1,000 records of a missing library at full size, 5,000 of 100 x 100, and 1,000
// full-size readouts stacked on one another: each opens its first graphics, says
// once which it left, holds pictures only for windows that show something, and
// a save writes back every record the file had, byte for byte.
TEST_F(CanvasManyGraphicsTest, AFileOfThousandsOfGraphicsOpensBoundedAndSavesEveryRecord) {
    const CanvasGraphicRecord readout = FullSizeReadout();
    const std::size_t canvasBytes = static_cast<std::size_t>(Canvas().width()) * Canvas().height() * 4;
    struct Case {
        const char* what;
        int count;
        std::function<CanvasGraphicRecord(int)> make;
        const char* caption;
        std::size_t surfaceBytesAtMost;  // what the canvas's windows may hold once painted
    };
    const Case cases[] = {
        {"full-size missing library", 1000, [](int) { return Missing(0, 0, 800, 600); }, "Lost gauge", 0},
        {"small missing library", 5000,
         [](int i) { return Missing((i % 7) * 100, (i / 7 % 5) * 100, (i % 7) * 100 + 100, (i / 7 % 5) * 100 + 100); },
         "Lost gauge", 0},
        // Only the top one is seen: the windows under it never make a picture.
        {"full-size readouts", 1000, [&](int) { return readout; }, "Speed readout", canvasBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Folder() / "Many.can";
        const auto bytes = ManyRecords(c.count, c.make);
        WriteBytes(file, bytes);
        services.messageBox.shown.clear();
        Pump();
        const std::size_t before = kw::SurfaceBytesHeld();

        services.fileDialog.Script(file);
        Command(ID_FILE_OPEN);
        ASSERT_EQ(Canvas().Name(), "Many");
        EXPECT_EQ(Canvas().Graphics().size(), CCanvas::kMaxOpenedGraphics);
        EXPECT_EQ(Canvas().UnopenedCount(), c.count - CCanvas::kMaxOpenedGraphics);
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text,
                  TextTable().GetText(kTextGraphicsNotOpened) + "\n" + c.caption + " (" +
                      std::to_string(c.count - CCanvas::kMaxOpenedGraphics) + ")");
        Pump();
        for (CGraphicWnd* w : Canvas().Graphics()) ASSERT_TRUE(w->isVisible());
        EXPECT_LE(kw::SurfaceBytesHeld() - before, c.surfaceBytesAtMost);

        // Nothing moved: the save gives back the file as it was read.
        fs::remove(file);
        Command(ID_FILE_SAVE);
        EXPECT_EQ(ReadBytes(file), bytes);
        EXPECT_EQ(services.messageBox.shown.size(), 1u);
        ASSERT_TRUE(Canvas().NewCanvas("Spare"));
        Pump();
    }
}

// A window whose graphic is moved away shows the one under it, which paints then.
TEST_F(CanvasManyGraphicsTest, AWindowUncoveredIsPaintedThen) {
    const CanvasGraphicRecord readout = FullSizeReadout();
    const fs::path file = Folder() / "Many.can";
    WriteBytes(file, ManyRecords(3, [&](int) { return readout; }));
    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(Canvas().Graphics().size(), 3u);
    CGraphicWnd* top = Canvas().Graphics()[2];
    CGraphicWnd* middle = Canvas().Graphics()[1];
    EXPECT_TRUE(top->HasSurfaceImage());
    EXPECT_FALSE(middle->HasSurfaceImage());
    top->MoveWindow(kw::CRect(0, 0, 120, 120));
    Pump();
    EXPECT_TRUE(middle->HasSurfaceImage());
    EXPECT_FALSE(Canvas().Graphics()[0]->HasSurfaceImage());
}

} // namespace
