/*
 * Loads plug-in shared libraries, chosen by name in data files, from the plug-in folder only.
 * ResolvePluginPath maps the name to a file, LoadPluginLibrary opens it, and CheckPluginInterface
 * compares the library's interface report with the program's layout. AcquirePlugin combines these
 * behind a cache keyed by resolved path, so every holder of the same file shares one open library.
 * The library closes when the last SharedPlugin lets go and the custom deleter removes the cache
 * slot.
 */
#include "platform/core/plugin_loader.h"

#include "platform/core/paths.h"

#include "platform/core/numbers.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

namespace kw {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    text.remove_prefix(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = text[i];
        // Only the text is lowered, so tail must be given in lowercase.
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

} // namespace

PluginLibrary::~PluginLibrary() { Free(); }

// The source's handle is set to null so that its destructor does not close the library now owned
// here.
PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    if (this != &other) {
        // Any library this object already holds is closed before the other's is taken over.
        Free();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void* PluginLibrary::GetExport(const char* name) const {
    if (!m_handle || !name) return nullptr;
    return dlsym(m_handle, name);
}

void PluginLibrary::Free() {
    if (m_handle) dlclose(m_handle);
    // Cleared so that a second Free, or the destructor after a Free, does nothing.
    m_handle = nullptr;
}

std::optional<std::filesystem::path> ResolvePluginPath(std::string_view name,
                                                       const std::filesystem::path& folder) {
    // The name comes from a data file: it may only pick a file of the plug-in folder.
    if (!IsBareFileName(name)) return std::nullopt;
    std::string file(name);
    // "Net.DLL" becomes "Net.so", "net" becomes "net.so", and "net.bin" is left unchanged.
    if (EndsWithNoCase(file, ".dll")) file.replace(file.size() - 4, 4, ".so");
    // The contracts' system appends its library extension to a name without one.
    else if (file.find('.') == std::string::npos) file += ".so";
    return FindFileNoCase(folder, file);
}

PluginLibrary LoadPluginLibrary(std::string_view name, const std::filesystem::path& folder,
                                std::string* error) {
    PluginLibrary library;
    const auto path = ResolvePluginPath(name, folder);
    if (!path) {
        if (error)
            *error = IsBareFileName(name) ? "no such plug-in: " + std::string(name)
                                          : "plug-in name refused: " + std::string(name);
        return library;
    }
    // Clears any earlier error text, so a dlerror after a failed dlopen describes this load.
    dlerror();
    // RTLD_NOW makes missing symbols fail here rather than at first use; RTLD_LOCAL keeps the
    // plug-in's symbols away from libraries loaded later.
    void* handle = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : "cannot load " + path->string();
        }
        return library;
    }
    library.m_handle = handle;
    library.m_path = *path;
    return library;
}

PluginLibrary LoadPluginLibrary(std::string_view name, std::string* error) {
    return LoadPluginLibrary(name, Folders().plugins, error);
}

bool CheckPluginInterface(const PluginLibrary& library, const PluginInterface& expected,
                          std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = library.Path().filename().string() + ": " + why;
        return false;
    };
    const auto report = library.GetExport<PluginInterfaceFn>(kPluginInterfaceExport);
    if (!report) return fail("not a plug-in of this program (no interface report)");
    const PluginInterface* info = report();
    if (!info) return fail("the plug-in gives no interface report");
    // The version comes first in every layout: read nothing else until it matches.
    if (info->version != expected.version)
        return fail(FormatC("plug-in interface version %u, the program needs %u", info->version,
                            expected.version));
    // Size and layout checks follow only after the version matches, each with its own message.
    if (info->handleSize != expected.handleSize)
        return fail(FormatC("plug-in built for %u-byte pointers, the program uses %u", info->handleSize,
                            expected.handleSize));
    if (info->recordSize != expected.recordSize)
        return fail(FormatC("parameter record of %u bytes, the program's has %u", info->recordSize,
                            expected.recordSize));
    if (!(*info == expected)) return fail("parameter record members at other offsets than the program's");
    return true;
}

namespace detail {

struct CachedPlugin {
    std::string key;
    PluginLibrary library;
};

} // namespace detail

namespace {

struct CacheSlot {
    std::weak_ptr<detail::CachedPlugin> shared;
    // After a slot's library expires and is loaded again, the slot points to a new entry; the old
    // entry's deleter uses this pointer to recognise that the slot is no longer its own.
    const detail::CachedPlugin* entry = nullptr;  // tells a stale slot from its replacement
};

struct PluginCache {
    std::mutex mutex;
    std::map<std::string, CacheSlot> slots;  // by resolved path
};

// Never destroyed: references held by static objects may outlive any exit order.
PluginCache& Cache() {
    // Deliberately leaked: ReleaseCached may run during static destruction.
    static PluginCache* cache = new PluginCache;
    return *cache;
}

void ReleaseCached(detail::CachedPlugin* entry) {
    {
        PluginCache& cache = Cache();
        std::lock_guard lock(cache.mutex);
        const auto it = cache.slots.find(entry->key);
        // The slot is erased only if it still belongs to this entry; a newer load under the same
        // key keeps its slot.
        if (it != cache.slots.end() && it->second.entry == entry) cache.slots.erase(it);
    }
    delete entry;  // closes the library, outside the lock
}

} // namespace

const std::filesystem::path& SharedPlugin::Path() const {
    static const std::filesystem::path none;
    // A function-local static gives an empty SharedPlugin a path reference to return.
    return m_entry ? m_entry->library.Path() : none;
}

void* SharedPlugin::GetExport(const char* name) const {
    return m_entry ? m_entry->library.GetExport(name) : nullptr;
}

SharedPlugin AcquirePlugin(std::string_view name, const std::filesystem::path& folder,
                           const PluginInterface& expected, std::string* error) {
    SharedPlugin result;
    const auto path = ResolvePluginPath(name, folder);
    if (!path) {
        if (error)
            *error = IsBareFileName(name) ? "no such plug-in: " + std::string(name)
                                          : "plug-in name refused: " + std::string(name);
        return result;
    }
    // Different spellings of the same file share one cache key.
    const std::string key = path->lexically_normal().string();
    PluginCache& cache = Cache();
    // The lock is held through loading and checking, so two callers asking for the same file
    // cannot both open it.
    std::lock_guard lock(cache.mutex);
    if (const auto it = cache.slots.find(key); it != cache.slots.end()) {
        // An expired weak pointer means the last holder is gone, so the file is loaded again and
        // the slot replaced.
        if (auto shared = it->second.shared.lock()) {
            result.m_entry = std::move(shared);
            return result;
        }
    }
    PluginLibrary library = LoadPluginLibrary(name, folder, error);
    if (!library) return result;
    if (!CheckPluginInterface(library, expected, error)) return result;  // closed on return
    auto* entry = new detail::CachedPlugin{key, std::move(library)};
    // ReleaseCached is the deleter, so dropping the last copy removes the slot and closes the
    // library.
    result.m_entry = std::shared_ptr<detail::CachedPlugin>(entry, ReleaseCached);
    cache.slots[key] = CacheSlot{result.m_entry, entry};
    return result;
}

SharedPlugin AcquirePlugin(std::string_view name, const PluginInterface& expected, std::string* error) {
    return AcquirePlugin(name, Folders().plugins, expected, error);
}

std::size_t CachedPluginCount() {
    PluginCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Each slot leaves the map in ReleaseCached, so the count follows libraries still held.
    return cache.slots.size();
}

} // namespace kw
