/*
 * Implements the host window and the plug-in graphic that the paint benchmarks share. BenchGraphic
 * loads the library from the staged plugins folder, looks up its exports and creates one graphic
 * from its definition. Update borrows a context from BenchWindow, which keeps every context it
 * lends until ReleaseDC. A failure at any step exits the process with status 1.
 */
#include "bench/plugin_paint/bench_graphic.h"

#include "platform/core/paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kw_bench {

BenchWindow::BenchWindow(int width, int height, std::string caption) : caption_(std::move(caption)) {
    surface_.Resize(width, height);
}

kw::CDC* BenchWindow::GetDC() {
    // The window owns each lent context, so the returned pointer stays valid until ReleaseDC.
    lent_.push_back(surface_.CreateDC());
    return lent_.back().get();
}

int BenchWindow::ReleaseDC(kw::CDC* dc) {
    // This destroys the matching context; a pointer that was never lent removes nothing, and 1 is
    // returned either way.
    std::erase_if(lent_, [dc](const auto& d) { return d.get() == dc; });
    return 1;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "plugin_paint: %s\n", what.c_str());
    std::exit(1);
}

std::string Marked(std::string text) {
    // Every '|' becomes byte 0xFF, so "a|b" becomes 'a', 0xFF, 'b'.
    for (char& c : text)
        if (c == '|') c = '\xFF';
    return text;
}

BenchGraphic::BenchGraphic(const std::string& library, const std::string& definition) : library(library) {
    kw::InitFolders(std::filesystem::path(KW_STAGE_DIR) / "bin");
    std::string error;
    plugin = kw::AcquirePlugin(library + ".so", std::filesystem::path(KW_STAGE_DIR) / "plugins", kKwPluginInterface,
                               &error);
    if (!plugin) Fail(library + ": " + error);
    LookUp(plugin);
    if (!create || !destroy || !paint || !assign || !update) Fail(library + ": an export is missing");
    handle = create(&definition);
    if (!handle) Fail(library + ": the definition was refused");
}

BenchGraphic::~BenchGraphic() { Release(); }

void BenchGraphic::Release() {
    // Clearing the handle means a later call, such as the destructor's after a subclass's Release,
    // destroys nothing.
    if (handle) destroy(handle);
    handle = nullptr;
}

void BenchGraphic::Update(BenchWindow& window, CParameter& record) {
    kw::CDC* dc = window.GetDC();
    update(handle, dc, &record);
    window.ReleaseDC(dc);
}

} // namespace kw_bench
