// Full paint and value update of spacepoint and surfacechart into a 400 x 300
// window image, each library loaded and called as the program does it:
//   BM_FullPaint/spacepoint: PaintGraph with the paint context, the point shown;
//   BM_Update/spacepoint: a new polled Z value stored in the record, then
//   ParameterUpdate on a context of the window (the marker taken away and drawn anew);
//   BM_FullPaint/surfacechart_<style>: 10 x 10 cells, each with a value, in each data style;
//   BM_Update/surfacechart_<style>: one cell's new value beyond the redraw threshold
//   (background restored, data drawn again, marker), the cells taken in turn;
//   BM_FirstPaint/surfacechart_columns: the first time, as a canvas shows the chart:
//   a new graphic created, its cells bound and given their values, and painted.
// Each is repeated and reported as its minimum, median and maximum.
// A library that cannot be loaded or refuses its definition ends the run with a failure.
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class Window3D : public kw::CWnd {
public:
    Window3D(int width, int height) { surface_.Resize(width, height); }
    void GetClientRect(kw::LPRECT rect) const override { *rect = surface_.ClientRect(); }
    void GetWindowText(std::string& text) const override { text = "Caption"; }
    kw::CDC* GetDC() override {
        lent_.push_back(surface_.CreateDC());
        return lent_.back().get();
    }
    int ReleaseDC(kw::CDC* dc) override {
        std::erase_if(lent_, [dc](const auto& d) { return d.get() == dc; });
        return 1;
    }
    kw::CWnd* SetCapture() override { return nullptr; }
    bool ReleaseCapture() override { return true; }
    void Invalidate(bool) override {}
    kw::LRESULT SendMessage(kw::UINT, kw::WPARAM, kw::LPARAM) override { return 0; }
    std::unique_ptr<kw::CDC> PaintDC() { return surface_.CreateDC(); }

private:
    kw::Surface surface_{this};
    std::vector<std::unique_ptr<kw::CDC>> lent_;
};

[[noreturn]] void Fail3D(const std::string& what) {
    std::fprintf(stderr, "plugin_paint: %s\n", what.c_str());
    std::exit(1);
}

std::string Marked3D(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\xFF';
    return text;
}

const std::string kSpaceDefinition = Marked3D(
    "Boost|bar|25|1|0|0|2|2|7|0|0|BLACK|RGB(90|40|40)|RGB(40|90|40)|RGB(40|40|90)|WHITE|RGB(200|200|200)|"
    "CYAN|MAGENTA|YELLOW|RED|GREEN|BLUE|Speed|rpm|25|1|0|0|4000|0|Temp|C|25|1|0|0|100|0|3|1|21|60|30|"
    "Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|9|0|0|0|0|Arial|9|0|0|0|0|"
    "Arial|9|0|0|0|0|Reset");

void SetValue3D(CParameter& record, double value) {
    record.m_value[VE_CURRENT] = value;
    record.m_noValue[VE_CURRENT] = 0;
}

// spacepoint bound to three records, each with a value, painted once.
struct SpacePoint {
    kw::SharedPlugin plugin;
    PaintGraphFn paint = nullptr;
    ParameterUpdateFn update = nullptr;
    DestroyGraphicFn destroy = nullptr;
    GraphicHandle handle = nullptr;
    CParameter x, y, z;
    Window3D window{400, 300};

    SpacePoint() {
        kw::InitFolders(std::filesystem::path(KW_STAGE_DIR) / "bin");
        std::string error;
        plugin = kw::AcquirePlugin("spacepoint.dll", std::filesystem::path(KW_STAGE_DIR) / "plugins",
                                   kKwPluginInterface, &error);
        if (!plugin) Fail3D("spacepoint: " + error);
        auto create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        auto assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
        destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
        update = plugin.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        if (!create || !assign || !destroy || !paint || !update) Fail3D("spacepoint: an export is missing");
        handle = create(&kSpaceDefinition);
        if (!handle) Fail3D("spacepoint: the definition was refused");
        x.m_number = 1;
        y.m_number = 2;
        z.m_number = 3;
        for (CParameter* p : {&x, &y, &z}) assign(handle, p, 0);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        SetValue3D(x, 2500);
        Update(x);
        SetValue3D(y, 1.2);
        Update(y);
        SetValue3D(z, 40);
        Update(z);
    }
    ~SpacePoint() { destroy(handle); }
    SpacePoint(const SpacePoint&) = delete;
    SpacePoint& operator=(const SpacePoint&) = delete;

    void Update(CParameter& record) {
        kw::CDC* dc = window.GetDC();
        update(handle, dc, &record);
        window.ReleaseDC(dc);
    }
};

