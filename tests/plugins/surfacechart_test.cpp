// surfacechart: colour bands and the band-surface walk on the class, and the
// loaded library driven through its exports: binding, every data style on
// pixels, the arrow buttons, dragging in the edit layout, blinking, the View
// dialog and the canvas fragment.
#include "app/model/parameter.h"
#include "platform/core/archive.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/modal.h"
#include "plugins/charts3d/surfacechart/surfacechart.h"
#include "plugins/framework/plugin_api.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using kw::COLORREF;
using kw::CRect;
using kw::POINT;
using kw::RGB;

namespace {

constexpr COLORREF kData = RGB(255, 255, 0);
const COLORREF kBandColours[4] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 128, 0), RGB(255, 0, 0)};

struct ChartDefinition {
    std::string axis = "Load|%|25|1|0|0|100|0";
    int pointers = 7;
    std::string colours =
        "BLACK|RGB(90| 40| 40)|RGB(40| 90| 40)|RGB(40| 40| 90)|WHITE|RGB(200| 200| 200)|CYAN|MAGENTA|YELLOW|RGB(255| 0| 255)";
    int bands = 4;
    int columns = 4;
    int rows = 3;
    int style = 0;
    int minMax = 1;
    int arrows = 1;
    int valueLabel = 1;
    int grid = 0x15;
    int elevation = 60;
    int rotation = 30;

    std::string Build() const {
        std::string d = axis + "|" + std::to_string(pointers) + "|0|0|" + colours + "|" + std::to_string(bands);
        const char* bandNames[] = {"BLUE", "GREEN", "RGB(255| 128| 0)", "RED"};
        for (int i = 0; i < bands; ++i) d += std::string("|") + bandNames[i % 4];
        d += "|Speed|rpm|" + std::to_string(columns);
        for (int i = 0; i < columns; ++i) d += "|" + std::to_string(1000 + 500 * i);
        d += "|Torque|Nm|" + std::to_string(rows);
        for (int i = 0; i < rows; ++i) d += "|" + std::to_string(100 * (i + 1));
        for (int v : {style, minMax, arrows, valueLabel, grid, elevation, rotation}) d += "|" + std::to_string(v);
        for (int f = 0; f < 8; ++f) d += "|Arial|8|0|0|0|0";
        d += "|Reset|<|>|^|v";
        for (char& c : d)
            if (c == '|') c = '\xFF';
        return d;
    }
};

// For a person to look at: beside the references' own renders in the build folder.
void SaveRendered(const QImage& image, const std::string& name) {
    const std::filesystem::path out = std::filesystem::path(KW_STAGE_DIR).parent_path() / "rendered" / "charts3d";
    std::filesystem::create_directories(out);
    image.save(QString::fromStdString((out / (name + ".png")).string()));
}

TEST(ColourBands, LookupsTable) {
    CColourBandList bands;
    bands.Set({kBandColours[0], kBandColours[1], kBandColours[2], kBandColours[3]});
    const struct {
        double z;
        int band;
    } heights[] = {{0, 0}, {24.9, 0}, {25, 1}, {99.9, 3}, {100, 4}, {150, 4}, {-0.1, -1},
                   {std::numeric_limits<double>::quiet_NaN(), -1}};
    for (const auto& h : heights) EXPECT_EQ(bands.BandOf(h.z), h.band) << h.z;
    const struct {
        int band;
        COLORREF colour;
        double lower, upper;
    } lookups[] = {
        {0, kBandColours[0], 0, 25},   {3, kBandColours[3], 75, 100},
        {4, kBandColours[3], 100, 210}, {-1, kBandColours[0], -10, 0},
    };
    for (const auto& l : lookups) {
        EXPECT_EQ(bands.Colour(l.band), l.colour) << l.band;
        EXPECT_DOUBLE_EQ(bands.Lower(l.band), l.lower) << l.band;
        EXPECT_DOUBLE_EQ(bands.Upper(l.band), l.upper) << l.band;
    }
    // No band at all: one band of the fallback colour, whatever the height.
    CColourBandList none;
    none.m_fallback = kData;
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.BandOf(-5), 0);
    EXPECT_EQ(none.BandOf(500), 0);
    EXPECT_EQ(none.Colour(3), kData);
}

