/*
 * Tests the plug-in loader and the parsing of [GRAPHIC] lines into a CGraphicTable, with every
 * plug-in lookup confined to one folder of stub libraries. The loader is checked for how it maps a
 * requested name to a file in that folder and for the names it refuses. Each line goes through
 * MarkSeparators before ParseGraphicEntry, which returns 0 and stores one record, or returns a
 * nonzero code and stores nothing. The stub libraries export counters, so a test can see that a
 * test load creates and destroys exactly one graphic.
 */
#include "app/model/field_tokenizer.h"
#include "app/model/graphic_table.h"
#include "platform/core/plugin_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kPlugins = KW_STUB_PLUGIN_DIR;

// ParseGraphicEntry takes a line whose commas MarkSeparators has already marked, so every test
// line goes through here; the result is the parser's code, and 0 means the record was stored.
int Handle(const std::string& line, CGraphicTable& table) {
    std::string marked = line;
    MarkSeparators(marked, ',');
    return ParseGraphicEntry(marked, table, kPlugins);
}

// ---- plug-in loader ---------------------------------------------------------

TEST(PluginLoader, ResolvesOnlyInsideTheFolder) {
    // Names match without regard to case, and a .dll extension in any case maps to the library's
    // own extension; the returned path uses the spelling found on disk.
    EXPECT_EQ(kw::ResolvePluginPath("StubGraphic.so", kPlugins), kPlugins / "StubGraphic.so");
    EXPECT_EQ(kw::ResolvePluginPath("STUBGRAPHIC.DLL", kPlugins), kPlugins / "StubGraphic.so");
    EXPECT_EQ(kw::ResolvePluginPath("stubbare.Dll", kPlugins), kPlugins / "StubBare.so");
    // Without an extension the library's own is appended, as the contracts' system does.
    EXPECT_EQ(kw::ResolvePluginPath("StubGraphic", kPlugins), kPlugins / "StubGraphic.so");
    EXPECT_EQ(kw::ResolvePluginPath("stubbare", kPlugins), kPlugins / "StubBare.so");
    const char* refused[] = {
        "../plugins/StubGraphic.so", "..", "plugins\\StubGraphic.so",
        "/usr/lib/x86_64-linux-gnu/libc.so.6", "", "Missing.dll", "Missing",
        "../plugins/StubGraphic", "plugins\\StubGraphic", "StubGraphic.", "StubGraphic.exe",
    };
    // Refused are directory parts with either slash, absolute paths, the empty name, absent files,
    // a bare trailing dot and a foreign extension.
    for (const char* name : refused) EXPECT_FALSE(kw::ResolvePluginPath(name, kPlugins)) << name;
    // A directory part is refused even where it leads back into the folder.
    const std::string roundTrip = "../" + kPlugins.filename().string() + "/StubGraphic.so";
    EXPECT_FALSE(kw::ResolvePluginPath(roundTrip, kPlugins));
}

