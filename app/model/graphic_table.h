// The contract's graphic kinds ([GRAPHIC] section): one CGraphicDef per type id.
#pragma once

#include "app/model/edit_info.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct CGraphicDef {
    std::string m_caption;
    std::string m_pluginFile;    // as written in the contract
    int32_t m_minWidth = 0;      // 1 to 400, 800 x 600 reference units
    int32_t m_minHeight = 0;     // 1 to 600
    std::string m_definition;    // raw marked bytes: fields split by 0xFF, 0xFE for quotes
};

// Graphic type id (0 to 32768) -> definition; a later line with the same id replaces it.
using CGraphicTable = CKeyedMap<int32_t, CGraphicDef>;

inline constexpr int32_t kMaxGraphicId = 32768;
inline constexpr int32_t kMaxGraphicWidth = 400;
inline constexpr int32_t kMaxGraphicHeight = 600;

// Handles one data line of [GRAPHIC], marked with ','. The named plug-in is test
// loaded from `pluginFolder` (CreateGraphic with the definition, then DestroyGraphic)
// and released again. Returns 0 when the entry was stored, else the text number of
// the contract error.
int ParseGraphicEntry(const std::string& markedLine, CGraphicTable& table,
                      const std::filesystem::path& pluginFolder);
// The same with the program's plug-in folder.
int ParseGraphicEntry(const std::string& markedLine, CGraphicTable& table);