TEST(SurfaceChartClass, DefinitionAndCellPositions) {
    kw_test::PluginApp();
    struct Case {
        int style, columns, rows;
        std::vector<double> xs;  // of the cells of row 0
        double lastY;
    };
    const Case cases[] = {
        {0, 4, 3, {0, 100.0 / 3, 200.0 / 3, 100}, 100},
        {1, 4, 3, {12.5, 37.5, 62.5, 87.5}, 100 * 2.5 / 3},
        {5, 3, 2, {0, 50, 100}, 100},  // a style without data parses all the same
    };
    for (const Case& c : cases) {
        ChartDefinition def;
        def.style = c.style;
        def.columns = c.columns;
        def.rows = c.rows;
        CSurfaceChart chart;
        ASSERT_TRUE(chart.ParseDefinition(def.Build()));
        EXPECT_EQ(chart.RequestNumberParameters(), c.columns * c.rows);
        std::vector<CParameter> records(static_cast<size_t>(c.columns * c.rows + 1));
        for (CParameter& r : records) chart.AssignParameter(&r, 0);
        ASSERT_EQ(chart.Cells().size(), static_cast<size_t>(c.columns * c.rows));  // the extra one is ignored
        for (int i = 0; i < c.columns; ++i) EXPECT_NEAR(chart.Cells()[static_cast<size_t>(i)].value.x, c.xs[static_cast<size_t>(i)], 1e-9);
        // The record after a whole row is column 0 of row 1.
        EXPECT_NEAR(chart.Cells()[static_cast<size_t>(c.columns)].value.x, c.xs[0], 1e-9);
        EXPECT_NEAR(chart.Cells().back().value.y, c.lastY, 1e-9);
    }
    ChartDefinition noBands;
    noBands.bands = 0;
    CSurfaceChart chart;
    EXPECT_TRUE(chart.ParseDefinition(noBands.Build()));
    std::string cut = ChartDefinition().Build();
    cut.resize(cut.rfind('\xFF'));
    EXPECT_FALSE(chart.ParseDefinition(cut));
}

// The band surface of one quadrilateral, corners P0 (0, 0), P1 (100, 0), P2 (100, 100)
// and P3 (0, 100), walked over four bands of 25.
struct Strip {
    int band;
    double from, to;  // along x
};
struct QuadCase {
    const char* what;
    double heights[4];
    int minPolygons, maxPolygons;
    // For quadrilaterals that rise along x only: every polygon spans the whole depth
    // and these x ranges, in drawing order.
    std::vector<Strip> strips;
};

std::vector<std::pair<std::vector<CPoint3D>, int>> Walk(const CColourBandList& bands, const double heights[4]) {
    const CPoint3D corners[4] = {{0, 0, heights[0]}, {100, 0, heights[1]}, {100, 100, heights[2]}, {0, 100, heights[3]}};
    std::vector<std::pair<std::vector<CPoint3D>, int>> polygons;
    bands.WalkQuad(corners, [&](const CPoint3D* points, int count, int band) {
        polygons.emplace_back(std::vector<CPoint3D>(points, points + count), band);
    });
    return polygons;
}

