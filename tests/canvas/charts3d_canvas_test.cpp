// 3-D graphics on the canvas: the View dialog's nested loop while the canvas lets
// the graphic go, and a canvas file whose 3-D graphic has no library to read it.
#include "tests/canvas/canvas_fixture.h"

#include "app/canvas/canvas_file.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

namespace {

using namespace canvas_test;
using Bytes = std::vector<uint8_t>;

// A spacepoint definition: three axes, colours, fonts and the reset label.
std::string SpaceDefinition() {
    std::string d =
        "Boost|bar|25|1|0|0|2|2|7|0|0|BLACK|RGB(90| 40| 40)|RGB(40| 90| 40)|RGB(40| 40| 90)|WHITE|"
        "RGB(200| 200| 200)|CYAN|MAGENTA|YELLOW|RED|GREEN|BLUE|Speed|rpm|25|1|0|0|4000|0|Temp|C|25|1|0|0|100|0|"
        "3|1|21|60|30";
    for (int f = 0; f < 7; ++f) d += "|Arial|8|0|0|0|0";
    d += "|Reset";
    for (char& c : d)
        if (c == '|') c = '\xFF';
    return d;
}

constexpr int32_t kSpaceType = 40;

class Charts3dCanvasTest : public CanvasFixture {
protected:
    // Three Display records that offer the 3-D type.
    void AddSpaceRecords() {
        for (uint32_t n : {1u, 2u, 3u}) AddRecord(UI_DISPLAY, n, {kSpaceType}, 10.0 * n);
    }
    void AddSpaceType(const std::string& plugin = "spacepoint.dll") {
        AddType(kSpaceType, plugin, SpaceDefinition(), 100, 100);
    }
};

// The View button's pressed and let go on the graphic, the dialog's loop running
// while `close` takes the graphic away; the dialog is then cancelled.
struct CloseCase {
    const char* name;
    std::function<void(CCanvas*, CGraphicWnd*)> close;
};

TEST_F(Charts3dCanvasTest, ClosingTheGraphicWhileItsViewDialogRunsWaitsForTheExport) {
    const fs::path spacepoint = fs::path(KW_STAGE_DIR) / "plugins" / "spacepoint.so";
    ASSERT_TRUE(fs::exists(spacepoint)) << spacepoint;
    fs::create_symlink(spacepoint, root / "plugins" / "spacepoint.so");
    AddSpaceRecords();
    AddSpaceType();

    const CloseCase cases[] = {
        {"canvas cleared", [](CCanvas* c, CGraphicWnd*) { c->Clear(); }},
        {"window destroyed", [](CCanvas*, CGraphicWnd* w) { w->DestroyWindow(); }},
        {"new canvas", [](CCanvas* c, CGraphicWnd*) { c->NewCanvas("Other"); }},
    };
    for (const CloseCase& test : cases) {
        SCOPED_TRACE(test.name);
        canvas->Clear();
        ProcessEvents();
        canvas->AddGraphic(kSpaceType, Global(10, 10), &contract.m_parameters[UI_DISPLAY][0]);
        ASSERT_EQ(canvas->Graphics().size(), 1u);
        CGraphicWnd* w = canvas->Graphics().front();
        ASSERT_TRUE(w->LibraryLoaded());
        w->MoveWindow(kw::CRect(10, 10, 340, 360));
        ProcessEvents();
        w->RefreshSurface();
        QPointer<QWidget> window(w);
        QPointer<QWidget> frame(w->TopWidget());

        bool dialogSeen = false, stillAliveInLoop = false;
        QTimer::singleShot(20, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialogSeen = dialog != nullptr;
            test.close(canvas, w);
            // Anything queued for deletion now would free the graphic under the export.
            ProcessEvents();
            stillAliveInLoop = !window.isNull();
            if (dialog) dialog->reject();
        });
        // The View button sits at the strip's left end.
        const QPoint view(25, w->height() - 25);
        QTest::mousePress(w, Qt::LeftButton, {}, view);
        QTest::mouseRelease(w, Qt::LeftButton, {}, view);

        EXPECT_TRUE(dialogSeen);
        EXPECT_TRUE(stillAliveInLoop);
        EXPECT_TRUE(canvas->Graphics().empty());
        EXPECT_EQ(canvas->BoundTotal(), 0);
        ProcessEvents();
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(frame.isNull());
    }
}

