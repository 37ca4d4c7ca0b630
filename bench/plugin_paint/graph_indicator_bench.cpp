// Full paint and value update of xyplot, imageflag and statelabel into a 400 x 300
// window image, each library loaded and called as the program does it:
//   BM_FullPaint/<library>: PaintGraph with the paint context (xyplot with a 500-point
//   trail, and with a full trail at its cap);
//   BM_Update/<library>: a new polled value stored in the record, then ParameterUpdate
//   on a context of the window (xyplot: X and Y in turn, each Y completing a new point).
// A library that cannot be loaded or refuses its definition ends the run with a failure.
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"
#include "plugins/graphs/xyplot/xyplot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class Window : public kw::CWnd {
public:
    Window(int width, int height) { surface_.Resize(width, height); }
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

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "plugin_paint: %s\n", what.c_str());
    std::exit(1);
}

std::string Marked(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\xFF';
    return text;
}

// One loaded library with one graphic bound to its records.
struct Graphic {
    kw::SharedPlugin plugin;
    CreateGraphicFn create = nullptr;
    DestroyGraphicFn destroy = nullptr;
    PaintGraphFn paint = nullptr;
    AssignParameterFn assign = nullptr;
    ParameterUpdateFn update = nullptr;
    GraphicHandle handle = nullptr;

    Graphic(const std::string& library, const std::string& definition) {
        kw::InitFolders(std::filesystem::path(KW_STAGE_DIR) / "bin");
        std::string error;
        plugin = kw::AcquirePlugin(library + ".dll", std::filesystem::path(KW_STAGE_DIR) / "plugins",
                                   kKwPluginInterface, &error);
        if (!plugin) Fail(library + ": " + error);
        create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
        assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
        update = plugin.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        if (!create || !destroy || !paint || !assign || !update) Fail(library + ": an export is missing");
        handle = create(&definition);
        if (!handle) Fail(library + ": the definition was refused");
    }
    ~Graphic() { destroy(handle); }
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    void Update(Window& window, CParameter& record) {
        kw::CDC* dc = window.GetDC();
        update(handle, dc, &record);
        window.ReleaseDC(dc);
    }
};

void SetValue(CParameter& record, double value) {
    record.m_value[VE_CURRENT] = value;
    record.m_noValue[VE_CURRENT] = 0;
    record.m_rawUnsigned[VE_CURRENT] = static_cast<uint32_t>(static_cast<int32_t>(value));
    record.m_rawSigned[VE_CURRENT] = static_cast<int32_t>(value);
}

const std::string kXYDefinition = Marked(
    "Pressure|bar|25|1|0|0|100|1|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|CYAN|RED|MAGENTA|"
    "Speed|rpm|20|1|0|0|2000|0|1|1|15|3|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|8|700|0|0|0|"
    "Arial|8|0|0|0|0|Arial|9|700|0|0|0|Arial|9|700|0|0|0|Reset");
const std::string kFlagDefinition = Marked("lamp_off.bmp|lamp_on.bmp|BLACK");
const std::string kLabelDefinition = Marked(
    "Manual|Remote|Automatic|Test|S4|S5|S6|S7|S8|S9|S10|S11|S12|S13|S14|S15|RGB(0|0|64)|YELLOW|Arial|14|700|0|0|0");

// A point of a slow circle, so every point moves.
double CircleX(int i) { return 1000 + 800 * std::cos(i * 0.05); }
double CircleY(int i) { return 50 + 40 * std::sin(i * 0.05); }

