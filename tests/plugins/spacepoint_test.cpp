// spacepoint: the loaded library driven through its exports as the host drives
// it (values arriving, ticks, mouse on the strip's buttons, the View dialog,
// printing, the canvas fragment), with the point's state read on the class.
#include "app/model/parameter.h"
#include "platform/core/archive.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/modal.h"
#include "plugins/charts3d/spacepoint/spacepoint.h"
#include "plugins/framework/plugin_api.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <vector>

using kw::COLORREF;
using kw::CRect;
using kw::POINT;
using kw::RGB;

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kMarker = RGB(255, 255, 0);

// Builds the definition text that create receives. In each axis the sixth and seventh fields are
// the lowest and highest value, so Speed runs 0..4000, Boost 0..2 and Temp 0..100. Each member can
// be changed alone to vary one part.
struct SpaceDefinition {
    std::string yAxis = "Boost|bar|25|1|0|0|2|2";
    int pointers = 7;
    // The commas inside RGB(...) are written as '|' too, so after Build they are separators like
    // every other field; create still accepts this default, so the library reads a colour spread
    // over those fields.
    std::string colours =
        "BLACK|RGB(90| 40| 40)|RGB(40| 90| 40)|RGB(40| 40| 90)|WHITE|RGB(200| 200| 200)|CYAN|MAGENTA|YELLOW|RED|GREEN|BLUE";
    std::string xAxis = "Speed|rpm|25|1|0|0|4000|0";
    std::string zAxis = "Temp|C|25|1|0|0|100|0";
    int minMax = 3;
    int valueLines = 1;
    int grid = 0x15;
    int elevation = 60;
    int rotation = 30;
    std::string label = "Reset";

    // The pointer count is followed by two fixed zero fields, then the colours, the X and Z axes
    // and the whole-number settings. Seven fonts of six fields each follow, and the reset label
    // comes last, which RefusesAnIncompleteDefinition relies on when it cuts at the final
    // separator.
    std::string Build() const {
        std::string d = yAxis + "|" + std::to_string(pointers) + "|0|0|" + colours + "|" + xAxis + "|" + zAxis + "|" +
                        std::to_string(minMax) + "|" + std::to_string(valueLines) + "|" + std::to_string(grid) + "|" +
                        std::to_string(elevation) + "|" + std::to_string(rotation);
        for (int f = 0; f < 7; ++f) d += "|Arial|8|0|0|0|0";
        d += "|" + label;
        // Every '|', including those inside RGB(...), becomes the 0xFF separator.
        for (char& c : d)
            if (c == '|') c = '\xFF';
        return d;
    }
};

// Both events go through sendEvent, so the slider has acted on the key before the caller reads on.
void SendKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// A left press and release at the widget's centre, delivered directly. The release reports no
// buttons held, as a real one does, so a push button handles it as a click.
void Click(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// For a person to look at: beside the references' own renders in the build folder.
void SaveRendered(const QImage& image, const std::string& name) {
    // The images go into rendered/charts3d beside the parent of KW_STAGE_DIR, and
    // create_directories makes the folders on first use.
    const std::filesystem::path out = std::filesystem::path(KW_STAGE_DIR).parent_path() / "rendered" / "charts3d";
    std::filesystem::create_directories(out);
    image.save(QString::fromStdString((out / (name + ".png")).string()));
}

// Sliders are found by object name, which is their numeric id as text, so an id the dialog lacks
// gives null.
QSlider* SliderOf(QDialog* dialog, int id) { return dialog->findChild<QSlider*>(QString::number(id)); }

// Answers the View dialog: records the sliders' starting positions, presses keys
// on them and clicks OK or Cancel, as an operator would.
struct ViewDialogScript {
    // Each pair is sent in order, slider id first, then the key.
    std::vector<std::pair<int, int>> keys;  // slider id, key
    // Picks which button ends the dialog: OK when true, Cancel when false.
    bool ok = true;
    int shown = 0;
    int resource = 0;
    // The positions before any key, keyed by slider id.
    std::map<int, int> start;
    // A grab of the widget named "1006", taken after the keys.
    std::vector<QImage> previews;

    kw::DialogResponder Responder() {
        // The lambda captures this, so the script must outlive the responder. TearDown clears the
        // responder for that reason.
        return [this](int id, QDialog* dialog) -> std::optional<int> {
            ++shown;
            resource = id;
            EXPECT_EQ(dialog->windowTitle(), "View");
            // Read before any key, so these are the positions the dialog opened with.
            for (int slider : {1002, 1003, 1004, 1005})
                if (QSlider* s = SliderOf(dialog, slider)) start[slider] = s->value();
            // SendKey is given the slider without a null check, so every id in keys must name a
            // slider in the dialog.
            for (const auto& [slider, key] : keys) SendKey(SliderOf(dialog, slider), key);
            if (QWidget* preview = dialog->findChild<QWidget*>("1006")) previews.push_back(preview->grab().toImage());
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == (ok ? "OK" : "Cancel")) Click(b);
            return dialog->result();
        };
    }
};