TEST(ColourBands, QuadWalkTable) {
    CColourBandList bands;
    bands.Set({kBandColours[0], kBandColours[1], kBandColours[2], kBandColours[3]});
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const QuadCase cases[] = {
        {"one band", {10, 12, 20, 5}, 1, 1, {{0, 0, 100}}},
        {"two bands along 25", {10, 30, 30, 10}, 2, 2, {{0, 0, 75}, {1, 75, 100}}},
        // Corners beyond the axis keep their bands: the boundaries lie where the
        // unclamped edge crosses them, and the parts beyond 0 and 100 lie flat there.
        {"below and above the axis",
         {-20, 120, 120, -20},
         6,
         6,
         {{-1, 0, 100.0 / 7}, {0, 100.0 / 7, 225.0 / 7}, {1, 225.0 / 7, 50}, {2, 50, 475.0 / 7},
          {3, 475.0 / 7, 600.0 / 7}, {4, 600.0 / 7, 100}}},
        {"above and below, falling",
         {120, -20, -20, 120},
         6,
         6,
         {{-1, 600.0 / 7, 100}, {0, 475.0 / 7, 600.0 / 7}, {1, 50, 475.0 / 7}, {2, 225.0 / 7, 50},
          {3, 100.0 / 7, 225.0 / 7}, {4, 0, 100.0 / 7}}},
        {"from below to mid-axis", {-50, 50, 50, -50}, 3, 3, {{-1, 0, 50}, {0, 50, 75}, {1, 75, 100}}},
        {"the full axis", {0, 100, 100, 0}, 4, 4, {{0, 0, 25}, {1, 25, 50}, {2, 50, 75}, {3, 75, 100}}},
        {"saddle", {0, 60, 10, 60}, 4, 40, {}},
        {"three low, one high", {5, 5, 90, 5}, 2, 40, {}},
        {"one low corner", {90, 60, 5, 60}, 2, 40, {}},
        {"one corner far below", {-300, 60, 70, 60}, 2, 40, {}},
        {"above and below every band", {-50, 500, 1e300, -1e300}, 1, 40, {}},
        {"not a number", {kNaN, 50, 50, 50}, 1, 40, {}},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto polygons = Walk(bands, c.heights);
        EXPECT_GE(static_cast<int>(polygons.size()), c.minPolygons);
        EXPECT_LE(static_cast<int>(polygons.size()), c.maxPolygons);
        if (c.strips.empty()) continue;
        ASSERT_EQ(polygons.size(), c.strips.size());
        for (size_t i = 0; i < polygons.size(); ++i) {
            const auto& [points, band] = polygons[i];
            double from = 1e9, to = -1e9, near = 1e9, far = -1e9;
            for (const CPoint3D& p : points) {
                from = std::min(from, p.x);
                to = std::max(to, p.x);
                near = std::min(near, p.y);
                far = std::max(far, p.y);
                // Every point lies in the polygon's band (the bands beyond the axis reach on).
                if (band >= 0) {
                    EXPECT_GE(p.z, bands.Lower(band) - 1e-9) << i;
                }
                if (band < bands.Count()) {
                    EXPECT_LE(p.z, bands.Upper(band) + 1e-9) << i;
                }
            }
            EXPECT_EQ(band, c.strips[i].band) << i;
            EXPECT_NEAR(from, c.strips[i].from, 1e-9) << i;
            EXPECT_NEAR(to, c.strips[i].to, 1e-9) << i;
            EXPECT_NEAR(near, 0, 1e-9) << i;
            EXPECT_NEAR(far, 100, 1e-9) << i;
        }
    }
}

// The same walk on the screen: a chart of 2 x 2 cells seen from above whose edges
// run from below the axis to above it. Where the clamped corners would put the
// boundaries at 25 and 75, the surface is the colour of its real height.
TEST(SurfaceChartClass, BandSurfaceBeyondTheAxisColoursByRealHeight) {
    kw_test::PluginApp();
    ChartDefinition def;
    def.style = 3;
    def.columns = 2;
    def.rows = 2;
    def.elevation = 0;
    def.rotation = 0;
    def.pointers = 0;
    def.arrows = 0;
    def.grid = 0;
    CSurfaceChart chart;
    ASSERT_TRUE(chart.ParseDefinition(def.Build()));
    // Cells 0 and 2 stand at x = 0, cells 1 and 3 at x = 100.
    std::vector<CParameter> records;
    for (double v : {-20.0, 120.0, -20.0, 120.0})
        records.push_back(kw_test::ParamBuilder().Number(static_cast<uint32_t>(records.size() + 1)).Value(v).Build());
    for (CParameter& r : records) chart.AssignParameter(&r, 0);
    kw_test::FakeHostWindow window(420, 360, "Chart");
    {
        auto dc = window.PaintDC();
        chart.Paint(dc.get());
    }
    for (CParameter& r : records) {
        auto dc = window.PaintDC();
        chart.ParameterUpdate(dc.get(), &r);
    }
    SaveRendered(window.image(), "surface_bands_beyond_axis");
    // The height along x is -20 + 1.4 x.
    const struct {
        double x;
        COLORREF colour;
    } probes[] = {{5, kBandColours[0]},  {28, kBandColours[0]}, {40, kBandColours[1]},
                  {60, kBandColours[2]}, {72, kBandColours[3]}, {95, kBandColours[3]}};
    for (const auto& p : probes) {
        const double z = std::clamp(-20 + 1.4 * p.x, 0.0, 100.0);
        const POINT at = chart.Scene().Project(CPoint3D(p.x, 50, z));
        EXPECT_EQ(kw_test::PixelOf(window.image(), at.x, at.y), p.colour) << "x = " << p.x;
    }
}

