// Loading plug-in libraries named in data files (contracts, canvases).
//
// A name is resolved only inside the plug-in folder: a name with a directory part
// or ".." is refused, a Windows ".dll" ending becomes ".so", a name without any
// extension gets ".so" and the file is matched without regard to case. The library is opened with RTLD_NOW | RTLD_LOCAL and
// exports are looked up by name.
//
// The host loads through AcquirePlugin: a reference-counted cache (a second load
// of the same file shares the open library, the last release closes it) that
// checks the plug-in's interface report before any other export is touched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// Resolves `name` in `folder` and opens it, without the interface check. On failure
// the result is not loaded and `error` (when given) says why.
PluginLibrary LoadPluginLibrary(std::string_view name, const std::filesystem::path& folder,
                                std::string* error = nullptr);
// The same in the program's plug-in folder (Folders().plugins).
PluginLibrary LoadPluginLibrary(std::string_view name, std::string* error = nullptr);

// ---- interface check ----

// The export every plug-in carries besides its graphic exports:
//   extern "C" const kw::PluginInterface* KwPluginInterface();
inline constexpr const char* kPluginInterfaceExport = "KwPluginInterface";
// Raised whenever the record layout or an export's arguments change.
inline constexpr std::uint32_t kPluginInterfaceVersion = 1;

// What both sides were built with: the interface version, the pointer size of the
// graphic handle, then the size of the parameter record and the offsets of the
// members plug-ins read and write in place. `version` stays the first member in
// every future layout, so a mismatch is detected before the rest is read.
struct PluginInterface {
    std::uint32_t version = 0;
    std::uint32_t handleSize = 0;
    std::uint32_t recordSize = 0;
    std::uint32_t value = 0;
    std::uint32_t typeFlags = 0;
    std::uint32_t noValue = 0;
    std::uint32_t isSigned = 0;
    std::uint32_t rawUnsigned = 0;
    std::uint32_t rawSigned = 0;
    std::uint32_t number = 0;
    friend bool operator==(const PluginInterface&, const PluginInterface&) = default;
};
using PluginInterfaceFn = const PluginInterface* (*)();

// Builds the report from the record's layout constants (kParameterLayout).
template <class Layout>
constexpr PluginInterface MakePluginInterface(const Layout& layout) {
    PluginInterface info;
    info.version = kPluginInterfaceVersion;
    info.handleSize = sizeof(void*);
    info.recordSize = layout.size;
    info.value = layout.value;
    info.typeFlags = layout.typeFlags;
    info.noValue = layout.noValue;
    info.isSigned = layout.isSigned;
    info.rawUnsigned = layout.rawUnsigned;
    info.rawSigned = layout.rawSigned;
    info.number = layout.number;
    return info;
}

// True when the library reports exactly `expected`; otherwise `error` says what differs.
bool CheckPluginInterface(const PluginLibrary& library, const PluginInterface& expected,
                          std::string* error = nullptr);

// ---- the host's cache ----

namespace detail {
struct CachedPlugin;
}

// A shared reference to a loaded, checked plug-in library. Copies share the
// library; it is closed when the last reference anywhere is released.
class SharedPlugin {
public:
    SharedPlugin() = default;

    bool IsLoaded() const { return m_entry != nullptr; }
    explicit operator bool() const { return IsLoaded(); }
    const std::filesystem::path& Path() const;

    // Looked up anew at every call: null when the library has no such export.
    void* GetExport(const char* name) const;
    template <class Fn>
    Fn GetExport(const char* name) const { return reinterpret_cast<Fn>(GetExport(name)); }

    // Calls the export `name` of type Fn; a missing export is skipped (false).
    template <class Fn, class... Args>
    bool Call(const char* name, Args&&... args) const {
        const Fn fn = GetExport<Fn>(name);
        if (!fn) return false;
        fn(std::forward<Args>(args)...);
        return true;
    }
    // The export's result, or `fallback` when the export is missing.
    template <class Fn, class R, class... Args>
    R CallOr(R fallback, const char* name, Args&&... args) const {
        const Fn fn = GetExport<Fn>(name);
        if (!fn) return fallback;
        return static_cast<R>(fn(std::forward<Args>(args)...));
    }

    // Drops this reference (the library closes when it was the last).
    void Release() { m_entry.reset(); }

private:
    friend SharedPlugin AcquirePlugin(std::string_view, const std::filesystem::path&,
                                      const PluginInterface&, std::string*);
    std::shared_ptr<detail::CachedPlugin> m_entry;
};

// Resolves `name` in `folder`, shares an already open library of the same file or
// opens it, and refuses it (closed again, `error` set) when its interface report
// is missing or differs from `expected`.
SharedPlugin AcquirePlugin(std::string_view name, const std::filesystem::path& folder,
                           const PluginInterface& expected, std::string* error = nullptr);
// The same in the program's plug-in folder.
SharedPlugin AcquirePlugin(std::string_view name, const PluginInterface& expected,
                           std::string* error = nullptr);

// Libraries the cache holds open (for tests and diagnostics).
std::size_t CachedPluginCount();

} // namespace kw
