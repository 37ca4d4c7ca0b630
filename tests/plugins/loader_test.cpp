// The plug-in loader as the program uses it: the shared cache, the interface
// check, and look-up by name with missing exports skipped; and every built
// plug-in exporting exactly its row of the library table.
#include "platform/core/plugin_loader.h"

#include "platform/gui/gdi_types.h"
#include "plugins/framework/plugin_api.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// These are the built plug-ins. The bad ones, which deliberately fail the interface check, live in
// their own folder.
const fs::path kPlugins = fs::path(KW_STAGE_DIR) / "plugins";
const fs::path kBadPlugins = KW_BAD_PLUGIN_DIR;

TEST(PluginCache, ASecondLoadSharesTheLibraryUntilTheLastRelease) {
    // Counts are compared with this starting value because other tests in the process may hold
    // cached plug-ins.
    const size_t before = kw::CachedPluginCount();
    std::string error;
    kw::SharedPlugin first = kw::AcquirePlugin("readout.so", kPlugins, kKwPluginInterface, &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(kw::CachedPluginCount(), before + 1);

    // A different case and the .DLL extension still name readout.so, so the cache returns the same
    // library without loading another.
    kw::SharedPlugin second = kw::AcquirePlugin("READOUT.DLL", kPlugins, kKwPluginInterface, &error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(kw::CachedPluginCount(), before + 1);
    EXPECT_EQ(second.Path(), first.Path());
    EXPECT_EQ(second.GetExport(kExportCreateGraphic), first.GetExport(kExportCreateGraphic));

    // The copy holds its own share, so the library stays cached after the two originals are
    // released.
    kw::SharedPlugin copy = second;
    first.Release();
    second.Release();
    EXPECT_EQ(kw::CachedPluginCount(), before + 1);
    EXPECT_NE(copy.GetExport(kExportPaintGraph), nullptr);
    copy.Release();
    EXPECT_EQ(kw::CachedPluginCount(), before);
    // A released handle gives no exports.
    EXPECT_EQ(copy.GetExport(kExportPaintGraph), nullptr);

    // Loaded again after the last release.
    kw::SharedPlugin again = kw::AcquirePlugin("readout.so", kPlugins, kKwPluginInterface, &error);
    EXPECT_TRUE(again) << error;
}

TEST(PluginCache, RefusesNamesOutsideThePluginFolder) {
    // A relative path leaving the folder, an absolute path, an empty name and a missing file are
    // all refused, each with a message.
    for (const char* name : {"../plugins/readout.so", "/tmp/readout.so", "", "missing.dll"}) {
        std::string error;
        EXPECT_FALSE(kw::AcquirePlugin(name, kPlugins, kKwPluginInterface, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// Contracts name plug-ins as their system's loader took them: "readout" meant readout.dll.
TEST(PluginCache, ANameWithoutExtensionIsTheSharedLibrary) {
    for (const char* name : {"readout", "ReadOut"}) {
        std::string error;
        kw::SharedPlugin plugin = kw::AcquirePlugin(name, kPlugins, kKwPluginInterface, &error);
        ASSERT_TRUE(plugin) << name << ": " << error;
        EXPECT_EQ(plugin.Path(), kPlugins / "readout.so");
    }
    // Only a bare name gains the extension. A parent path, a trailing dot and a subfolder are
    // refused.
    for (const char* name : {"../plugins/readout", "readout.", "plugins/readout"})
        EXPECT_FALSE(kw::AcquirePlugin(name, kPlugins, kKwPluginInterface)) << name;
}

TEST(PluginInterfaceCheck, RefusesAMismatchBeforeAnyOtherExport) {
    struct Case {
        const char* file;
        const char* why;
    };
    const Case cases[] = {
        {"BadVersion.so", "version"},
        {"BadLayout.so", "offsets"},
        {"NoInterface.so", "no interface report"},
    };
    for (const Case& c : cases) {
        std::string error;
        const size_t before = kw::CachedPluginCount();
        // Each failure must name both the reason and the file, and must leave the cache unchanged.
        EXPECT_FALSE(kw::AcquirePlugin(c.file, kBadPlugins, kKwPluginInterface, &error)) << c.file;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_EQ(kw::CachedPluginCount(), before);
        // Opened without the check: its CreateGraphic was never reached.
        kw::PluginLibrary raw = kw::LoadPluginLibrary(c.file, kBadPlugins);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw.GetExport<int (*)()>("BadCreatedCount")(), 0);
    }
    // A program built with another record layout refuses a good plug-in too.
    kw::PluginInterface other = kKwPluginInterface;
    // Eight extra bytes in the program's own record size make even readout.so fail, with "record"
    // in the message.
    other.recordSize += 8;
    std::string error;
    EXPECT_FALSE(kw::AcquirePlugin("readout.so", kPlugins, other, &error));
    EXPECT_NE(error.find("record"), std::string::npos) << error;
}

// The exports each library carries.
const std::set<std::string> kBase = {
    "CreateGraphic", "DestroyGraphic", "PaintGraph", "DrawListImage", "AssignParameter", "ParameterUpdate",
    "IsParameterUsed", "LeftMouseDown", "LeftMouseUp", "CreateRightMenu", "RightMenuAction", "PrintGraphic"};

// The set is taken by value, so the base rows stay unchanged.
std::set<std::string> With(std::set<std::string> names, std::initializer_list<const char*> more) {
    for (const char* n : more) names.insert(n);
    return names;
}

const std::set<std::string> kMeter = With(kBase, {"MouseMove", "RequestDetails", "TimerTick"});
const std::set<std::string> kGraph = With(kMeter, {"RequestNumberParameters"});

const std::map<std::string, std::set<std::string>> kLibraryRows = {
    {"surfacechart", With(kGraph, {"SaveGraphic", "LoadGraphic"})},
    {"spacepoint", With(kGraph, {"SaveGraphic", "LoadGraphic"})},
    {"profileplot", kGraph},
    {"timetrace", With(kGraph, {"CommsStateNotification"})},
    {"dialmeter", kMeter},
    {"xyplot", kGraph},
    {"bulbcolumn", kMeter},
    {"levelstrip", kMeter},
    {"readout", kBase},
    {"imageflag", kBase},
    {"statelabel", kBase},
};

TEST(LibraryTable, EveryBuiltPluginExportsExactlyItsRow) {
    // There are 19 names: the 12 base ones, then MouseMove, RequestDetails and TimerTick, then
    // RequestNumberParameters, SaveGraphic and LoadGraphic, and finally CommsStateNotification.
    // Each appears in some row.
    ASSERT_EQ(std::size(kPluginExportNames), 19u);
    int built = 0;
    for (const auto& [library, row] : kLibraryRows) {
        // Libraries not built here are skipped. The rest are requested by their .dll name, which
        // resolves to the .so.
        if (!fs::exists(kPlugins / (library + ".so"))) continue;
        ++built;
        std::string error;
        kw::SharedPlugin plugin = kw::AcquirePlugin(library + ".dll", kPlugins, kKwPluginInterface, &error);
        ASSERT_TRUE(plugin) << error;
        std::set<std::string> found;
        for (const char* name : kPluginExportNames)
            if (plugin.GetExport(name)) found.insert(name);
        EXPECT_EQ(found, row) << library;
    }
    // These four must always be built, so the loop above checks at least four rows.
    for (const char* library : {"readout", "dialmeter", "bulbcolumn", "levelstrip"})
        EXPECT_TRUE(fs::exists(kPlugins / (std::string(library) + ".so"))) << library;
    EXPECT_GE(built, 4);
}

TEST(LibraryTable, ClassesAndFrameworkStayInsideTheLibrary) {
    // Hidden visibility: another plug-in's CReadout or framework copy can never bind to these.
    kw::SharedPlugin readout = kw::AcquirePlugin("readout.so", kPlugins, kKwPluginInterface);
    ASSERT_TRUE(readout);
    // Only the interface report is visible. The two mangled C++ symbols, a class method and a
    // framework function, must not resolve.
    EXPECT_NE(readout.GetExport("KwPluginInterface"), nullptr);
    EXPECT_EQ(readout.GetExport("_ZN8CReadout15ParseDefinitionERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
              nullptr);
    EXPECT_EQ(readout.GetExport("_ZN2kw6plugin18GetDefinitionFieldB5cxx11ESt17basic_string_viewIcSt11char_traitsIcEEiRi"),
              nullptr);
}

TEST(SharedPlugin, AMissingExportIsSkipped) {
    kw::SharedPlugin plugin = kw::AcquirePlugin("readout.so", kPlugins, kKwPluginInterface);
    ASSERT_TRUE(plugin);
    const kw::POINT p{1, 1};
    // readout has none of MouseMove, RequestNumberParameters or RequestDetails, so Call returns
    // false and CallOr returns the fallback it was given.
    EXPECT_FALSE(plugin.Call<MouseMoveFn>(kExportMouseMove, nullptr, 0u, &p));
    EXPECT_EQ(plugin.CallOr<RequestNumberParametersFn>(1, kExportRequestNumberParameters, nullptr), 1);
    EXPECT_EQ(plugin.CallOr<RequestDetailsFn>(0, kExportRequestDetails, nullptr), 0);
    // DestroyGraphic exists, so Call returns true after calling it with a null handle.
    EXPECT_TRUE(plugin.Call<DestroyGraphicFn>(kExportDestroyGraphic, nullptr));
}

} // namespace
