// The plug-in libraries of the canvas's graphics: where they are looked for, and
// how a canvas file's plug-in bytes are measured against them.
#pragma once

#include "app/canvas/canvas_file.h"
#include "platform/core/plugin_loader.h"

#include <filesystem>
#include <map>
#include <string>

// The folder graphic plug-ins are loaded from: the program's plug-in folder unless
// a test points it elsewhere (an empty path restores the default).
const std::filesystem::path& GraphicPluginFolder();
void SetGraphicPluginFolder(const std::filesystem::path& folder);

// Loads a graphic plug-in by its bare name from GraphicPluginFolder(), interface checked.
kw::SharedPlugin AcquireGraphicPlugin(const std::string& name);

// Asks each record's plug-in (the contract's descriptor where the table holds the
// type id, as the reader will use it) how many bytes its LoadGraphic reads.
class PluginFolderMeasure : public PluginDataMeasure {
public:
    explicit PluginFolderMeasure(const CGraphicTable* table = nullptr) : m_table(table) {}
    PluginDataSize Measure(const CanvasGraphicRecord& record, std::span<const uint8_t> bytes) override;

private:
    const CGraphicTable* m_table;
    // One load per library name and file; a library that fails is not tried again.
    std::map<std::string, kw::SharedPlugin> m_plugins;
};