// The demonstration's chart ("Temperature columns") at the sizes its canvas gives it
// on 1024 x 768 and 1280 x 1024 screens, and a window wider than tall: the first
// drawing's camera keeps the whole box, with its titles, on the plot.
TEST(SurfaceChartClass, FirstCameraKeepsTheBoxOnThePlot) {
    kw_test::PluginApp();
    std::string definition =
        "Temperature,deg C,25,1,0,0,700,1,7,0,0,BLACK,RGB(90,40,40),RGB(40,90,40),RGB(40,40,90),WHITE,"
        "RGB(200,200,200),CYAN,MAGENTA,YELLOW,RGB(255,0,255),4,BLUE,GREEN,RGB(255,128,0),RED,Sensor,,2,Coolant,"
        "Exhaust,Engine,,1,Full load,1,1,1,1,21,60,30,Arial,8,0,0,0,0,Arial,9,700,0,0,0,Arial,8,0,0,0,0,Arial,8,0,"
        "0,0,0,Arial,8,700,0,0,0,Arial,9,700,0,0,0,Arial,9,700,0,0,0,Arial,9,700,0,0,0,Reset,<,>,^,v";
    for (char& c : definition)
        if (c == ',') c = '\xFF';
    const struct {
        int width, height;
    } sizes[] = {{512, 640}, {640, 853}, {420, 360}, {900, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        CSurfaceChart chart;
        ASSERT_TRUE(chart.ParseDefinition(definition));
        std::vector<CParameter> records;
        for (double v : {420.0, 610.0})
            records.push_back(kw_test::ParamBuilder().Number(static_cast<uint32_t>(records.size() + 1)).Value(v).Build());
        for (CParameter& r : records) chart.AssignParameter(&r, 0);
        kw_test::FakeHostWindow window(size.width, size.height, "Temperature columns");
        {
            auto dc = window.PaintDC();
            chart.Paint(dc.get());
        }
        for (CParameter& r : records) {
            auto dc = window.PaintDC();
            chart.ParameterUpdate(dc.get(), &r);
        }
        SaveRendered(window.image(), "demo_surface_" + std::to_string(size.width) + "x" + std::to_string(size.height));
        const CRect plot = chart.PlotRect();
        // Never larger than the tall-window default.
        EXPECT_LE(chart.Scene().m_scale, (plot.bottom - plot.top) * 400 / 150);
        for (double x : {0.0, 100.0})
            for (double y : {0.0, 100.0})
                for (double z : {0.0, 110.0}) {
                    const POINT p = chart.Scene().Project(CPoint3D(x, y, z));
                    EXPECT_TRUE(plot.PtInRect(kw::CPoint(p.x, p.y))) << x << "," << y << "," << z;
                }
        // Columns stand apart: the plot shows the background between and around them.
        EXPECT_GT(kw_test::CountOf(window.image(), RGB(0, 0, 0), plot), plot.Width() * plot.Height() / 3);
    }
}

class SurfaceChartLibrary : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        ASSERT_TRUE(PluginExports::Load("surfacechart.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && print && preview && down && up && move &&
                    tick && count && details && save && load);
    }
    void TearDown() override {
        kw::SetDialogResponder({});
        if (handle) destroy(handle);
    }

    void Make(const ChartDefinition& def, const std::string& text = "Chart") {
        window = std::make_unique<kw_test::FakeHostWindow>(420, 360, text);
        const std::string d = def.Build();
        handle = create(&d);
        ASSERT_NE(handle, nullptr);
        records.assign(static_cast<size_t>(def.columns * def.rows), CParameter());
        for (size_t i = 0; i < records.size(); ++i) {
            records[i] = kw_test::ParamBuilder().Number(static_cast<uint32_t>(10 + i)).NoValue().Build();
            assign(handle, &records[i], 0);
        }
    }
    void PaintAll() {
        auto dc = window->PaintDC();
        paint(handle, dc.get());
    }
    void Arrive(size_t cell, double value) {
        records[cell].m_value[0] = value;
        records[cell].m_noValue[0] = 0;
        kw::CDC* dc = window->GetDC();
        update(handle, dc, &records[cell]);
        window->ReleaseDC(dc);
    }
    // A gentle hill over the grid, with one cell beyond the axis when asked.
    void ArriveAll(int columns, double peak = 90) {
        for (size_t i = 0; i < records.size(); ++i) {
            const int c = static_cast<int>(i) % columns, r = static_cast<int>(i) / columns;
            Arrive(i, 10 + peak * std::sin(0.6 * c + 0.2) * std::cos(0.5 * r));
        }
    }
    void Click(POINT p) {
        down(handle, 0, &p);
        up(handle, 0, &p);
    }
    std::vector<std::uint8_t> Saved() {
        kw::CArchive archive;
        save(handle, &archive);
        return archive.Buffer();
    }
    QImage Image() const { return window->image().copy(); }

    GraphicHandle handle = nullptr;
    std::vector<CParameter> records;
    std::unique_ptr<kw_test::FakeHostWindow> window;
};