// Drives the library only through the exported functions that PluginExports loads. handle is the
// graphic made by Make, and the three records are bound to it in x, y, z order.
class SpacePointLibrary : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        // Every test here uses these exports, so a missing one fails SetUp rather than a later
        // call through a null pointer.
        ASSERT_TRUE(PluginExports::Load("spacepoint.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview && down && up &&
                    move && tick && count && details && save && load);
    }
    void TearDown() override {
        // Scripts are locals of a test, so a responder left set would point at a script that no
        // longer exists.
        kw::SetDialogResponder({});
        // A test that fails before Make, or that destroys and clears the handle itself, leaves
        // nothing to destroy.
        if (handle) destroy(handle);
    }

    void Make(const SpaceDefinition& def = SpaceDefinition()) {
        const std::string text = def.Build();
        handle = create(&text);
        ASSERT_NE(handle, nullptr);
        // Bound with element 0, in the order that matches the rpm, bar and C units of the X, Y and
        // Z axes.
        for (CParameter* p : {&x, &y, &z}) assign(handle, p, 0);
    }
    void PaintAll() {
        // Stands for the host's paint call. Arrive instead draws through GetDC and ReleaseDC, as
        // an update outside a paint does.
        auto dc = window.PaintDC();
        paint(handle, dc.get());
    }
    void Arrive(CParameter& record, double value) {
        // The value is set and the no-value flag cleared before update, which is what makes the
        // record count as arrived.
        record.m_value[0] = value;
        record.m_noValue[0] = 0;
        kw::CDC* dc = window.GetDC();
        update(handle, dc, &record);
        window.ReleaseDC(dc);
    }
    // What save writes into a fresh archive. FragmentIsTwentyFourBytesAndRoundTrips reads its
    // first 8 bytes as the scale.
    std::vector<std::uint8_t> Saved() {
        kw::CArchive archive;
        save(handle, &archive);
        return archive.Buffer();
    }
    void Load(const std::vector<std::uint8_t>& bytes) {
        // The bytes are copied into the archive, so the caller's vector stays as it was.
        kw::CArchive archive{std::vector<std::uint8_t>(bytes)};
        load(handle, &archive);
    }
    // A copy, so later drawing into the window cannot change an image kept for comparison.
    QImage Image() const { return window.image().copy(); }

    GraphicHandle handle = nullptr;
    // The records start with no value, so no marker is drawn until all three have arrived.
    CParameter x = kw_test::ParamBuilder().Number(1).Units("rpm").NoValue().Build();
    CParameter y = kw_test::ParamBuilder().Number(2).Units("bar").NoValue().Build();
    CParameter z = kw_test::ParamBuilder().Number(3).Units("C").NoValue().Build();
    // This size is the one the button centres below are worked out for.
    kw_test::FakeHostWindow window{400, 350, "Space"};
};

