// The bootstrap dialog against the simulated boot loader: the message boxes it
// shows for each way a load ends, from the outcomes of the step machine.
#include "app/link/boot_loader.h"
#include "app/link/comms.h"
#include "app/link/ui/boot_dialogs.h"
#include "app/model/contract_config.h"
#include "app/model/field_tokenizer.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "tests/support/platform_state.h"
#include "tests/support/test_doubles.h"
#include "platform/gui/modal.h"
#include "platform/gui/qt_message_pump.h"
#include "tests/platform/gui_app.h"
#include "tests/sim/simulator.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
constexpr int kPort = 7;

// Looks up a text from the table loaded in SetUpTestSuite, so expected messages match whatever the
// resource file holds.
std::string T(int n) { return TextTable().GetText(n); }

class BootDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kw_test::App();
        // Every expected message comes from this table, so the whole suite stops if the table
        // cannot be loaded.
        ASSERT_TRUE(TextTable().LoadFrom(fs::path(KW_SOURCE_DIR) / "resources/KWTEXT.TXT"));
    }

    // Only setReplyWindow does real work. The other hooks either do nothing or fail the test,
    // because a bootstrap load must not run the disconnect clean-up, repaint the identity or start
    // a connect.
    BootDialogTest()
        : context(comms, config, settings, nullptr,
                  LinkUiHooks{
                      .setReplyWindow = [this](kw::HWND h) { comms.SetReplyWindow(h); },
                      // No main frame here: a link failure only ends the load.
                      .commsFailed = [](kw::WPARAM, kw::LPARAM) {},
                      .onDisconnected = [] { ADD_FAILURE() << "disconnect clean-up run"; },
                      .invalidateInfo = [] { ADD_FAILURE() << "identity repainted"; },
                      .showConnected = [](bool) {},
                      .connectCommand = [] { ADD_FAILURE() << "Connect command run"; },
                  })
    {
        kw::InstallQtMessagePump();
        settings.m_port = kPort;
        settings.m_baud = 19200;
        // The shipped BOOTINFO names its stages "../contracts/...".
        context.workFolder = fs::path(KW_SOURCE_DIR) / "resources/contracts";
    }

    ~BootDialogTest() override
    {
        // The responder is cleared first so that no scripted answer reaches a dialog opened during
        // teardown; the pump is removed last, after the port is closed.
        kw::SetDialogResponder({});
        comms.Close();
        kw::UninstallQtMessagePump();
    }

    // Runs the dialog for the shipped KS-2 type on the given port; the operator
    // clicks Cancel at once when asked to (and after 20 s in any case).
    std::vector<std::string> RunDialog(const std::string& portPath, bool clickCancel)
    {
        ::setenv(("KW_COM" + std::to_string(kPort)).c_str(), portPath.c_str(), 1);
        std::ifstream info(fs::path(KW_SOURCE_DIR) / "resources/BOOTINFO.TXT");
        std::string line;
        std::getline(info, line);
        // The first line of BOOTINFO describes the type under test; MarkSeparators prepares it
        // with ',' as the separator before the dialog gets it.
        MarkSeparators(line, ',');
        services.messageBox.shown.clear();
        CBootstrapDlg dlg(context, 0xC5, line, fs::path(KW_SOURCE_DIR) / "resources/contracts/KS0412.H86");
        // When the bootstrap dialog opens, the responder schedules a click on its Cancel button
        // (ctl_2). It returns nullopt so the dialog keeps running modally until that click.
        kw::SetDialogResponder([clickCancel](int id, QDialog* d) -> std::optional<int> {
            if (id == kBootstrapDialogId) {
                auto* cancel = d->findChild<QPushButton*>("ctl_2");
                const auto click = [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); };
                QTimer::singleShot(clickCancel ? 0 : 20000, cancel, click);
            }
            return std::nullopt;
        });
        // Every case here ends in Cancel, whether the load finished or the port failed.
        EXPECT_EQ(dlg.DoModal(), kw::IDCANCEL);
        EXPECT_FALSE(dlg.isVisible());
        std::vector<std::string> texts;
        for (const auto& box : services.messageBox.shown) texts.push_back(box.text);
        return texts;
    }

    // The tests point the port at their simulator; it is put back afterwards.
    kwtest::RestoreEnv portEnv{"KW_COM" + std::to_string(kPort)};
    kw::ScopedServices services;
    CComms comms;
    CContractConfig config;
    CSettings settings;
    LinkUiContext context;
};

TEST_F(BootDialogTest, EachEndingShowsItsMessage)
{
    struct Case {
        const char* name;
        std::function<void(kwsim::Simulator&)> arrange;
        std::vector<std::string> shown;
    };
    // The good load shows the done text, a blank line, then the version text followed by the
    // simulator's boot version 0413.
    const Case cases[] = {
        {"good load", [](kwsim::Simulator&) {}, {T(kTextBootDone) + "\n\n" + T(kTextBootVersion) + " 0413"}},
        {"NUL-padded error word in the block",
         [](kwsim::Simulator& sim) {
             sim.SetBootPadding(0x00);
             sim.SetBootFault(kwsim::Fault(kwsim::FaultKind::BootError, 0, "B+"));
         },
         {T(kTextBootError)}},
        {"wrong sync answer",
         [](kwsim::Simulator& sim) { sim.SetBootFault(kwsim::Fault(kwsim::FaultKind::WrongSync, 0x12)); },
         {T(kTextBootWrongSync)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh simulator, so one case's faults do not reach the next.
        kwsim::SimState state = kwsim::SimState::Defaults();
        state.bootVersion = "0413";
        kwsim::Simulator sim(state);
        ASSERT_TRUE(sim.OpenPty());
        c.arrange(sim);
        ASSERT_TRUE(sim.Start());
        EXPECT_EQ(RunDialog(sim.SlavePath(), false), c.shown);
        // After a load the port stays open but not connected, and it is closed before the next
        // case opens it again.
        EXPECT_EQ(comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN));
        comms.Close();
        sim.Stop();
    }
}

TEST_F(BootDialogTest, PortThatCannotBeOpenedIsShownAtTheStartAndAtCancel)
{
    // A path under the temp folder, made unique by the process id and never created, so opening it
    // fails.
    const fs::path missing = fs::temp_directory_path() / ("kw_no_port_" + std::to_string(::getpid()));
    EXPECT_EQ(RunDialog(missing.string(), true), (std::vector<std::string>{T(kTextPortNotOpened), T(kTextPortNotOpened)}));
    // The port never opened, so no flag is set.
    EXPECT_EQ(comms.GetFlags(), 0u);
}

} // namespace
