/*
 * Checks and stores one [GRAPHIC] line: id, caption, plug-in file, minimum width and height, and a
 * definition made of the rest of the line. Before storing, TestLoad loads the plug-in with the
 * parameter-layout interface check. When the plug-in exports CreateGraphic, TestLoad has it build
 * the definition and then destroys the result. Any failure returns a text number and stores
 * nothing.
 */
#include "app/model/graphic_table.h"

#include "app/model/field_tokenizer.h"
#include "app/model/parameter.h"
#include "app/model/text_ids.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"

namespace {

// The two exports of the test load: the handle is pointer-sized and opaque here.
using CreateGraphicFn = void* (*)(const std::string* definition);
using DestroyGraphicFn = void (*)(void* handle);

// 0 when the plug-in loads, passes the interface check and accepts the definition
// (or has no CreateGraphic). The library is released again (unless a window holds it).
int TestLoad(const CGraphicDef& def, const std::filesystem::path& folder) {
    // The shared handle releases the library when it leaves scope, on every return path.
    const kw::SharedPlugin library =
        kw::AcquirePlugin(def.m_pluginFile, folder, kw::MakePluginInterface(kParameterLayout));
    if (!library) return kTextPluginNotLoaded;
    auto create = library.GetExport<CreateGraphicFn>("CreateGraphic");
    // A plug-in without CreateGraphic passes without its definition being tried.
    if (!create) return 0;
    void* handle = create(&def.m_definition);
    if (!handle) return kTextDefinitionRefused;
    // Without a DestroyGraphic export, the created handle is not destroyed.
    if (auto destroy = library.GetExport<DestroyGraphicFn>("DestroyGraphic")) destroy(handle);
    return 0;
}

} // namespace

int ParseGraphicEntry(const std::string& line, CGraphicTable& table,
                      const std::filesystem::path& pluginFolder) {
    const std::string idText = GetField(line, 0);
    const int id = kw::AtoI(idText);
    // The empty check refuses a missing id, whatever AtoI makes of an empty field.
    if (idText.empty() || id < 0 || id > kMaxGraphicId) return kTextBadGraphicId;

    CGraphicDef def;
    def.m_caption = GetField(line, 1);
    def.m_pluginFile = GetField(line, 2);
    if (def.m_caption.empty() || def.m_pluginFile.empty()) return kTextGraphicFieldMissing;

    def.m_minWidth = kw::AtoI(GetField(line, 3));
    def.m_minHeight = kw::AtoI(GetField(line, 4));
    if (def.m_minWidth <= 0 || def.m_minWidth > kMaxGraphicWidth) return kTextBadGraphicSize;
    if (def.m_minHeight <= 0 || def.m_minHeight > kMaxGraphicHeight) return kTextBadGraphicSize;

    // The definition keeps its later 0xFF marks, so the plug-in receives its own fields still
    // split.
    def.m_definition = GetRemainingFields(line, 5);
    if (def.m_definition.empty()) return kTextGraphicFieldMissing;

    if (const int error = TestLoad(def, pluginFolder)) return error;
    // A repeated id replaces the earlier entry.
    table.SetAt(id, def);
    return 0;
}

int ParseGraphicEntry(const std::string& line, CGraphicTable& table) {
    return ParseGraphicEntry(line, table, kw::Folders().plugins);
}