// Button centres in a 400 x 350 window: strip of 50 along the bottom.
constexpr POINT kViewButton{25, 325};
// The right end of the strip, mirroring the View button at the left end.
constexpr POINT kResetButton{375, 325};

TEST_F(SpacePointLibrary, BindsThreeRecordsAndWantsTicks) {
    // On a null handle count answers 0 instead of failing.
    EXPECT_EQ(count(nullptr), 0);
    Make();
    EXPECT_EQ(count(handle), 3);
    EXPECT_EQ(details(handle), 2);
    // A fourth record offered after the three bound ones: used shows it was not taken, while z
    // still is.
    CParameter fourth = kw_test::ParamBuilder().Number(4).Value(1).Build();
    assign(handle, &fourth, 0);
    EXPECT_EQ(used(handle, &z), 1);
    EXPECT_EQ(used(handle, &fourth), 0);
}

TEST_F(SpacePointLibrary, RefusesAnIncompleteDefinition) {
    std::string text = SpaceDefinition().Build();
    // Cutting at the last separator removes exactly the reset label, which Build puts last.
    text.resize(text.rfind('\xFF'));  // no reset label
    EXPECT_EQ(create(&text), nullptr);
    SpaceDefinition bad;
    // An unknown colour name in a list of three, which create refuses.
    bad.colours = "BLACK|NOCOLOUR|WHITE";
    const std::string badText = bad.Build();
    EXPECT_EQ(create(&badText), nullptr);
}

TEST_F(SpacePointLibrary, FragmentIsTwentyFourBytesAndRoundTrips) {
    Make();
    // Loading and then saving gives back the same 24 bytes.
    Load(kw_test::CameraFragment(800.0, 250.5, 135, 75));
    EXPECT_EQ(Saved(), kw_test::CameraFragment(800.0, 250.5, 135, 75));
    // A fragment cut short changes nothing.
    std::vector<std::uint8_t> cut = kw_test::CameraFragment(1.0, 2.0, 3, 4);
    // Four bytes short of a whole fragment.
    cut.resize(20);
    Load(cut);
    EXPECT_EQ(Saved(), kw_test::CameraFragment(800.0, 250.5, 135, 75));
    // The first screen drawing keeps the turn and sets distance 400 and a scale no
    // larger than h x 400 / 150 (h = 350 - 50 - 1 = 299: 797), small enough for the box.
    PaintAll();
    const std::vector<std::uint8_t> first = Saved();
    ASSERT_EQ(first.size(), 24u);
    double scale = 0;
    // The first 8 bytes hold the scale as a double, the layout CameraFragment uses.
    std::memcpy(&scale, &first[0], 8);
    EXPECT_GT(scale, 0);
    EXPECT_LE(scale, 797);
    // Only the scale is recomputed: distance 400 goes in beside the loaded angles 135 and 75.
    EXPECT_EQ(first, kw_test::CameraFragment(scale, 400.0, 135, 75));
}

