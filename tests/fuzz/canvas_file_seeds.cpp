// Writes the canvas_file seed corpus with the program's own writer: an empty
// canvas, readouts (which keep no bytes) around a 3-D graphic with the bytes its
// plug-in saves, a graphic whose library is missing, alone and after the 3-D one,
// and one graphic of every library with the definitions of the demonstration contract.
//
//   canvas_file_seeds <staged plug-in folder> <corpus folder>
#include "app/canvas/canvas_file.h"
#include "app/canvas/plugin_host.h"
#include "app/model/field_tokenizer.h"
#include "platform/core/paths.h"
#include "platform/core/archive.h"
#include "plugins/framework/plugin_api.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

std::string SpaceDefinition() {
    std::string d =
        "Boost|bar|25|1|0|0|2|2|7|0|0|BLACK|RGB(90| 40| 40)|RGB(40| 90| 40)|RGB(40| 40| 90)|WHITE|"
        "RGB(200| 200| 200)|CYAN|MAGENTA|YELLOW|RED|GREEN|BLUE|Speed|rpm|25|1|0|0|4000|0|Temp|C|25|1|0|0|100|0|"
        "3|1|21|60|30";
    for (int f = 0; f < 7; ++f) d += "|Arial|8|0|0|0|0";
    d += "|Reset";
    for (char& c : d)
        if (c == '|') c = '\xFF';
    return d;
}

CanvasGraphicRecord Record(int32_t id, const std::string& plugin, const std::string& definition) {
    CanvasGraphicRecord r;
    r.typeId = id;
    r.def.m_caption = "Graphic " + std::to_string(id);
    r.def.m_pluginFile = plugin;
    r.def.m_minWidth = 100;
    r.def.m_minHeight = 80;
    r.def.m_definition = definition;
    r.left = 10 * id;
    r.right = 300;
    r.top = 20;
    r.bottom = 150;
    r.numbers = {static_cast<uint32_t>(id), 7};
    return r;
}

// The bytes the plug-in itself saves for a fresh graphic of this definition.
std::vector<uint8_t> SavedBy(const std::string& plugin, const std::string& definition) {
    const kw::SharedPlugin lib = AcquireGraphicPlugin(plugin);
    if (!lib) std::exit(1);
    const auto create = lib.GetExport<CreateGraphicFn>(kExportCreateGraphic);
    const auto save = lib.GetExport<SaveGraphicFn>(kExportSaveGraphic);
    const auto destroy = lib.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
    if (!create || !destroy) std::exit(1);
    if (!save) return {};   // a kind that keeps no bytes
    GraphicHandle handle = create(&definition);
    if (!handle) return {};
    kw::CArchive archive;
    save(handle, &archive);
    destroy(handle);
    return archive.TakeBuffer();
}

// A seed that the reader does not take whole and write back unchanged tests little.
void Write(const std::filesystem::path& path, const CanvasFile& file) {
    const std::vector<uint8_t> bytes = WriteCanvasFile(file);
    CanvasFile back;
    PluginFolderMeasure measure;
    if (ParseCanvasFile(bytes, measure, back) != CanvasReadResult::Ok || back.graphics.size() != file.graphics.size() ||
        WriteCanvasFile(back) != bytes) {
        std::fprintf(stderr, "%s does not read back\n", path.filename().c_str());
        std::exit(1);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::exit(1);
}

// The first graphic line of each library in the demonstration contract, as the
// contract reader marks and splits it; each record keeps the bytes its plug-in saves.
std::vector<CanvasGraphicRecord> EveryKind(const std::filesystem::path& contract) {
    std::ifstream in(contract, std::ios::binary);
    std::vector<CanvasGraphicRecord> records;
    std::set<std::string> seen;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inTable = line == "[GRAPHIC]";
            continue;
        }
        if (!inTable || line.empty() || line[0] == '/') continue;
        MarkSeparators(line, ',');
        const std::string plugin = GetField(line, 2);
        if (!seen.insert(plugin).second) continue;
        CanvasGraphicRecord r = Record(std::stoi(GetField(line, 0)), plugin, GetRemainingFields(line, 5));
        r.def.m_caption = GetField(line, 1);
        r.left = 10 * static_cast<int32_t>(records.size());
        r.pluginData = SavedBy(plugin, r.def.m_definition);
        records.push_back(r);
    }
    if (records.size() != 11) {
        std::fprintf(stderr, "%s names %zu libraries, not eleven\n", contract.c_str(), records.size());
        std::exit(1);
    }
    return records;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: canvas_file_seeds <plug-in folder> <corpus folder>\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    SetGraphicPluginFolder(argv[1]);
    // The demonstration's pictures are found in the staged tree, as the program finds them.
    kw::InitFolders(std::filesystem::path(argv[1]).parent_path() / "bin");
    const std::filesystem::path out = argv[2];

    CanvasFile empty;
    empty.contractVersion = 1;
    empty.contractIssue = 2;
    empty.name = "Empty";
    Write(out / "empty.can", empty);

    auto space = Record(5, "spacepoint.dll", SpaceDefinition());
    space.pluginData = SavedBy(space.def.m_pluginFile, space.def.m_definition);
    if (space.pluginData.empty()) return 1;

    CanvasFile mixed = empty;
    mixed.name = "Mixed";
    mixed.graphics = {Record(3, "readout.dll", "1"), space, Record(4, "readout.dll", "2")};
    Write(out / "readout_and_3d.can", mixed);

    auto missing = Record(6, "NoSuchGraphic.dll", "1\xFF" "2");
    missing.pluginData = {0x05, 'b', 'y', 't', 'e', 's', 0x2A, 0x00, 0x00, 0x00};
    missing.pluginDataToEnd = true;

    CanvasFile alone = empty;
    alone.name = "Missing";
    alone.graphics = {missing};
    Write(out / "missing_library.can", alone);

    CanvasFile after = empty;
    after.name = "After3d";
    after.graphics = {space, missing};
    Write(out / "3d_then_missing_library.can", after);

    CanvasFile every = empty;
    every.name = "Every kind";
    every.graphics = EveryKind(KW_DEMO_CONTRACT);
    Write(out / "every_kind.can", every);
    return 0;
}
