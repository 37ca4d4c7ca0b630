// Whole contract files of any bytes through the program's own [GRAPHIC] handler:
// every graphic line test-loads its plug-in from the staged plug-in folder and hands
// it the definition. The parse ends with a result or an error line, and every stored
// graphic names a plug-in that is there.
#include "app/model/contract_parser.h"
#include "app/model/graphic_table.h"
#include "app/model/load_services.h"
#include "app/model/parameter.h"
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

const std::filesystem::path kPluginFolder = KW_PLUGIN_DIR;

// Holds every staged plug-in open for the whole run: the fuzzer's coverage counters
// live in the libraries, which must not be unloaded between inputs.
std::vector<kw::SharedPlugin>& HeldPlugins() {
    static std::vector<kw::SharedPlugin> held;
    return held;
}

// A private folder for the run's alarm logs, each removed after its input, and the
// folder itself at exit (kept alive until then: never destroyed).
const std::string& ContractFolder() {
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kw_fuzz_contract_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return new std::string(pattern + "/");
    }();
    static const bool cleanUp = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*folder, ec);
    }) == 0;
    (void)cleanUp;
    return *folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);   // plug-ins measure fonts
    // Pictures an imageflag definition names are looked for in the staged tree, as
    // the program looks in its own, so the seeds' graphics are all taken.
    kw::InitFolders(kPluginFolder.parent_path() / "bin");
    for (const auto& entry : std::filesystem::directory_iterator(kPluginFolder)) {
        if (entry.path().extension() != ".so") continue;
        kw::SharedPlugin plugin = kw::AcquirePlugin(entry.path().filename().string(), kPluginFolder,
                                                    kw::MakePluginInterface(kParameterLayout));
        if (plugin) HeldPlugins().push_back(plugin);
    }
    if (HeldPlugins().empty()) std::abort();   // no staged plug-in: the target would test nothing
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ContractContent content;
    content.ResetForLoad();
    // The contract's folder, where the reader opens the alarm log: without one every
    // contract stops at its [CONTRACT] section and nothing after it is reached.
    content.m_contractFolder = ContractFolder();
    CHeadlessMenuTree tree;
    CAlarmStateMap alarms;
    ContractParseInputs in([](const std::string& line, CGraphicTable& table) {
        return ParseGraphicEntry(line, table, kPluginFolder);
    });
    in.tree = &tree;
    in.releaseText = "1.0";
    in.alarmStates = &alarms;
    in.key = CipherKey{{0x01234567u, 0x89ABCDEFu, 0x0F1E2D3Cu, 0x4B5A6978u}};
    const ContractError error = ParseContract(text, content, in);
    if (!content.m_alarmLogPath.empty()) std::filesystem::remove(content.m_alarmLogPath);
    if (error && (error.line < 0 || error.text <= 0)) __builtin_trap();
    if (!error)
        for (const auto& [id, def] : content.m_graphicTable)
            if (!kw::ResolvePluginPath(def.m_pluginFile, kPluginFolder)) __builtin_trap();
    return 0;
}