TEST_F(SurfaceChartLibrary, AsksForColumnsTimesRowsAndTicks) {
    Make(ChartDefinition());
    EXPECT_EQ(count(handle), 12);
    EXPECT_EQ(details(handle), 3);
}

TEST_F(SurfaceChartLibrary, EveryDataStyleOnPixels) {
    const struct {
        int style, minMax;
        const char* name;
    } styles[] = {{0, 3, "surface_mesh"}, {1, 1, "surface_columns"}, {2, 4, "surface_markers"},
                  {3, 1, "surface_bands"}, {5, 1, "surface_no_data"}};
    for (const auto& s : styles) {
        SCOPED_TRACE(s.name);
        if (handle) destroy(handle);
        ChartDefinition def;
        def.style = s.style;
        def.minMax = s.minMax;
        Make(def);
        PaintAll();
        ArriveAll(def.columns);
        // A second round moves the lowest and highest apart for the layers.
        for (size_t i = 0; i < records.size(); ++i) Arrive(i, records[i].m_value[0] * 0.7);
        PaintAll();
        EXPECT_TRUE(kw_test::MatchesReference(Image(), "charts3d", s.name));
    }
    kw_test::ImageDC list(120, 90);
    const std::string text = ChartDefinition().Build();
    const kw::RECT item{0, 0, 120, 90};
    preview(&list.dc(), &item, &text);
    EXPECT_TRUE(kw_test::MatchesReference(list.image(), "charts3d", "surface_preview"));
}

TEST_F(SurfaceChartLibrary, ACellNeverUpdatedHoldsBackTheData) {
    ChartDefinition def;
    def.style = 1;
    def.pointers = 0;  // no marker or pointer shares the data's colour
    def.arrows = 0;
    Make(def);
    PaintAll();
    const QImage empty = Image();
    for (size_t i = 0; i + 1 < records.size(); ++i) Arrive(i, 50);
    PaintAll();
    // Texts and value label change, but no column stands in the plot.
    const CRect plot(0, 0, 420, 360 - 66);
    const QImage now = Image();
    int data = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        for (int x = 0; x < 420; ++x)
            if (QColor(now.pixel(x, y)) == QColor(255, 255, 0)) ++data;
    EXPECT_EQ(data, 0);
    Arrive(records.size() - 1, 50);
    EXPECT_NE(Image(), empty);
}

