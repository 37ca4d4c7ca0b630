// A QApplication for the whole binary and a temporary installed tree the program
// can start in: bin/ with the text table and settings, contracts/ with the sample.
#pragma once

#include "app/model/edit_info.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/link/link_messages.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/parameter_grid.h"
#include "app/ui_base/ui_mode.h"
#include "app/ui/par_file_list_dialog.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "tests/support/test_doubles.h"
#include "tests/support/ui_state.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ui_test {

// Runs the GUI's events until `done` holds or `timeout` has passed; says whether it holds.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline QApplication& App() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    ForceCLocale();
    return *app;
}

// The popup menu open now, or null.
inline QMenu* OpenPopup() {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) return menu;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

// While it lives, every popup menu that opens is counted and closed as the
// operator's Escape would, choosing nothing.
class PopupCloser {
public:
    PopupCloser() {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (QMenu* menu = OpenPopup()) {
                ++opened;
                menu->close();
            }
        });
        m_poll.start();
    }
    int opened = 0;

private:
    QTimer m_poll;
};

namespace fs = std::filesystem;

// A fresh tree per test, removed afterwards; the text table whole, or its first
// `textLines` lines.
class InstalledTree {
public:
    explicit InstalledTree(int textLines = std::numeric_limits<int>::max()) {
        char pattern[] = "/tmp/kw_ui_XXXXXX";
        root = mkdtemp(pattern);
        for (const char* d : {"bin", "contracts", "logs", "docs", "media", "run"})
            fs::create_directories(root / d);
        // The sample contract's graphic table test-loads the staged plug-ins.
        fs::create_directory_symlink(fs::path(KW_STAGE_DIR) / "plugins", root / "plugins");
        const fs::path res = fs::path(KW_SOURCE_DIR) / "resources";
        std::ifstream in(res / "KWTEXT.TXT");
        std::ofstream out(bin() / "KWTEXT.TXT");
        std::string line;
        for (int i = 0; i < textLines && std::getline(in, line); ++i) out << line << "\n";
        out.close();
        fs::copy_file(res / "KWKestrel.set", bin() / "KWKestrel.set");
        fs::copy_file(res / "KWKestrel.key", bin() / "KWKestrel.key");
        fs::permissions(bin() / "KWKestrel.key", fs::perms::owner_read | fs::perms::owner_write);
        fs::copy_file(res / "contracts" / "KESTREL-DEMO.CCF", contract());
        // The sample's image flag reads its pictures from the media folder.
        for (const auto& entry : fs::directory_iterator(res / "media"))
            if (entry.path().extension() == ".bmp") fs::copy_file(entry.path(), root / "media" / entry.path().filename());
        std::ifstream ccf(contract());
        while (std::getline(ccf, line)) ++contractLines;
    }
    ~InstalledTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path bin() const { return root / "bin"; }
    fs::path contract() const { return root / "contracts" / "KESTREL-DEMO.CCF"; }
    StartOptions Options() const { return {bin(), root / "profile.ini", root / "run"}; }

    fs::path root;
    int contractLines = 0;
};

// Keeps the serial port named by the settings (COM1) pointed at a path for a scope.
class ScopedCom1 : public kwtest::ScopedEnv {
public:
    explicit ScopedCom1(const std::string& path) : ScopedEnv("KW_COM1", path) {}
};

