// Canvas files of thousands of graphics opened through File > Open of the shown
// main frame: the canvas opens a bounded number of them, names the rest once and
// keeps their records for the next save; the pictures its windows hold follow
// what is on the screen (the bytes of every surface held are counted by the
// surface layer), not the number of records. The same bound holds for graphics
// the operator adds (Edit > Graphic, a drop on the canvas), so whatever the
// canvas holds opens again whole.
#include "tests/support/canvas_records.h"
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/canvas/canvas_file.h"
#include "app/canvas/graphic_wnd.h"
#include "app/model/text_ids.h"
#include "app/ui/commands.h"
#include "platform/gui/surface.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <fstream>
#include <iterator>
#include <optional>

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
        savedMenus = GraphicPopupMenus();
        ASSERT_NO_FATAL_FAILURE(DisplayFrameFixture::SetUp());
        savedCursor = QCursor::pos();
        frame->show();
        Pump();
    }
    void Command(unsigned id) {
        frame->Commands().Action(id)->trigger();
        Pump();
    }
    void TearDown() override {
        GraphicPopupMenus() = savedMenus;
        if (savedCursor) QCursor::setPos(*savedCursor);
        DisplayFrameFixture::TearDown();
    }
    CCanvas& Canvas() { return *frame->Canvas(); }
    fs::path Folder() const { return tree.contract().parent_path(); }
    // The Display record of the engine speed, which the sample's first branch shows.
    CParameter* EngineSpeed() {
        for (CParameter& r : app.m_config.m_parameters[LIST_DISPLAY])
            if (r.m_number == kEngineSpeed) return &r;
        return nullptr;
    }
    // The operator clicks the engine speed's row in the grid.
    void PickEngineSpeedRow() {
        ASSERT_TRUE(frame->Tree()->SelectItem(UI_DISPLAY, Branch(UI_DISPLAY, 0)));
        Pump();
        const int row = frame->GridFrame()->FindRow(EngineSpeed());
        ASSERT_GT(row, 0);
        Grid().ScrollCellInView(row, 1);
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(row, 1).center());
        Pump();
    }
    // Select Graphic, while it lives, answered by a click on preview `index` and OK.
    ScopedResponder ChooseGraphic(int index) {
        return ScopedResponder([this, index](int id, QDialog* dlg) -> std::optional<int> {
            EXPECT_EQ(id, CSelectGraphicDlg::kDialogId);
            ++selectGraphicShown;
            auto* list = static_cast<CSelectGraphicDlg*>(dlg)->List();
            dlg->show();
            QApplication::processEvents();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
            QTest::mouseClick(dlg->findChild<QAbstractButton*>(QStringLiteral("1")), Qt::LeftButton);
            return dlg->result();
        });
    }
    // Edit > Graphic, the speed readout chosen in Select Graphic.
    void EditGraphic() {
        const ScopedResponder answer = ChooseGraphic(0);
        Command(ID_EDIT_GRAPHIC);
    }
    // The grid's marker dropped on the canvas (its drop target: the offscreen
    // platform runs no drag loop), the speed readout chosen.
    void DropOnCanvas() {
        const ScopedResponder answer = ChooseGraphic(0);
        const std::string marker = TextTable().GetText(kTextReleaseName);
        QMimeData data;
        data.setData(QStringLiteral("text/plain"), QByteArray(marker.data(), static_cast<int>(marker.size())));
        EXPECT_TRUE(Canvas().DropTarget().Drop(&data));
        Pump();
    }
    // The operator right-clicks the graphic and picks `command` from its menu.
    void GraphicMenu(CGraphicWnd* graphic, unsigned command) {
        GraphicPopupMenus() = [command](const kw::CMenu&, QPoint, QWidget*, unsigned) { return command; };
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(graphic->mapToGlobal(QPoint(5, 5))),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(graphic, &e);
        Pump();
    }
    // Graphic windows that exist on the canvas, the list's or not.
    int WindowsOnCanvas() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int n = 0;
        for (CGraphicWnd* w : Canvas().findChildren<CGraphicWnd*>())
            if (!w->IsBeingDestroyed()) ++n;
        return n;
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : services.messageBox.shown) out.push_back(b.text);
        return out;
    }
    // What the operator is told when a canvas is full.
    static std::string CanvasFull() { return TextTable().GetText(kTextCanvasFull) + " 32"; }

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
        Canvas().AddGraphic(kSpeedReadout, Canvas().mapToGlobal(QPoint(0, 0)), EngineSpeed());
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

    // The tests script the graphics' menus and move the mouse; both come back.
    PopupMenuTracker savedMenus;
    std::optional<QPoint> savedCursor;
    // Times Select Graphic was shown through ChooseGraphic's answer.
    int selectGraphicShown = 0;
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
        EXPECT_EQ(Canvas().Graphics().size(), 32u);
        EXPECT_EQ(Canvas().UnopenedCount(), c.count - 32u);
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text,
                  TextTable().GetText(kTextGraphicsNotOpened) + "\n" + c.caption + " (" +
                      std::to_string(c.count - 32) + ")");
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