TEST_F(SurfaceChartLibrary, UpdatesDrawWhatAFullPaintDraws) {
    // Columns redraw only around the changed cell; every style must end where a repaint would.
    for (int style : {1, 0, 3}) {
        for (int minMax : {1, 4}) {
            SCOPED_TRACE("style " + std::to_string(style) + " mode " + std::to_string(minMax));
            if (handle) destroy(handle);
            ChartDefinition def;
            def.style = style;
            def.minMax = minMax;
            Make(def);
            PaintAll();
            ArriveAll(def.columns);
            const double values[] = {95, 3, 60, 130, 40, -20};
            const size_t cells[] = {5, 6, 0, 11, 9, 5};
            for (int k = 0; k < 6; ++k) {
                Arrive(cells[k], values[k]);
                const QImage updated = Image();
                PaintAll();
                const QImage repainted = Image();
                int differing = 0;
                QRect where;
                for (int y = 0; y < updated.height(); ++y)
                    for (int x = 0; x < updated.width(); ++x)
                        if (updated.pixel(x, y) != repainted.pixel(x, y)) {
                            ++differing;
                            where |= QRect(x, y, 1, 1);
                        }
                ASSERT_EQ(differing, 0) << "after update " << k << " around (" << where.x() << ", " << where.y()
                                        << ") " << where.width() << " x " << where.height();
            }
        }
    }
}

// Column updates redraw around the boxes of the columns; those boxes must follow
// whatever moves the columns on the screen between updates, not only their values.
TEST_F(SurfaceChartLibrary, ColumnUpdatesAfterTheViewChangesDrawWhatAFullPaintDraws) {
    auto viewDialog = [this](int slider, int value) {
        kw::SetDialogResponder([slider, value](int, QDialog* dialog) -> std::optional<int> {
            if (QSlider* s = dialog->findChild<QSlider*>(QString::number(slider))) s->setValue(value);
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->text() == "OK") b->click();
            return dialog->result();
        });
        Click(POINT{30, 330});
        kw::SetDialogResponder({});
    };
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"turned", [&] { viewDialog(1003, 120); }},
        {"tilted", [&] { viewDialog(1002, 150); }},
        {"zoomed", [&] { viewDialog(1004, 900); }},
        {"moved away", [&] { viewDialog(1005, 900); }},
        {"resized", [&] {
             window->surface.Resize(360, 300);
             PaintAll();
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        if (handle) destroy(handle);
        handle = nullptr;
        ChartDefinition def;
        def.style = 1;
        Make(def);
        PaintAll();
        ArriveAll(def.columns);
        // Every column once more, so each has been boxed at its present height.
        for (size_t i = 0; i < records.size(); ++i) Arrive(i, records[i].m_value[0] + 5);
        c.change();
        for (size_t i = 0; i < records.size(); ++i) {
            // Each column jumps between tall and short: a stale box would leave part of the old one.
            Arrive(i, records[i].m_value[0] > 50 ? 5 : 95);
            const QImage updated = Image();
            PaintAll();
            if (updated != Image()) {
                ADD_FAILURE() << "the update of cell " << i << " differs from a full paint";
                break;
            }
        }
    }
}

TEST_F(SurfaceChartLibrary, FragmentRoundTripsAndFirstDrawingSetsDefaults) {
    Make(ChartDefinition());
    kw::CArchive in{kw_test::CameraFragment(900.0, 123.0, 200, 100)};
    load(handle, &in);
    EXPECT_EQ(Saved(), kw_test::CameraFragment(900.0, 123.0, 200, 100));
    PaintAll();
    // The first drawing keeps the turn and sets distance 400 and a scale no larger
    // than h x 400 / 150 (h = 360 - 65 - 1 = 294: 784), small enough for the box.
    const std::vector<std::uint8_t> golden = Saved();
    ASSERT_EQ(golden.size(), 24u);
    double scale = 0, distance = 0;
    std::memcpy(&scale, &golden[0], 8);
    std::memcpy(&distance, &golden[8], 8);
    EXPECT_GT(scale, 0);
    EXPECT_LE(scale, 784);
    EXPECT_EQ(Saved(), kw_test::CameraFragment(scale, 400.0, 200, 100));
    std::vector<std::uint8_t> cut = kw_test::CameraFragment(1, 2, 3, 4);
    cut.resize(23);
    kw::CArchive shortIn{cut};
    load(handle, &shortIn);
    EXPECT_EQ(Saved(), golden);
}

