// A QApplication, the text table, a plug-in folder holding the probe plug-ins and
// the readout plug-in, a contract with records and graphic types, an unopened
// link and a canvas on the offscreen screen.
#pragma once

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_context.h"
#include "app/canvas/plugin_host.h"
#include "app/link/comms.h"
#include "app/model/contract_parser.h"
#include "app/model/text_table.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/paths.h"
#include "tests/support/test_doubles.h"
#include "tests/support/ui_state.h"

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace canvas_test {

namespace fs = std::filesystem;

inline QApplication& App() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "canvas_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    ForceCLocale();
    return *app;
}

inline void ProcessEvents() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), QApplication::processEvents();
}

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Probe definitions: kept string length, records asked for, details flags, colour.
inline std::string ProbeDef(int dataLength, int count = 1, int details = 0, const char* colour = "C0C0C0") {
    return std::to_string(dataLength) + "\xFF" + std::to_string(count) + "\xFF" + std::to_string(details) + "\xFF" +
           colour;
}

class CanvasFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        EXPECT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources" / "KWTEXT.TXT"));
        char pattern[] = "/tmp/kw_canvas_XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "plugins");
        fs::create_directories(root / "contract");
        for (const char* probe : {"ProbeData.so", "ProbePlain.so", "ProbeBare.so"})
            fs::create_symlink(fs::path(KW_CANVAS_PLUGIN_DIR) / probe, root / "plugins" / probe);
        const fs::path readout = fs::path(KW_STAGE_DIR) / "plugins" / "readout.so";
        if (fs::exists(readout)) fs::create_symlink(readout, root / "plugins" / "readout.so");
        SetGraphicPluginFolder(root / "plugins");

        contract.m_contractVersion = 3;
        contract.m_contractIssue = 1;
        contract.m_maxParas = 10;
        contract.m_contractFolder = (root / "contract").string() + "/";
        services.screen.width = 800;
        services.screen.height = 600;
        SetUiMode(UiMode::Display);

        savedMenus = GraphicPopupMenus();
        canvas = new CCanvas(context);
        canvas->resize(600, 400);
        canvas->show();
        for (const char* lib : {"ProbeData.dll", "ProbePlain.dll", "ProbeBare.dll"}) ClearEvents(lib);
    }

    void TearDown() override {
        delete canvas;
        ProcessEvents();
        GraphicPopupMenus() = savedMenus;
        SetGraphicPluginFolder({});
        SetUiMode(UiMode::Display);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A record of a mode's list that offers the graphic types.
    CParameter& AddRecord(int mode, uint32_t number, std::vector<int32_t> types, double value = 0) {
        CParameter r;
        r.m_number = number;
        r.m_name = "P" + std::to_string(number);
        r.m_graphicTypes = std::make_shared<CGraphicTypeArray>(std::move(types));
        r.m_value[0] = value;
        return contract.m_parameters[mode].Add(r);
    }

    void AddType(int32_t id, const std::string& plugin, const std::string& definition, int minWidth = 50,
                 int minHeight = 50) {
        CGraphicDef d;
        d.m_caption = "Type " + std::to_string(id);
        d.m_pluginFile = plugin;
        d.m_minWidth = minWidth;
        d.m_minHeight = minHeight;
        d.m_definition = definition;
        contract.m_graphicTable.SetAt(id, d);
    }

    static std::string Events(const char* lib) {
        const auto plugin = AcquireGraphicPlugin(lib);
        const auto fn = plugin.GetExport<const char* (*)()>("ProbeEvents");
        return fn ? fn() : std::string();
    }
    static void ClearEvents(const char* lib) {
        const auto plugin = AcquireGraphicPlugin(lib);
        if (const auto fn = plugin.GetExport<void (*)()>("ProbeClearEvents")) fn();
    }

    QPoint Global(int x, int y) const { return canvas->mapToGlobal(QPoint(x, y)); }

    // Texts of the message boxes shown so far.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (const auto& s : services.messageBox.shown) out.push_back(s.text);
        return out;
    }
    static std::string T(int n) { return TextTable().GetText(n); }

    // First, so it is put back last, after the canvas and the contract are gone.
    kwtest::RestoreUiState restoreState;
    fs::path root;
    ContractContent contract;
    CComms comms;
    // The frame's side of the link: the reply windows set, the failures reported.
    std::vector<kw::HWND> replyWindows;
    std::vector<std::pair<kw::WPARAM, kw::LPARAM>> commsFailures;
    // The frame's side of the canvas bar: whether the grid shows an expanded table,
    // the File/New item as the bar last set it, and the controller's identity; the
    // grid's Graphic commands a parameter dropped on the canvas ran.
    bool gridExpanded = false;
    bool fileNewEnabled = true;
    std::pair<std::string, std::string> identity;
    int graphicCommands = 0;
    CanvasContext context{contract,
                          comms,
                          [this](kw::HWND h) { replyWindows.push_back(h); },
                          [this](kw::WPARAM w, kw::LPARAM l) { commsFailures.emplace_back(w, l); },
                          [this] { return gridExpanded; },
                          [this](bool on) { fileNewEnabled = on; },
                          [this] { return identity; },
                          [this] { ++graphicCommands; }};
    kw::ScopedServices services;
    CCanvas* canvas = nullptr;
    PopupMenuTracker savedMenus;  // tests may script the popups; the real ones come back
};

} // namespace canvas_test
