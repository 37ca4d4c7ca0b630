// The pictures a module (the program or one plug-in library) carries compiled in:
// a table of resources by type and number, generated at build time from the image
// files of the source tree (resources/pictures). Each module has its own table, so
// a library finds only its own resources, as a library finds the resources of its
// own module and no other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kw::plugin {

enum class ResourceType : int {
    Bitmap = 2,
    Icon = 3,
};

struct ResourceEntry {
    ResourceType type;
    int id;
    const std::uint8_t* data;   // the whole image file
    std::size_t size;
};

class ResourceModule {
public:
    constexpr ResourceModule(const char* name, std::span<const ResourceEntry> entries)
        : m_name(name), m_entries(entries) {}

    const char* Name() const { return m_name; }
    // The resource of that type and number, or null when this module has none.
    const ResourceEntry* Find(ResourceType type, int id) const {
        for (const ResourceEntry& e : m_entries)
            if (e.type == type && e.id == id) return &e;
        return nullptr;
    }

private:
    const char* m_name;
    std::span<const ResourceEntry> m_entries;
};

} // namespace kw::plugin

// The modules' tables, generated at build time; each is linked into its own module only.
const kw::plugin::ResourceModule& ProgramResources();       // the program
const kw::plugin::ResourceModule& SurfacechartResources();  // the surfacechart library
const kw::plugin::ResourceModule& SpacepointResources();    // the spacepoint library