// Clicks an arrow of the class laid out in a window of the test.
TEST(SurfaceChartClass, ArrowTable) {
    kw_test::PluginApp();
    struct Case {
        int start;
        int arrow;
        int expected;
    };
    // 4 columns, 3 rows: cell = row x 4 + column.
    const Case cases[] = {
        {0, CSurfaceChart::ARROW_LEFT, 0},   {0, CSurfaceChart::ARROW_DOWN, 0},  {0, CSurfaceChart::ARROW_RIGHT, 1},
        {0, CSurfaceChart::ARROW_UP, 4},     {3, CSurfaceChart::ARROW_RIGHT, 3}, {11, CSurfaceChart::ARROW_UP, 11},
        {5, CSurfaceChart::ARROW_DOWN, 1},   {5, CSurfaceChart::ARROW_LEFT, 4},
    };
    for (const Case& c : cases) {
        CSurfaceChart chart;
        ASSERT_TRUE(chart.ParseDefinition(ChartDefinition().Build()));
        std::vector<CParameter> records(12, kw_test::ParamBuilder().Value(40).Build());
        for (CParameter& r : records) chart.AssignParameter(&r, 0);
        kw_test::FakeHostWindow window(420, 360, "Chart");
        {
            auto dc = window.PaintDC();
            chart.Paint(dc.get());
        }
        for (CParameter& r : records) {
            auto dc = window.PaintDC();
            chart.ParameterUpdate(dc.get(), &r);
        }
        auto centre = [&](int arrow) {
            const auto& p = chart.Arrow(arrow).m_points;
            return kw::CPoint((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3);
        };
        // Walk to the start cell with the arrows themselves.
        for (int k = 0; k < c.start % 4; ++k) chart.LeftMouseUp(0, centre(CSurfaceChart::ARROW_RIGHT));
        for (int k = 0; k < c.start / 4; ++k) chart.LeftMouseUp(0, centre(CSurfaceChart::ARROW_UP));
        ASSERT_EQ(chart.Selected(), c.start);
        chart.LeftMouseUp(0, centre(c.arrow));
        EXPECT_EQ(chart.Selected(), c.expected) << c.start << " arrow " << c.arrow;
    }
}

TEST(SurfaceChartClass, DragInTheEditLayoutStopsAtTheHighLimit) {
    kw_test::PluginApp();
    ChartDefinition def;
    def.axis = "Load|%|25|1|0|0|200|0";
    def.columns = 2;
    def.rows = 2;
    def.elevation = 80;
    CSurfaceChart chart;
    ASSERT_TRUE(chart.ParseDefinition(def.Build()));
    std::vector<CParameter> records(4);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = kw_test::ParamBuilder().Number(static_cast<uint32_t>(i + 1)).TypeFlags(PARAM_RUN)
                         .Value(50).Value(0, VE_LOW_LIMIT).Value(120, VE_HIGH_LIMIT).Build();
    for (CParameter& r : records) chart.AssignParameter(&r, 0);
    kw_test::FakeHostWindow window(420, 360, "EDITMODE");
    {
        auto dc = window.PaintDC();
        chart.Paint(dc.get());
    }
    ASSERT_TRUE(chart.EditLayout());
    const CRect marker = chart.MarkerRect();
    ASSERT_FALSE(marker.IsRectEmpty());
    const kw::CPoint at((marker.left + marker.right) / 2, (marker.top + marker.bottom) / 2);
    chart.LeftMouseDown(0, at);
    ASSERT_TRUE(chart.Dragging());
    EXPECT_TRUE(window.captured);
    for (int y = at.y; y > chart.PlotRect().top + 2; y -= 20) chart.MouseMove(0, kw::CPoint(at.x, y));
    EXPECT_DOUBLE_EQ(records[0].m_value[VE_CURRENT], 120);  // the high limit, not the axis maximum
    EXPECT_GE(window.sent.size(), 2u);
    for (const auto& m : window.sent) EXPECT_EQ(m.msg, kw::WM_GRAPHIC_VALUE_EDIT);
    // Below the projected floor no height is found: the value stays.
    const double before = records[0].m_value[VE_CURRENT];
    chart.MouseMove(0, kw::CPoint(at.x, chart.PlotRect().bottom - 1));
    EXPECT_LE(records[0].m_value[VE_CURRENT], before);
    chart.LeftMouseUp(0, kw::CPoint(at.x, chart.PlotRect().bottom - 1));
    EXPECT_FALSE(chart.Dragging());
    EXPECT_FALSE(window.captured);
}

TEST_F(SurfaceChartLibrary, SelectedCellBeyondTheAxisBlinks) {
    Make(ChartDefinition());
    PaintAll();
    tick(handle);  // no marker yet: nothing
    ArriveAll(4);
    Arrive(0, 180);  // the selected cell above the axis
    const QImage shown = Image();
    std::vector<bool> same;
    for (int i = 0; i < 4; ++i) {
        tick(handle);
        same.push_back(Image() == shown);
    }
    // The marker is drawn in XOR: the first tick hides it, the second puts back the
    // picture from before it (still hidden), and from then on it shows every second tick.
    EXPECT_EQ(same, (std::vector<bool>{false, false, true, false}));
    Arrive(0, 40);
    const QImage settled = Image();
    tick(handle);
    EXPECT_EQ(Image(), settled);
}

TEST_F(SurfaceChartLibrary, ViewDialogAndPrintLeaveTheScreenWhole) {
    Make(ChartDefinition());
    PaintAll();
    ArriveAll(4);
    const std::vector<std::uint8_t> before = Saved();
    int shown = 0;
    kw::SetDialogResponder([&](int id, QDialog* dialog) -> std::optional<int> {
        ++shown;
        EXPECT_EQ(id, 132);
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Cancel") b->click();
        return dialog->result();
    });
    Click(POINT{30, 330});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Saved(), before);

    QImage page(840, 720, QImage::Format_RGB32);
    page.fill(Qt::white);
    kw::CDC printer(&page);
    print(handle, &printer, nullptr, 0, 0, 840, 720);
    // After the print an update on the screen still takes the old marker away, both a
    // change within the redraw threshold (marker only) and a larger one (data again).
    Arrive(0, records[0].m_value[0] + 0.01);
    const QImage small = Image();
    PaintAll();
    EXPECT_EQ(Image(), small);
    Arrive(0, 55);
    const QImage updated = Image();
    PaintAll();
    EXPECT_EQ(Image(), updated);
}