// A contract whose MAXPARAS lets the graphics bind more records than a canvas
// holds windows: Edit > Graphic builds the canvas up to 32 graphics, which saves
// and opens again whole; a 33rd, through Edit > Graphic or a drop on the canvas,
// is refused with the bound before any window is made, and the canvas stays as
// it was.
TEST_F(CanvasManyGraphicsTest, AddingStopsAtTheBoundAndACanvasBuiltToItReopensWhole) {
    app.m_config.m_maxParas = 1000;
    ASSERT_TRUE(Canvas().NewCanvas("Full"));
    PickEngineSpeedRow();
    for (int i = 0; i < 32; ++i) {
        QCursor::setPos(Canvas().mapToGlobal(QPoint(10 + 12 * i, 10 + 8 * i)));
        EditGraphic();
    }
    ASSERT_EQ(Canvas().Graphics().size(), 32u);
    EXPECT_TRUE(Boxes().empty());
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(Canvas().Saved());
    const fs::path file = Folder() / "Full.can";
    const auto saved = ReadBytes(file);

    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Edit > Graphic", [&] { EditGraphic(); }},
        {"a drop on the canvas", [&] { DropOnCanvas(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.messageBox.shown.clear();
        selectGraphicShown = 0;
        c.act();
        EXPECT_EQ(Boxes(), std::vector<std::string>{CanvasFull()});
        EXPECT_EQ(selectGraphicShown, 0) << "a graphic was offered that could not be placed";
        EXPECT_EQ(Canvas().Graphics().size(), 32u);
        EXPECT_EQ(WindowsOnCanvas(), 32);
        EXPECT_TRUE(Canvas().Saved());
    }

    services.messageBox.shown.clear();
    ASSERT_TRUE(Canvas().NewCanvas("Spare"));
    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(Canvas().Name(), "Full");
    EXPECT_EQ(Canvas().Graphics().size(), 32u);
    EXPECT_EQ(Canvas().UnopenedCount(), 0u);
    EXPECT_TRUE(Boxes().empty());
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadBytes(file), saved);
}

// A file of 40 graphics opens 32. With one of them closed, a graphic added through
// Edit > Graphic is saved among the 32 the file opens next time; at 32 another is
// refused, while changing a graphic through its menu still works.
TEST_F(CanvasManyGraphicsTest, AGraphicAddedAfterACappedOpenIsOpenedNextTime) {
    app.m_config.m_maxParas = 1000;
    const fs::path file = Folder() / "Many.can";
    WriteBytes(file, ManyRecords(40, [](int i) { return Missing(i * 10, 0, i * 10 + 100, 100); }));
    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(Canvas().Graphics().size(), 32u);
    ASSERT_EQ(Canvas().UnopenedCount(), 8u);
    services.messageBox.shown.clear();

    GraphicMenu(Canvas().Graphics()[0], ID_GRAPHIC_CLOSE);
    ASSERT_EQ(Canvas().Graphics().size(), 31u);
    PickEngineSpeedRow();
    QCursor::setPos(Canvas().mapToGlobal(QPoint(200, 200)));
    EditGraphic();
    ASSERT_EQ(Canvas().Graphics().size(), 32u);
    EXPECT_TRUE(Boxes().empty());
    EditGraphic();
    EXPECT_EQ(Boxes(), std::vector<std::string>{CanvasFull()});
    EXPECT_EQ(Canvas().Graphics().size(), 32u);

    // Another type for the added graphic, in its place.
    services.messageBox.shown.clear();
    const int otherType = EngineSpeed()->m_graphicTypes->at(2);
    {
        const ScopedResponder answer = ChooseGraphic(2);
        GraphicMenu(Canvas().Graphics().back(), ID_GRAPHIC_CHANGE);
    }
    ASSERT_EQ(Canvas().Graphics().size(), 32u);
    EXPECT_EQ(Canvas().Graphics().back()->m_graphicTypeId, otherType);
    EXPECT_TRUE(Boxes().empty());

    Command(ID_FILE_SAVE);
    ASSERT_TRUE(Canvas().NewCanvas("Spare"));
    services.messageBox.shown.clear();
    services.fileDialog.Script(file);
    Command(ID_FILE_OPEN);
    ASSERT_EQ(Canvas().Graphics().size(), 32u);
    EXPECT_EQ(Canvas().UnopenedCount(), 8u);
    const auto added = std::find_if(Canvas().Graphics().begin(), Canvas().Graphics().end(),
                                    [&](CGraphicWnd* w) { return w->m_graphicTypeId == otherType; });
    ASSERT_NE(added, Canvas().Graphics().end()) << "the added graphic is not among those opened";
    EXPECT_EQ((*added)->BoundRecords(), std::vector<CParameter*>{EngineSpeed()});
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(kTextGraphicsNotOpened) + "\nLost gauge (8)"});
}

} // namespace