TEST(PluginLoader, LoadsAndLooksUpExportsByName) {
    std::string error;
    // The name is matched as in ResolvePluginPath, and on failure the reason is written to error.
    kw::PluginLibrary library = kw::LoadPluginLibrary("stubgraphic.dll", kPlugins, &error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(library.Path(), kPlugins / "StubGraphic.so");
    EXPECT_NE(library.GetExport("CreateGraphic"), nullptr);
    EXPECT_EQ(library.GetExport("NoSuchExport"), nullptr);

    // A move leaves the source empty, and after Free the object yields no exports.
    kw::PluginLibrary moved = std::move(library);
    EXPECT_FALSE(library);
    EXPECT_TRUE(moved);
    moved.Free();
    EXPECT_FALSE(moved);
    EXPECT_EQ(moved.GetExport("CreateGraphic"), nullptr);

    // A refused path and an absent file give different messages: the first contains "refused", the
    // second names the file.
    EXPECT_FALSE(kw::LoadPluginLibrary("../StubGraphic.so", kPlugins, &error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_FALSE(kw::LoadPluginLibrary("Missing.dll", kPlugins, &error));
    EXPECT_NE(error.find("Missing.dll"), std::string::npos) << error;
}

// ---- [GRAPHIC] lines --------------------------------------------------------

struct LineCase {
    const char* line;
    int result;
};

TEST(GraphicEntry, FieldBounds) {
    const LineCase cases[] = {
        {"0,Dial,StubGraphic.so,10,10,def", 0},
        {"32768,Dial,StubGraphic.so,10,10,def", 0},
        {"abc,Dial,StubGraphic.so,10,10,def", 0},          // reads as id 0
        {"-1,Dial,StubGraphic.so,10,10,def", 349},
        {"32769,Dial,StubGraphic.so,10,10,def", 349},
        {",Dial,StubGraphic.so,10,10,def", 349},
        {"1,,StubGraphic.so,10,10,def", 350},
        {"1,Dial,,10,10,def", 350},
        {"1,Dial,StubGraphic.so,10,10", 350},
        {"1,Dial,StubGraphic.so,10,10,   ", 350},
        {"1,Dial,StubGraphic.so,400,600,def", 0},
        {"1,Dial,StubGraphic.so,401,600,def", 351},
        {"1,Dial,StubGraphic.so,400,601,def", 351},
        {"1,Dial,StubGraphic.so,0,10,def", 351},
        {"1,Dial,StubGraphic.so,10,-1,def", 351},
        {"1,Dial,StubGraphic.so,,10,def", 351},
        {"1,Dial,StubGraphic,10,10,def", 0},                // the library's extension appended
        {"1,Dial,Missing.dll,10,10,def", 352},
        {"1,Dial,../plugins/StubGraphic,10,10,def", 352},
        {"1,Dial,../plugins/StubGraphic.so,10,10,def", 352},
        {"1,Dial,/tmp/StubGraphic.so,10,10,def", 352},
        {"1,Dial,StubGraphic.so,10,10,REFUSE", 353},
        {"1,Dial,StubBare.dll,10,10,REFUSE", 0},            // no CreateGraphic: untested
    };
    for (const auto& c : cases) {
        CGraphicTable table;
        EXPECT_EQ(Handle(c.line, table), c.result) << c.line;
        // Only an accepted line adds a record; any failing code leaves the fresh table empty.
        EXPECT_EQ(table.GetCount(), c.result == 0 ? 1 : 0) << c.line;
    }
}

TEST(GraphicEntry, StoresTheRecordAndTheRawDefinition) {
    CGraphicTable table;
    // The caption is quoted and comes back with a trailing space, and the plug-in name is stored
    // as written, not as resolved.
    ASSERT_EQ(Handle(R"x(12,"Oil pressure",STUBGRAPHIC.DLL,120,80,  "RGB(255,0,0)", 12,x)x", table), 0);
    CGraphicDef def;
    ASSERT_TRUE(table.Lookup(12, def));
    EXPECT_EQ(def.m_caption, "Oil pressure ");
    EXPECT_EQ(def.m_pluginFile, "STUBGRAPHIC.DLL");
    EXPECT_EQ(def.m_minWidth, 120);
    EXPECT_EQ(def.m_minHeight, 80);
    // Everything after the height is kept as one string, with the separator marks still in it, so
    // commas inside the definition survive.
    EXPECT_EQ(def.m_definition, "\xFE" "RGB(255,0,0) \xFF 12\xFF" "x");
}

TEST(GraphicEntry, TestLoadCreatesAndDestroysOneGraphic) {
    // Our own reference keeps the library (and its counters) loaded across the test load.
    kw::PluginLibrary stub = kw::LoadPluginLibrary("StubGraphic.so", kPlugins);
    ASSERT_TRUE(stub);
    auto created = stub.GetExport<int (*)()>("StubCreated");
    auto destroyed = stub.GetExport<int (*)()>("StubDestroyed");
    auto lastDefinition = stub.GetExport<const std::string* (*)()>("StubLastDefinition");
    ASSERT_TRUE(created && destroyed && lastDefinition);
    const int createdBefore = created();
    const int destroyedBefore = destroyed();

    CGraphicTable table;
    // An accepted line makes one creation and one destruction, and the definition the stub
    // received still carries the separator mark between a and b.
    ASSERT_EQ(Handle("3,Bar,StubGraphic.so,10,10,a,b", table), 0);
    EXPECT_EQ(created(), createdBefore + 1);
    EXPECT_EQ(destroyed(), destroyedBefore + 1);
    EXPECT_EQ(*lastDefinition(), "a\xFF" "b");

    // A definition that the stub refuses moves neither counter, and the line is rejected with code
    // 353.
    EXPECT_EQ(Handle("4,Bar,StubGraphic.so,10,10,REFUSE", table), 353);
    EXPECT_EQ(created(), createdBefore + 1);
    EXPECT_EQ(destroyed(), destroyedBefore + 1);
}

// Records are keyed by id, so a later accepted line replaces an earlier one, while a refused line
// leaves the stored record as it was.
TEST(GraphicEntry, ALaterLineReplacesTheSameId) {
    CGraphicTable table;
    ASSERT_EQ(Handle("7,First,StubGraphic.so,10,10,one", table), 0);
    ASSERT_EQ(Handle("7,Second,StubGraphic.so,20,30,two", table), 0);
    EXPECT_EQ(Handle("7,Third,StubGraphic.so,20,30,REFUSE", table), 353);
    CGraphicDef def;
    ASSERT_TRUE(table.Lookup(7, def));
    EXPECT_EQ(def.m_caption, "Second");
    EXPECT_EQ(def.m_definition, "two");
    EXPECT_EQ(table.GetCount(), 1);
}

} // namespace
