// Loading plug-in libraries named in data files (contracts, canvases).
//
// A name is resolved only inside the plug-in folder: a name with a directory part
// or ".." is refused, a Windows ".dll" ending becomes ".so" and the file is matched
// without regard to case. The library is opened with RTLD_NOW | RTLD_LOCAL and
// exports are looked up by name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// An open plug-in library; closes it when destroyed. Move-only.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(PluginLibrary&& other) noexcept;
    PluginLibrary& operator=(PluginLibrary&& other) noexcept;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    explicit operator bool() const { return IsLoaded(); }
    const std::filesystem::path& Path() const { return m_path; }

    // The export's address, or null when the library has no such export.
    void* GetExport(const char* name) const;
    template <class Fn>
    Fn GetExport(const char* name) const { return reinterpret_cast<Fn>(GetExport(name)); }

    // Closes the library now; every export address taken from it becomes invalid.
    void Free();

private:
    friend PluginLibrary LoadPluginLibrary(std::string_view, const std::filesystem::path&, std::string*);
    void* m_handle = nullptr;
    std::filesystem::path m_path;
};

// The file a library name stands for inside `folder`, or nothing when the name is
// refused or no such file exists.
std::optional<std::filesystem::path> ResolvePluginPath(std::string_view name,
                                                       const std::filesystem::path& folder);

// Resolves `name` in `folder` and opens it. On failure the result is not loaded and
// `error` (when given) says why.
PluginLibrary LoadPluginLibrary(std::string_view name, const std::filesystem::path& folder,
                                std::string* error = nullptr);
// The same in the program's plug-in folder (Folders().plugins).
PluginLibrary LoadPluginLibrary(std::string_view name, std::string* error = nullptr);

} // namespace kw
