// What the plug-in paint benchmarks share: a host window drawing into a surface,
// and one graphic of a library loaded and created as the program does it. A
// library that cannot be loaded, lacks an export or refuses its definition ends
// the whole run with exit 1: a benchmark that cannot run fails, it never skips.
#pragma once

#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"
#include "platform/core/plugin_loader.h"
#include "tests/support/plugin_exports.h"

#include <memory>
#include <string>
#include <vector>

namespace kw_bench {

// A host window without a widget: its contexts draw into a surface of the client size.
class BenchWindow : public kw::CWnd {
public:
    BenchWindow(int width, int height, std::string caption);
    void GetClientRect(kw::LPRECT rect) const override { *rect = surface_.ClientRect(); }
    void GetWindowText(std::string& text) const override { text = caption_; }
    kw::CDC* GetDC() override;
    int ReleaseDC(kw::CDC* dc) override;
    kw::CWnd* SetCapture() override { return nullptr; }
    bool ReleaseCapture() override { return true; }
    void Invalidate(bool) override {}
    kw::LRESULT SendMessage(kw::UINT, kw::WPARAM, kw::LPARAM) override { return 0; }

    std::unique_ptr<kw::CDC> PaintDC() { return surface_.CreateDC(); }

private:
    std::string caption_;
    kw::Surface surface_{this};
    std::vector<std::unique_ptr<kw::CDC>> lent_;
};

[[noreturn]] void Fail(const std::string& what);

// '|' marks the field separators of a definition as the contract loader hands it over.
std::string Marked(std::string text);

// One graphic of <library>.so from the staged plugins folder (working folder: the
// staged bin, where pictures are looked up). An export the library lacks stays
// null, except the five every graphic has.
struct BenchGraphic : kw_test::PluginExportTable {
    BenchGraphic(const std::string& library, const std::string& definition);
    ~BenchGraphic();
    BenchGraphic(const BenchGraphic&) = delete;
    BenchGraphic& operator=(const BenchGraphic&) = delete;

    // Destroys the graphic now; a subclass whose records or window the graphic
    // refers to calls it from its own destructor, before those go.
    void Release();
    // ParameterUpdate on a context the window lends and takes back.
    void Update(BenchWindow& window, CParameter& record);

    std::string library;
    kw::SharedPlugin plugin;
    GraphicHandle handle = nullptr;
};

} // namespace kw_bench