// Installs a dialog responder for a scope and puts the previous one back.
class ScopedResponder {
public:
    explicit ScopedResponder(kw::DialogResponder responder)
        : previous_(kw::SetDialogResponder(std::move(responder))) {}
    ~ScopedResponder() { kw::SetDialogResponder(std::move(previous_)); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    kw::DialogResponder previous_;
};

// Answers the load's parameter-file list with its last entry (no file); any other
// dialog during a load is a failure, answered with Cancel.
inline std::optional<int> AnswerNoParameterFile(int id, QDialog* dlg) {
    if (id != kParFileListDialogId) {
        ADD_FAILURE() << "unexpected dialog " << id << " during the contract load";
        return kw::IDCANCEL;
    }
    auto* list = dlg->findChild<QListWidget*>("ctl_1007");
    list->setCurrentRow(list->count() - 1);
    dlg->accept();
    return kw::IDOK;
}

// A main frame over a fresh installed tree with the sample contract loaded and
// the menus relabelled; torn down with the link closed and the program-wide
// state the tests touch put back.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        kw::InstallQtMessagePump();
        kw::InitFolders(tree.bin());
        ASSERT_TRUE(TextTable().LoadFrom(tree.bin() / "KWTEXT.TXT"));
        frame = app.CreateMainFrame();
        {
            ScopedResponder answer(AnswerNoParameterFile);
            ASSERT_TRUE(app.m_config.LoadFile(tree.contract()));
        }
        frame->Commands().Relabel(TextTable());
    }
    void TearDown() override {
        app.DestroyAlarmBanner();
        app.m_comms.Close();
        app.DestroyMainFrame();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settings().m_currentLevel = 0;
        g_editInfoMap.RemoveAll();
        g_alarmStateMap.RemoveAll();
        kw::UninstallQtMessagePump();
    }

    // First, so it is put back last: after the program is gone, whatever the test changed.
    kwtest::RestoreUiState restoreState;
    // The ports tests point at their simulators and pseudo-terminals.
    kwtest::RestoreEnv com1{"KW_COM1"}, com2{"KW_COM2"}, lpt1{"KW_LPT1"}, lpt2{"KW_LPT2"};
    InstalledTree tree;
    kw::ScopedServices services;
    CKWkestrelApp app;
    CMainFrame* frame = nullptr;
};

// The main frame on a 1024 x 768 work area, in Display mode at access level 0,
// with the mode switch, the branches of the menu tree and the grid at hand.
class DisplayFrameFixture : public FrameFixture {
protected:
    void SetUp() override {
        services.screen.workArea = {0, 0, 1024, 768};
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        Settings().m_currentLevel = 0;
        SetMode(UI_DISPLAY);
    }
    void TearDown() override {
        app.m_comms.ClearFlags(LINK_ONLINE | LINK_CONNECTED | LINK_POLL_ENABLE);
        FrameFixture::TearDown();
    }
    // As the mode buttons switch it.
    void SetMode(int mode) {
        frame->SetMode(mode);
    }
    // The branch at top-level index `top` of `mode`'s tree (and its child `child`).
    HTREEITEM Branch(int mode, int top, int child = -1) {
        CMenuTree* t = frame->Tree();
        HTREEITEM item = t->GetRootItem(mode);
        for (int i = 0; i < top; ++i) item = t->GetNextSiblingItem(item);
        if (child >= 0) {
            item = t->GetChildItem(item);
            for (int i = 0; i < child; ++i) item = t->GetNextSiblingItem(item);
        }
        return item;
    }
    CParameterGrid& Grid() { return frame->GridFrame()->Grid(); }
    // Adds a copy of the Display record with the number after the others, so the
    // number stands twice in its branch; the Display list is returned.
    CParameterList& AddDisplayCopy(std::uint32_t number) {
        CParameterList& display = app.m_config.m_parameters[LIST_DISPLAY];
        CParameter copy;
        for (CParameter& p : display)
            if (p.m_number == number) copy = p;
        display.Add(copy);
        return display;
    }
};

// Runs the Qt event loop until nothing is left to do.
inline void Pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The alarm-block reply as the transfer thread posts it: status, two bytes,
// ten 17-byte entries (number high byte first, state, date and time digits), check value.
inline std::vector<std::uint8_t> AlarmBlock(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& entries) {
    std::vector<std::uint8_t> reply(175, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* e = reply.data() + 3 + i * 17;
        e[0] = static_cast<std::uint8_t>(entries[i].first >> 8);
        e[1] = static_cast<std::uint8_t>(entries[i].first);
        e[2] = entries[i].second;
        const std::uint8_t digits[12] = {2, 5, 0, 3, 2, 4, 1, 4, 0, 5, 0, 9};
        std::copy(digits, digits + 12, e + 3);
    }
    return reply;
}

} // namespace ui_test