// What ProbeData writes for a definition whose first field is 4.
Bytes ProbeFragment() {
    Bytes b{4};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(i * 7 + 4));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(0x0BADF00Du >> (8 * i)));
    return b;
}

// The 3-D fragment: scale and distance as doubles, rotation and elevation as 32-bit integers.
Bytes SpaceFragment(double scale, double distance, int32_t rotation, int32_t elevation) {
    Bytes b(24);
    std::memcpy(&b[0], &scale, 8);
    std::memcpy(&b[8], &distance, 8);
    std::memcpy(&b[16], &rotation, 4);
    std::memcpy(&b[20], &elevation, 4);
    return b;
}

TEST_F(Charts3dCanvasTest, AMissing3dLibrarySkipsItsFragmentAndASaveWritesTheFileBackUnchanged) {
    AddSpaceRecords();
    AddSpaceType();  // the plug-in folder holds no spacepoint
    AddType(7, "ProbeData.dll", ProbeDef(4));
    AddRecord(UI_DISPLAY, 9, {7});

    auto record = [&](int32_t type, kw::CRect r, std::vector<uint32_t> numbers, Bytes fragment) {
        CanvasGraphicRecord g;
        g.typeId = type;
        g.def = *contract.m_graphicTable.Find(type);
        g.left = r.left;
        g.top = r.top;
        g.right = r.right;
        g.bottom = r.bottom;
        g.numbers = std::move(numbers);
        g.pluginData = std::move(fragment);
        return g;
    };
    CanvasFile file;
    file.contractVersion = 3;
    file.contractIssue = 1;
    file.name = "Mixed";
    file.graphics = {
        record(7, {10, 10, 200, 150}, {9}, ProbeFragment()),
        // In the middle: the next record starts right after its 24 bytes.
        record(kSpaceType, {210, 10, 400, 200}, {1, 2, 3}, SpaceFragment(250.5, 400, 30, 60)),
        record(7, {10, 210, 200, 350}, {9}, ProbeFragment()),
    };
    const Bytes bytes = WriteCanvasFile(file);
    const fs::path path = root / "contract" / "Mixed.can";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    ASSERT_TRUE(canvas->Open("Mixed"));
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(canvas->ReadInPart());
    ASSERT_EQ(canvas->Graphics().size(), 3u);
    CGraphicWnd* space = canvas->Graphics()[1];
    EXPECT_FALSE(space->LibraryLoaded());
    EXPECT_TRUE(space->KeepsPluginData());
    EXPECT_FALSE(space->PluginDataToEnd());
    ASSERT_EQ(space->BoundRecords().size(), 3u);
    EXPECT_EQ(canvas->BoundTotal(), 5);
    for (int i : {0, 2}) EXPECT_TRUE(canvas->Graphics()[static_cast<size_t>(i)]->LibraryLoaded());

    // Its window shows text 303 and the library's name.
    space->RefreshSurface();
    const QImage& image = space->GetSurface().Image();
    image.save(QString::fromStdString((fs::path(KW_BUILD_DIR) / "canvas_missing_3d_library.png").string()));
    auto darkInRows = [&](int from, int to) {
        for (int y = from; y < to && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) return true;
        return false;
    };
    EXPECT_TRUE(darkInRows(0, 18));
    EXPECT_TRUE(darkInRows(20, 38));
    EXPECT_FALSE(darkInRows(45, image.height()));

    // Saving writes the file back byte for byte.
    ASSERT_TRUE(canvas->Save());
    EXPECT_EQ(ReadBytes(path), bytes);
}

} // namespace
