// Plug-in drawing as the program drives it: each library loaded by name, its
// graphic painted whole into a 400 x 300 window (PaintGraph on the window's
// paint context) and updated with a new polled value (ParameterUpdate on a
// context the window lends and takes back).
//   BM_FullPaint/<library>   the whole graphic
//   BM_Update/<library>      a value change big enough to be redrawn
// A library that cannot be loaded or refuses its definition fails the run.
#include "platform/core/plugin_loader.h"
#include "platform/gui/fonts.h"
#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A host window without a widget: its contexts draw into a surface of the client size.
class BenchWindow : public kw::CWnd {
public:
    BenchWindow(int width, int height) { surface_.Resize(width, height); }
    void GetClientRect(kw::LPRECT rect) const override { *rect = surface_.ClientRect(); }
    void GetWindowText(std::string& text) const override { text = "Oil pressure"; }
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

std::string Marked(std::string text) {
    for (char& c : text)
        if (c == '|') c = '\xFF';
    return text;
}

const std::string kMeterColours =
    "|RED|RGB(16|24|40)|RGB(90|96|110)|WHITE|YELLOW|CYAN|YELLOW|CYAN|WHITE|RGB(200|200|200)|BLACK"
    "|RGB(255|160|0)|RGB(96|60|0)|WHITE|BLUE|RGB(0|0|96)";
const std::string kMeterFonts =
    "|Arial|8|0|0|0|0|Arial|8|0|0|0|0|Arial|9|0|0|0|0|Arial|12|700|0|0|0|Arial|8|0|0|0|0|Arial|7|700|0|0|0|Reset";

struct Library {
    const char* name;
    std::string definition;
};

const Library kLibraries[] = {
    {"readout", Marked("bar|2|BLACK|GREEN|YELLOW|Arial|24|700|0|0|0|Arial|12|0|0|0|0")},
    {"dialmeter", Marked("bar|10|1|0|0|100|1|1|1|1" + kMeterColours + "|225|270" + kMeterFonts)},
    {"bulbcolumn", Marked("deg C|10|1|0|0|100|1|1|1|1" + kMeterColours + "|0" + kMeterFonts)},
    {"levelstrip", Marked("%|10|1|0|0|100|1|1|1|1" + kMeterColours + "|0" + kMeterFonts)},
};

// One graphic of a loaded library, bound to a record and shown once in its window.
struct Graphic {
    explicit Graphic(const Library& library) : window(400, 300) {
        std::string error;
        plugin = kw::AcquirePlugin(std::string(library.name) + ".so",
                                   std::filesystem::path(KW_STAGE_DIR) / "plugins", kKwPluginInterface, &error);
        if (!plugin) {
            problem = error;
            return;
        }
        create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
        paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
        update = plugin.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        if (!create || !destroy || !assign || !paint || !update) {
            problem = "an export is missing";
            return;
        }
        handle = create(&library.definition);
        if (!handle) {
            problem = "the definition was refused";
            return;
        }
        record.m_number = 7;
        record.m_value[VE_CURRENT] = 40;
        record.m_value[VE_HIGH_LIMIT] = 100;
        assign(handle, &record, VE_CURRENT);
        auto dc = window.PaintDC();
        paint(handle, dc.get());
    }
    ~Graphic() {
        if (handle) destroy(handle);
    }

    std::string problem;
    kw::SharedPlugin plugin;
    CreateGraphicFn create = nullptr;
    DestroyGraphicFn destroy = nullptr;
    AssignParameterFn assign = nullptr;
    PaintGraphFn paint = nullptr;
    ParameterUpdateFn update = nullptr;
    GraphicHandle handle = nullptr;
    CParameter record;
    BenchWindow window;
};

// A graphic that cannot be shown ends the whole run with a failure.
void Require(const Graphic& g, const Library& library) {
    if (g.problem.empty()) return;
    std::fprintf(stderr, "plugin_paint: %s: %s\n", library.name, g.problem.c_str());
    std::exit(1);
}

void FullPaint(benchmark::State& state, const Library* library) {
    Graphic g(*library);
    Require(g, *library);
    auto dc = g.window.PaintDC();
    for (auto _ : state) {
        g.record.m_value[VE_CURRENT] = g.record.m_value[VE_CURRENT] == 40 ? 60 : 40;
        g.paint(g.handle, dc.get());
    }
}

void Update(benchmark::State& state, const Library* library) {
    Graphic g(*library);
    Require(g, *library);
    for (auto _ : state) {
        // A new polled value each time, as far from the last as a live one moves.
        g.record.m_value[VE_CURRENT] = g.record.m_value[VE_CURRENT] == 40 ? 60 : 40;
        kw::CDC* dc = g.window.GetDC();
        g.update(g.handle, dc, &g.record);
        g.window.ReleaseDC(dc);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every library must load and take its definition, or the run fails.
    for (const Library& library : kLibraries) Require(Graphic(library), library);
    for (const Library& library : kLibraries) {
        benchmark::RegisterBenchmark((std::string("BM_FullPaint/") + library.name).c_str(), FullPaint, &library);
        benchmark::RegisterBenchmark((std::string("BM_Update/") + library.name).c_str(), Update, &library);
    }
    benchmark::Initialize(&argc, argv);
    const size_t ran = benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ran == 0 ? 1 : 0;
}