// Zoomed in through the View dialog, the value axis runs off the top of the plot:
// its title then stands on the plot's top edge instead of being cut off.
TEST_F(SurfaceChartLibrary, ValueAxisTitleStaysOnThePlotWhenZoomedIn) {
    ChartDefinition def;
    def.axis = "Load|%|0|0|0|0|100|0";  // no ticks: the only labels text near the top is the title
    def.grid = 0;
    Make(def);
    PaintAll();
    ArriveAll(def.columns);
    kw::SetDialogResponder([&](int, QDialog* dialog) -> std::optional<int> {
        QSlider* scale = dialog->findChild<QSlider*>("1004");
        if (!scale) return std::nullopt;
        scale->setValue(1400);  // as far as the operator drags it
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK") b->click();
        return dialog->result();
    });
    Click(POINT{30, 330});
    const QImage image = Image();
    SaveRendered(image, "surface_zoomed_title");
    // The labels' colour in the plot's top rows.
    EXPECT_GT(kw_test::CountOf(image, RGB(200, 200, 200), CRect(0, 0, 420, 14)), 10);
}

TEST_F(SurfaceChartLibrary, FlatAxisAndHostileCountsDrawWithoutFault) {
    ChartDefinition def;
    def.axis = "Flat|%|25|1|0|5|5|0";
    def.columns = 1;
    def.rows = 1;
    def.style = 3;
    def.bands = 0;
    Make(def);
    PaintAll();
    Arrive(0, std::numeric_limits<double>::quiet_NaN());
    Arrive(0, 5);
    PaintAll();
    // A scale step far too fine for any screen draws a bounded number of ticks.
    destroy(handle);
    handle = nullptr;
    ChartDefinition fine;
    fine.axis = "Fine|%|0.0001|5|0|0|100|0";
    fine.columns = 2;
    fine.rows = 2;
    Make(fine);
    PaintAll();
    ChartDefinition big;
    big.columns = 0;
    big.rows = -3;
    const std::string text = big.Build();
    GraphicHandle h = create(&text);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(count(h), 1);
    destroy(h);
}

} // namespace