void BM_FullPaintSpacePoint(benchmark::State& state) {
    SpacePoint g;
    auto dc = g.window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_UpdateSpacePoint(benchmark::State& state) {
    SpacePoint g;
    int i = 0;
    for (auto _ : state) {
        SetValue3D(g.z, 50 + 40 * std::sin(++i * 0.05));
        g.Update(g.z);
    }
}

std::string ChartDefinition(int style) {
    std::string d = "Load|%|25|1|0|0|100|0|7|0|0|BLACK|RGB(90|40|40)|RGB(40|90|40)|RGB(40|40|90)|WHITE|"
                    "RGB(200|200|200)|CYAN|MAGENTA|YELLOW|RGB(255|0|255)|4|BLUE|GREEN|RGB(255|128|0)|RED|Speed|rpm|10";
    for (int i = 0; i < 10; ++i) d += "|C" + std::to_string(i);
    d += "|Torque|Nm|10";
    for (int i = 0; i < 10; ++i) d += "|R" + std::to_string(i);
    d += "|" + std::to_string(style) + "|1|1|1|21|60|30";
    for (int f = 0; f < 8; ++f) d += "|Arial|8|0|0|0|0";
    d += "|Reset|<|>|^|v";
    return Marked3D(d);
}

// surfacechart of 10 x 10 cells, each with a value, painted once.
struct SurfaceChart {
    kw::SharedPlugin plugin;
    PaintGraphFn paint = nullptr;
    ParameterUpdateFn update = nullptr;
    DestroyGraphicFn destroy = nullptr;
    GraphicHandle handle = nullptr;
    std::vector<CParameter> cells = std::vector<CParameter>(100);
    Window3D window{400, 300};

    explicit SurfaceChart(int style) {
        kw::InitFolders(std::filesystem::path(KW_STAGE_DIR) / "bin");
        std::string error;
        plugin = kw::AcquirePlugin("surfacechart.dll", std::filesystem::path(KW_STAGE_DIR) / "plugins",
                                   kKwPluginInterface, &error);
        if (!plugin) Fail3D("surfacechart: " + error);
        auto create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        auto assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
        destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
        update = plugin.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        if (!create || !assign || !destroy || !paint || !update) Fail3D("surfacechart: an export is missing");
        const std::string definition = ChartDefinition(style);
        handle = create(&definition);
        if (!handle) Fail3D("surfacechart: the definition was refused");
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].m_number = static_cast<uint32_t>(i + 1);
            assign(handle, &cells[i], 0);
        }
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        for (size_t i = 0; i < cells.size(); ++i) {
            SetValue3D(cells[i], Hill(static_cast<int>(i), 0));
            Update(cells[i]);
        }
    }
    ~SurfaceChart() { destroy(handle); }
    SurfaceChart(const SurfaceChart&) = delete;
    SurfaceChart& operator=(const SurfaceChart&) = delete;

    static double Hill(int cell, int round) {
        return 50 + 40 * std::sin(0.6 * (cell % 10) + 0.1 * round) * std::cos(0.5 * (cell / 10));
    }
    void Update(CParameter& record) {
        kw::CDC* dc = window.GetDC();
        update(handle, dc, &record);
        window.ReleaseDC(dc);
    }
};

void BM_FullPaintChart(benchmark::State& state) {
    SurfaceChart g(static_cast<int>(state.range(0)));
    auto dc = g.window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_FirstPaintChart(benchmark::State& state) {
    for (auto _ : state) {
        SurfaceChart g(static_cast<int>(state.range(0)));
        auto dc = g.window.PaintDC();
        g.paint(g.handle, dc.get());
    }
}

void BM_UpdateChart(benchmark::State& state) {
    SurfaceChart g(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        ++i;
        CParameter& cell = g.cells[static_cast<size_t>(i % 100)];
        SetValue3D(cell, SurfaceChart::Hill(i % 100, i / 100 + 1));
        g.Update(cell);
    }
}

// Minimum, median and maximum over the repetitions.
benchmark::internal::Benchmark* Spread(benchmark::internal::Benchmark* b) {
    return b->Repetitions(5)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_mesh")->Arg(0)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_columns")->Arg(1)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_markers")->Arg(2)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintChart)->Name("BM_FullPaint/surfacechart_bands")->Arg(3)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FirstPaintChart)->Name("BM_FirstPaint/surfacechart_columns")->Arg(1)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_mesh")->Arg(0)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_columns")->Arg(1)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_markers")->Arg(2)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateChart)->Name("BM_Update/surfacechart_bands")->Arg(3)->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_FullPaintSpacePoint)->Name("BM_FullPaint/spacepoint")->Apply([](auto* b) { Spread(b); });
BENCHMARK(BM_UpdateSpacePoint)->Name("BM_Update/spacepoint")->Apply([](auto* b) { Spread(b); });