// The demonstration's point ("Engine point") at the sizes its canvas gives it on
// 1024 x 768 and 1280 x 1024 screens, and a window wider than tall: the first
// drawing's camera keeps the whole box, with its titles, on the scene rectangle.
TEST(SpacePointClass, FirstCameraKeepsTheBoxOnTheScene) {
    // Called before any CSpacePoint exists in each class test.
    kw_test::PluginApp();
    // The same layout as SpaceDefinition::Build, written with commas. Its Y, X and Z axes run
    // 0..100, 0..2000 and 0..120, and the last three fonts are bold at size 9.
    std::string definition =
        "Oil pressure,psi,25,1,0,0,100,1,7,0,0,BLACK,RGB(90,40,40),RGB(40,90,40),RGB(40,40,90),WHITE,"
        "RGB(200,200,200),CYAN,MAGENTA,YELLOW,RED,GREEN,BLUE,Engine speed,rpm,25,1,0,0,2000,0,Coolant,deg C,25,1,0,"
        "0,120,1,3,1,21,60,30,Arial,8,0,0,0,0,Arial,8,0,0,0,0,Arial,8,0,0,0,0,Arial,8,0,0,0,0,Arial,9,700,0,0,0,"
        "Arial,9,700,0,0,0,Arial,9,700,0,0,0,Reset";
    for (char& c : definition)
        if (c == ',') c = '\xFF';
    const struct {
        int width, height;
    } sizes[] = {{512, 640}, {640, 853}, {300, 300}, {900, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        // A fresh graphic per size, so each first paint sets its own camera.
        CSpacePoint graphic;
        ASSERT_TRUE(graphic.ParseDefinition(definition));
        CParameter records[3] = {kw_test::ParamBuilder().Number(1).Value(1200).Build(),
                                 kw_test::ParamBuilder().Number(2).Value(55).Build(),
                                 kw_test::ParamBuilder().Number(3).Value(80).Build()};
        for (CParameter& r : records) graphic.AssignParameter(&r, 0);
        kw_test::FakeHostWindow window(size.width, size.height, "Engine point");
        {
            auto dc = window.PaintDC();
            // The first Paint sets the camera for this window; the values then arrive one at a
            // time, as the host sends them.
            graphic.Paint(dc.get());
        }
        for (CParameter& r : records) {
            auto dc = window.PaintDC();
            graphic.ParameterUpdate(dc.get(), &r);
        }
        SaveRendered(window.image(), "demo_spacepoint_" + std::to_string(size.width) + "x" + std::to_string(size.height));
        const CRect scene = graphic.SceneRect();
        EXPECT_DOUBLE_EQ(graphic.CameraDistance(), 400.0);
        // The same bound as the library test, taken on this scene's height in integer arithmetic.
        EXPECT_LE(graphic.ProjectionScale(), (scene.bottom - scene.top) * 400 / 150);
        // Every corner of the box must project inside the scene rectangle, with z reaching 110
        // rather than 100.
        for (double x : {0.0, 100.0})
            for (double y : {0.0, 100.0})
                for (double z : {0.0, 110.0}) {
                    const POINT p = graphic.Scene().Project(CPoint3D(x, y, z));
                    EXPECT_TRUE(scene.PtInRect(kw::CPoint(p.x, p.y))) << x << "," << y << "," << z;
                }
    }
}

// The class itself, for the point's state after values arrive through the host's calls.
struct PointCase {
    const char* what;
    double x, y, z;
    // Each coordinate from 0 to 100 along its axis.
    CPoint3D point;
    // Per axis: -1 below the range, 1 within it, 2 above it, as the cases show.
    int codes[3];
};

TEST(SpacePointClass, PointFromValuesTable) {
    kw_test::PluginApp();
    // Each value maps linearly onto 0..100 of its axis. In the first case x 0 on 0..4000 gives 0,
    // y 2 on 0..2 gives 100 and z 50 on 0..100 gives 50; in the second, x 2000 gives 50 and y 1
    // gives 50.
    const PointCase cases[] = {
        {"x at minimum, y at maximum, z halfway", 0, 2, 50, {0, 100, 50}, {1, 1, 1}},
        {"z above its maximum sits on the top", 2000, 1, 150, {50, 50, 100}, {1, 1, 2}},
        {"x below its minimum sits on the floor", -10, 0.5, 0, {0, 25, 0}, {-1, 1, 1}},
        {"not a number counts as below", std::numeric_limits<double>::quiet_NaN(), 1, 10, {0, 50, 10}, {-1, 1, 1}},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSpacePoint graphic;
        // Each case builds its own graphic from the default definition.
        ASSERT_TRUE(graphic.ParseDefinition(SpaceDefinition().Build()));
        CParameter px = kw_test::ParamBuilder().Number(1).Build();
        CParameter py = kw_test::ParamBuilder().Number(2).Build();
        CParameter pz = kw_test::ParamBuilder().Number(3).Build();
        for (CParameter* p : {&px, &py, &pz}) graphic.AssignParameter(p, 0);
        kw_test::FakeHostWindow window(300, 300);
        {
            auto dc = window.PaintDC();
            // Painted before any value, so the marker first appears through an update.
            graphic.Paint(dc.get());
        }
        const double values[] = {c.x, c.y, c.z};
        CParameter* records[] = {&px, &py, &pz};
        for (int i = 0; i < 3; ++i) {
            // Checked before each value, so the marker stays hidden until the third one arrives.
            EXPECT_FALSE(graphic.MarkerShown()) << "before value " << i;
            records[i]->m_value[0] = values[i];
            records[i]->m_noValue[0] = 0;
            auto dc = window.PaintDC();
            graphic.ParameterUpdate(dc.get(), records[i]);
        }
        EXPECT_TRUE(graphic.MarkerShown());
        // On failure the message prints the point as it was computed.
        EXPECT_FALSE(graphic.Point().Differs(c.point))
            << graphic.Point().x << "," << graphic.Point().y << "," << graphic.Point().z;
        for (int a = 0; a < 3; ++a) EXPECT_EQ(graphic.Code(a), c.codes[a]) << a;
    }
}

TEST(SpacePointClass, AxisWhoseMaximumEqualsItsMinimum) {
    kw_test::PluginApp();
    SpaceDefinition def;
    // The lowest and the highest value are both 5.
    def.zAxis = "Flat|C|25|1|0|5|5|0";
    CSpacePoint graphic;
    ASSERT_TRUE(graphic.ParseDefinition(def.Build()));
    CParameter px = kw_test::ParamBuilder().Number(1).Value(0).Build();
    CParameter py = kw_test::ParamBuilder().Number(2).Value(0).Build();
    CParameter pz = kw_test::ParamBuilder().Number(3).Value(5.5).Build();
    for (CParameter* p : {&px, &py, &pz}) graphic.AssignParameter(p, 0);
    kw_test::FakeHostWindow window(300, 300);
    for (CParameter* p : {&px, &py, &pz}) {
        auto dc = window.PaintDC();
        graphic.ParameterUpdate(dc.get(), p);
    }
    // The span counts as 1: 5.5 lies halfway, nothing is NaN.
    EXPECT_DOUBLE_EQ(graphic.Point().z, 50);
    EXPECT_EQ(graphic.Code(2), 1);
    auto dc = window.PaintDC();
    // It only has to draw without failing; the image is not checked.
    graphic.Paint(dc.get());  // the labels of a flat axis draw too
}

TEST_F(SpacePointLibrary, OutOfRangeMarkerBlinksOnTicksAndStopsInRange) {
    Make();
    PaintAll();
    // Before any marker exists a tick changes nothing, even with a coordinate out of range.
    Arrive(x, 9000);
    const QImage before = Image();
    tick(handle);
    tick(handle);
    EXPECT_EQ(Image(), before);

    // z 500 is far above Temp's 100, so once all three have values the marker is drawn out of
    // range.
    Arrive(y, 1);
    Arrive(z, 500);
    const QImage shown = Image();
    std::vector<bool> lit;
    // lit records, for each tick, whether the window matches the frame drawn with the marker.
    for (int i = 0; i < 4; ++i) {
        tick(handle);
        lit.push_back(Image() == shown);
    }
    // The phase was 1 with the drawing: off, on, off, on.
    EXPECT_EQ(lit, (std::vector<bool>{false, true, false, true}));

    // Both coordinates are back in range, so the ticks after this must leave the window alone.
    Arrive(x, 100);
    Arrive(z, 50);
    const QImage settled = Image();
    tick(handle);
    tick(handle);
    EXPECT_EQ(Image(), settled);
}

TEST_F(SpacePointLibrary, UpdatesLeaveNoGhostAndPrintingKeepsTheScreen) {
    Make();
    PaintAll();
    Arrive(x, 1000);
    Arrive(y, 1);
    Arrive(z, 20);
    // A second z moves the marker, so this update must take away the one the first update drew.
    Arrive(z, 60);
    // The screen after moving equals a fresh full paint (the old marker was taken away).
    const QImage moved = Image();
    PaintAll();
    EXPECT_EQ(Image(), moved);

    QImage page(800, 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The page gets its own CDC; print receives no print info and the whole 800 x 700 page as its
    // rectangle.
    kw::CDC printer(&page);
    print(handle, &printer, nullptr, 0, 0, 800, 700);
    // The centre of the page must have been drawn on.
    EXPECT_NE(page.pixel(400, 300), QColor(Qt::white).rgb());
    // The screen's marker can still be taken away after the print.
    Arrive(z, 30);
    const QImage afterPrint = Image();
    PaintAll();
    EXPECT_EQ(Image(), afterPrint);
}

TEST_F(SpacePointLibrary, PartlyUncoveredWindowIsRedrawnWhole) {
    Make();
    auto dc = window.PaintDC();
    // Only the top-left 100 x 100 stays open, as when a window is partly uncovered.
    dc->IntersectClipRect(0, 0, 100, 100);
    paint(handle, dc.get());
    // paint answers the clip by asking the host once to redraw.
    EXPECT_EQ(window.invalidations, 1);
}

TEST_F(SpacePointLibrary, ResetButtonRestartsTheLowestAndHighest) {
    Make();
    PaintAll();
    Arrive(x, 1000);
    Arrive(y, 1);
    Arrive(z, 20);
    // z 20 then 80 leaves 20 as the lowest and 80 as the highest before the reset.
    Arrive(z, 80);
    POINT p = kResetButton;
    // The press captures the mouse, and the release on the same point lets it go and acts.
    down(handle, 0, &p);
    EXPECT_TRUE(window.captured);
    up(handle, 0, &p);
    EXPECT_FALSE(window.captured);
    // After the reset the Z row shows 80 both as lowest and highest: a repaint gives the same.
    const QImage afterReset = Image();
    Arrive(z, 80);
    EXPECT_EQ(Image(), afterReset);
}

TEST_F(SpacePointLibrary, ViewDialogFromTheViewButton) {
    Make();
    PaintAll();
    Arrive(x, 2000);
    Arrive(y, 1);
    Arrive(z, 50);
    // The camera before the dialog, to show that Cancel leaves it unchanged.
    const std::vector<std::uint8_t> before = Saved();

    // Cancel after moving sliders: nothing changes.
    ViewDialogScript cancel;
    cancel.keys = {{1003, Qt::Key_End}, {1002, Qt::Key_Home}};
    cancel.ok = false;
    kw::SetDialogResponder(cancel.Responder());
    POINT p = kViewButton;
    down(handle, 0, &p);
    up(handle, 0, &p);
    EXPECT_EQ(cancel.shown, 1);
    // The dialog opens with rotation 30 and elevation 60 from the definition and distance 400 from
    // the first paint.
    EXPECT_EQ(cancel.resource, 132);
    EXPECT_EQ(cancel.start[1003], 30);
    EXPECT_EQ(cancel.start[1002], 60);
    EXPECT_EQ(cancel.start[1005], 400);
    EXPECT_EQ(Saved(), before);

    // OK takes the sliders' positions back; the graphic is drawn again with them.
    ViewDialogScript ok;
    // End and Home put every slider at one of its ends, so the fragment becomes scale 5000,
    // distance 1000, rotation 360 and elevation 0.
    ok.keys = {{1003, Qt::Key_End}, {1002, Qt::Key_Home}, {1005, Qt::Key_End}, {1004, Qt::Key_End}};
    kw::SetDialogResponder(ok.Responder());
    const QImage old = Image();
    down(handle, 0, &p);
    up(handle, 0, &p);
    EXPECT_EQ(Saved(), kw_test::CameraFragment(5000, 1000, 360, 0));
    EXPECT_NE(Image(), old);
    // The preview widget existed and was grabbed once.
    ASSERT_EQ(ok.previews.size(), 1u);

    // A scale above the slider's range opens at its end.
    Load(kw_test::CameraFragment(9000, 40, 30, 60));
    ViewDialogScript again;
    again.ok = false;
    kw::SetDialogResponder(again.Responder());
    down(handle, 0, &p);
    up(handle, 0, &p);
    EXPECT_EQ(again.start[1004], 5000);
    EXPECT_EQ(again.start[1005], 50);
    // Cancel keeps the loaded values, not the positions the sliders opened at.
    EXPECT_EQ(Saved(), kw_test::CameraFragment(9000, 40, 30, 60));

    // A press that leaves the button before its release opens nothing.
    ViewDialogScript never;
    kw::SetDialogResponder(never.Responder());
    down(handle, 0, &p);
    POINT away{200, 100};
    // Leaving the button with the mouse down releases the capture, so the release lands away from
    // the button.
    move(handle, 0, &away);
    EXPECT_FALSE(window.captured);
    up(handle, 0, &away);
    EXPECT_EQ(never.shown, 0);
}

// Zoomed in through the View dialog, the Z axis runs off the top of the box's
// rectangle: its name then stands on the rectangle's top edge instead of being cut off.
TEST_F(SpacePointLibrary, ZNameStaysOnTheSceneWhenZoomedIn) {
    SpaceDefinition def;
    // Grid drawing is switched off for this image.
    def.grid = 0;
    Make(def);
    PaintAll();
    Arrive(x, 2000);
    Arrive(y, 1);
    Arrive(z, 50);
    kw::SetDialogResponder([&](int, QDialog* dialog) -> std::optional<int> {
        QSlider* scale = SliderOf(dialog, 1004);
        if (!scale) return std::nullopt;
        // setValue instead of a key; 1400 lies below the scale slider's end of 5000.
        scale->setValue(1400);  // as far as the operator drags it
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
        return dialog->result();
    });
    POINT view = kViewButton;
    down(handle, 0, &view);
    up(handle, 0, &view);
    const QImage image = Image();
    SaveRendered(image, "spacepoint_zoomed_name");
    // RGB(200, 200, 200) is one of the definition's colours; more than ten such pixels in the top
    // 14 rows show the name drawn along the top edge.
    EXPECT_GT(kw_test::CountOf(image, RGB(200, 200, 200), CRect(0, 0, 400, 14)), 10);
}

TEST_F(SpacePointLibrary, ReferenceImages) {
    Make();
    PaintAll();
    Arrive(x, 3000);
    Arrive(y, 1.25);
    Arrive(z, 40);
    Arrive(z, 70);
    EXPECT_TRUE(kw_test::MatchesReference(Image(), "charts3d", "spacepoint_display"));

    SpaceDefinition plain;
    // No value lines and no grid, seen from another angle.
    plain.valueLines = 0;
    plain.grid = 0;
    plain.rotation = 120;
    plain.elevation = 45;
    // The first graphic is destroyed and handle cleared before Make, so TearDown never destroys it
    // twice.
    destroy(handle);
    handle = nullptr;
    Make(plain);
    PaintAll();
    Arrive(x, 1000);
    Arrive(y, 0.5);
    Arrive(z, -20);  // below: on the floor
    EXPECT_TRUE(kw_test::MatchesReference(Image(), "charts3d", "spacepoint_plain"));

    // preview takes no handle: it draws from the definition text alone into the item's rectangle.
    kw_test::ImageDC list(120, 90);
    const std::string text = SpaceDefinition().Build();
    const kw::RECT item{0, 0, 120, 90};
    preview(&list.dc(), &item, &text);
    EXPECT_TRUE(kw_test::MatchesReference(list.image(), "charts3d", "spacepoint_preview"));
}

} // namespace
