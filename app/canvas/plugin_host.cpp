/*
 * Keeps the folder graphic plug-ins load from and measures how many bytes of a canvas record a
 * plug-in's load export reads. Measure takes the table's descriptor when the table knows the
 * record's type id, looks the library up in a per-file cache, makes a throwaway graphic, runs the
 * load export on an archive over the bytes, destroys the graphic, and reports the bytes consumed.
 */
#include "app/canvas/plugin_host.h"

#include "platform/core/archive.h"
#include "platform/core/paths.h"
#include "plugins/framework/plugin_api.h"

namespace {
std::filesystem::path g_folder;
}

const std::filesystem::path& GraphicPluginFolder() {
    // An empty stored path means no override, so the program's plug-in folder is used.
    return g_folder.empty() ? kw::Folders().plugins : g_folder;
}

void SetGraphicPluginFolder(const std::filesystem::path& folder) { g_folder = folder; }

kw::SharedPlugin AcquireGraphicPlugin(const std::string& name) {
    return kw::AcquirePlugin(name, GraphicPluginFolder(), kKwPluginInterface);
}

PluginDataSize PluginFolderMeasure::Measure(const CanvasGraphicRecord& record, std::span<const uint8_t> bytes) {
    const CGraphicDef* def = &record.def;
    if (m_table) {
        if (const CGraphicDef* own = m_table->Find(record.typeId)) def = own;
    }
    auto found = m_plugins.find(def->m_pluginFile);
    // An empty result is cached as well, so a library that failed is never acquired again.
    if (found == m_plugins.end()) found = m_plugins.emplace(def->m_pluginFile, AcquireGraphicPlugin(def->m_pluginFile)).first;
    const kw::SharedPlugin& plugin = found->second;
    if (!plugin) return {PluginDataSize::Unknown, 0};

    const auto load = plugin.GetExport<LoadGraphicFn>(kExportLoadGraphic);
    if (!load) return {PluginDataSize::Known, 0};  // a plug-in without it keeps no bytes
    const auto create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
    GraphicHandle handle = create ? create(&def->m_definition) : nullptr;
    if (!handle) return {PluginDataSize::Unknown, 0};
    kw::CArchive archive(bytes);
    load(handle, &archive);
    // The graphic is destroyed before the archive is checked, so damaged bytes still release it.
    if (const auto destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic)) destroy(handle);
    if (archive.Failed()) return {PluginDataSize::Damaged, 0};
    // 100 bytes with 40 left unread in the archive give Known, 60.
    return {PluginDataSize::Known, bytes.size() - archive.Remaining()};
}