// A full paint with a trail of that many points (the trail's cap is the worst case).
void FullPaintXY(benchmark::State& state, int points) {
    Graphic g("xyplot", kXYDefinition);
    CParameter x, y;
    x.m_number = 1;
    y.m_number = 2;
    g.assign(g.handle, &x, 0);
    g.assign(g.handle, &y, 0);
    Window window(400, 300);
    auto dc = window.PaintDC();
    g.paint(g.handle, dc.get());
    // A trail of some length, as a running engine leaves one.
    for (int i = 0; i < points; ++i) {
        SetValue(x, CircleX(i));
        g.Update(window, x);
        SetValue(y, CircleY(i));
        g.Update(window, y);
    }
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_FullPaintXY(benchmark::State& state) { FullPaintXY(state, 500); }
void BM_FullPaintXYCapped(benchmark::State& state) {
    FullPaintXY(state, static_cast<int>(CXYPlot::kMaxTrailPoints));
}

void BM_UpdateXY(benchmark::State& state) {
    Graphic g("xyplot", kXYDefinition);
    CParameter x, y;
    x.m_number = 1;
    y.m_number = 2;
    g.assign(g.handle, &x, 0);
    g.assign(g.handle, &y, 0);
    Window window(400, 300);
    auto dc = window.PaintDC();
    g.paint(g.handle, dc.get());
    int i = 0;
    for (auto _ : state) {
        // One polled value per iteration: X, then Y, which completes a point.
        if (i % 2 == 0) {
            SetValue(x, CircleX(i / 2));
            g.Update(window, x);
        } else {
            SetValue(y, CircleY(i / 2));
            g.Update(window, y);
        }
        ++i;
    }
}

void BM_FullPaintFlag(benchmark::State& state) {
    Graphic g("imageflag", kFlagDefinition);
    CParameter record;
    record.m_number = 12;
    SetValue(record, 1);
    g.assign(g.handle, &record, 0);
    Window window(400, 300);
    auto dc = window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_UpdateFlag(benchmark::State& state) {
    Graphic g("imageflag", kFlagDefinition);
    CParameter record;
    record.m_number = 12;
    SetValue(record, 1);
    g.assign(g.handle, &record, 0);
    Window window(400, 300);
    auto dc = window.PaintDC();
    g.paint(g.handle, dc.get());
    int i = 0;
    for (auto _ : state) {
        SetValue(record, (i++ % 2) ? 1 : 0);  // every value changes sides, so every update draws
        g.Update(window, record);
    }
}

void BM_FullPaintLabel(benchmark::State& state) {
    Graphic g("statelabel", kLabelDefinition);
    CParameter record;
    record.m_number = 12;
    SetValue(record, 2);
    g.assign(g.handle, &record, 0);
    Window window(400, 300);
    auto dc = window.PaintDC();
    for (auto _ : state) g.paint(g.handle, dc.get());
}

void BM_UpdateLabel(benchmark::State& state) {
    Graphic g("statelabel", kLabelDefinition);
    CParameter record;
    record.m_number = 12;
    SetValue(record, 0);
    g.assign(g.handle, &record, 0);
    Window window(400, 300);
    auto dc = window.PaintDC();
    g.paint(g.handle, dc.get());
    int i = 0;
    for (auto _ : state) {
        SetValue(record, i++ % 4);
        g.Update(window, record);
    }
}

BENCHMARK(BM_FullPaintXY)->Name("BM_FullPaint/xyplot")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPaintXYCapped)->Name("BM_FullPaint/xyplot_capped_trail")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateXY)->Name("BM_Update/xyplot")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPaintFlag)->Name("BM_FullPaint/imageflag")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFlag)->Name("BM_Update/imageflag")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPaintLabel)->Name("BM_FullPaint/statelabel")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateLabel)->Name("BM_Update/statelabel")->Unit(benchmark::kMicrosecond);

} // namespace

// profileplot: ten traces with lines for the current values and the minima and
// maxima, grid lines, the selection marker and both boxes.
//   BM_FullPaint/profileplot: PaintGraph after every trace has had values;
//   BM_Update/profileplot: one polled value per iteration, each trace in turn, every
//   value moved (the current series is erased and redrawn, the marker hidden and shown).
namespace {

const std::string kProfileDefinition = Marked(
    "Temperature|deg C|20|1|0|0|700|0|3|BLACK|WHITE|RGB(60|60|60)|WHITE|GREEN|RED|RGB(80|160|255)|YELLOW|"
    "MAGENTA|CYAN|Measuring|point|10|C1|C2|C3|C4|C5|C6|C7|C8|C9|C10|0|1|1|1|5|Arial|8|0|0|0|0|Arial|8|0|0|0|0|"
    "Arial|8|700|0|0|0|Arial|8|0|0|0|0|Arial|9|700|0|0|0|Arial|9|700|0|0|0|Reset");

constexpr int kProfileTraces = 10;

double ProfileValue(int trace, int i) { return 350 + 250 * std::sin(trace * 0.7 + i * 0.05); }

struct ProfileGraphic {
    Graphic graphic{"profileplot", kProfileDefinition};
    CParameter records[kProfileTraces];
    Window window{400, 300};
    std::unique_ptr<kw::CDC> paintDc = window.PaintDC();

    ProfileGraphic() {
        for (int t = 0; t < kProfileTraces; ++t) {
            records[t].m_number = static_cast<uint32_t>(200 + t);
            graphic.assign(graphic.handle, &records[t], 0);
        }
        graphic.paint(graphic.handle, paintDc.get());
        // A while of running: minima and maxima spread out.
        for (int i = 0; i < 200; ++i)
            for (int t = 0; t < kProfileTraces; ++t) {
                SetValue(records[t], ProfileValue(t, i));
                graphic.Update(window, records[t]);
            }
    }
};

void BM_FullPaintProfile(benchmark::State& state) {
    ProfileGraphic p;
    for (auto _ : state) p.graphic.paint(p.graphic.handle, p.paintDc.get());
}

void BM_UpdateProfile(benchmark::State& state) {
    ProfileGraphic p;
    int i = 200 * kProfileTraces;
    for (auto _ : state) {
        const int t = i % kProfileTraces;
        SetValue(p.records[t], ProfileValue(t, i / kProfileTraces));
        p.graphic.Update(p.window, p.records[t]);
        ++i;
    }
}

BENCHMARK(BM_FullPaintProfile)->Name("BM_FullPaint/profileplot")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateProfile)->Name("BM_Update/profileplot")->Unit(benchmark::kMicrosecond);

} // namespace
