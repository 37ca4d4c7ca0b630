#include "platform/core/plugin_loader.h"

#include "platform/core/paths.h"

#include <dlfcn.h>

#include <utility>

namespace kw {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    text.remove_prefix(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != tail[i]) return false;
    }
    return true;
}

} // namespace

PluginLibrary::~PluginLibrary() { Free(); }

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)) {}

PluginLibrary& PluginLibrary::operator=(PluginLibrary&& other) noexcept {
    if (this != &other) {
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
    m_handle = nullptr;
}

std::optional<std::filesystem::path> ResolvePluginPath(std::string_view name,
                                                       const std::filesystem::path& folder) {
    // The name comes from a data file: it may only pick a file of the plug-in folder.
    if (!IsBareFileName(name)) return std::nullopt;
    std::string file(name);
    if (EndsWithNoCase(file, ".dll")) file.replace(file.size() - 4, 4, ".so");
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
    dlerror();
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

} // namespace kw
