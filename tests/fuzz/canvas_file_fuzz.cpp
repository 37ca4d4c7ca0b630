// Canvas files of any bytes through the reader the program opens them with, the
// staged plug-ins measuring their own bytes. A file that opens is saved again as
// the program saves it, and the saved bytes must open to the same canvas and save
// to the same bytes once more.
#include "app/canvas/canvas_file.h"
#include "app/canvas/plugin_host.h"
#include "platform/core/plugin_loader.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

namespace {

const std::filesystem::path kPluginFolder = KW_PLUGIN_DIR;

// Holds every staged plug-in open for the whole run: the fuzzer's coverage counters
// live in the libraries, which must not be unloaded between inputs.
std::vector<kw::SharedPlugin>& HeldPlugins() {
    static std::vector<kw::SharedPlugin> held;
    return held;
}

// What a save writes for an opened file: bytes that run to the end stay at its end.
std::vector<uint8_t> SaveAgain(CanvasFile file) {
    std::stable_partition(file.graphics.begin(), file.graphics.end(),
                          [](const CanvasGraphicRecord& r) { return !r.pluginDataToEnd; });
    return WriteCanvasFile(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);   // plug-ins measure fonts
    SetGraphicPluginFolder(kPluginFolder);
    for (const auto& entry : std::filesystem::directory_iterator(kPluginFolder)) {
        if (entry.path().extension() != ".so") continue;
        if (kw::SharedPlugin plugin = AcquireGraphicPlugin(entry.path().filename().string()))
            HeldPlugins().push_back(plugin);
    }
    if (HeldPlugins().empty()) std::abort();   // no staged plug-in: the target would test nothing
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxCanvasFileBytes) return 0;   // the program refuses a larger file unread
    const std::span<const uint8_t> bytes(data, size);
    int32_t version = 0, issue = 0;
    const bool header = ReadCanvasHeader(bytes, version, issue);

    CanvasFile file;
    PluginFolderMeasure measure;
    const CanvasReadResult result = ParseCanvasFile(bytes, measure, file);
    if (result == CanvasReadResult::Damaged) return 0;
    if (!header || file.contractVersion != version || file.contractIssue != issue) __builtin_trap();
    if ((result == CanvasReadResult::Partial) != (file.unreadCount > 0)) __builtin_trap();

    const std::vector<uint8_t> saved = SaveAgain(file);
    CanvasFile back;
    PluginFolderMeasure again;
    if (ParseCanvasFile(saved, again, back) == CanvasReadResult::Damaged) __builtin_trap();
    if (back.contractVersion != file.contractVersion || back.contractIssue != file.contractIssue ||
        back.name != file.name || back.graphics.size() != file.graphics.size())
        __builtin_trap();
    if (SaveAgain(back) != saved) __builtin_trap();
    return 0;
}
