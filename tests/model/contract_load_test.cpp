/*
 * Drives the contract loader end to end against a sample contract copied into a temporary
 * installation. A hook object records each program callback in order, so the tests can check the
 * load sequence, and scripted services stand in for the file dialog and the message box. The tests
 * cover a full load, a cancelled dialog, loads without hooks, and refused inputs: a FIFO, a
 * device, a folder, links at the alarm log's name, an unwritable folder and malformed contracts.
 * They also cover the key-permission effect on the bootstrap password, the printer-port fallback
 * and the parameter file offered at start-up.
 */
#include "app/model/contract_config.h"

#include "app/model/parameter_set.h"
#include "app/model/settings.h"
#include "contract_test_support.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/program_state.h"
#include "tests/support/test_doubles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace kwtest;

namespace {

// Appends a label to calls for each hook in call order. The tree, the print-port result and the
// parameter-file choice are fields that tests set before a load.
class RecordingHooks : public ContractLoadHooks {
public:
    void ClearPollList() override { calls.push_back("clear poll list"); }
    void ClearCanvas() override { calls.push_back("clear canvas"); }
    void InvalidateCanvasBarInfo() override { calls.push_back("canvas bar info"); }
    void RefreshCanvasList() override { calls.push_back("canvas list"); }
    void OpenFirstCanvas() override { calls.push_back("first canvas"); }
    void ShowWaitDialog() override { calls.push_back("wait shown"); }
    void DestroyWaitDialog() override { calls.push_back("wait destroyed"); }
    ContractTreeWindow* MenuTree() override { return &tree; }
    // Reports edit mode as the program's current mode.
    int CurrentMode() override { return LIST_EDIT; }
    // The load continues or switches alarm printing off according to printPortOpens.
    bool OpenAlarmPrintPort() override {
        calls.push_back("print port");
        return printPortOpens;
    }
    // Keeps the offered names for checking and answers with choice; left empty, the answer is
    // nullopt.
    std::optional<ParameterFileChoice> ChooseParameterFile(const std::filesystem::path& folder,
                                                           const std::vector<std::string>& names) override {
        calls.push_back("choose parameter file");
        offered = names;
        return choice;
    }

    std::vector<std::string> calls;
    RecordingTree tree;
    bool printPortOpens = true;
    std::optional<ParameterFileChoice> choice;
    std::vector<std::string> offered;
};

// The sample contract without its graphic table and "Graphic" lines.
std::string WithoutGraphics(const std::string& text) {
    // Splits on '\n' and re-adds one to every kept line, so a final line without a newline gains
    // one.
    std::string out;
    bool inGraphic = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // A section header sets or clears inGraphic and is always kept, even "[GRAPHIC]" itself,
        // while body lines of that section and any line starting "Graphic," are dropped.
        if (!line.empty() && line[0] == '[') inGraphic = line.rfind("[GRAPHIC]", 0) == 0;
        else if (inGraphic || line.rfind("Graphic,", 0) == 0) continue;
        out += line + "\n";
    }
    return out;
}

class ContractLoadTest : public ::testing::Test {
protected:
    // The members are built in declaration order, so the temporary root exists before the folders
    // are pointed at its bin folder.
    ContractLoadTest() : folders(root / "bin") {
        LoadRealTextTable();
        Settings() = CSettings();
        fs::create_directories(root / "contracts");
        // The load test that widens this copy's mode expects it otherwise to be accepted.
        PrivateKeyCopy(kSourceDir / "resources" / "KWKestrel.key", root / "bin" / "KWKestrel.key");
        sample = root / "contracts" / "KESTREL-DEMO.CCF";
        // The sample's graphic table names the staged plug-ins; a build without
        // them (no GUI) loads the sample without its graphics.
        const fs::path plugins = fs::path(KW_STAGE_DIR) / "plugins";
        if (fs::exists(plugins / "readout.so")) {
            fs::copy_file(kSourceDir / "resources" / "contracts" / "KESTREL-DEMO.CCF", sample);
            // The plug-in and media folders are linked beside bin under the temporary root, so the
            // sample's graphic table finds them there.
            fs::create_directory_symlink(plugins, root / "plugins");
            fs::create_directory_symlink(fs::path(KW_STAGE_DIR) / "media", root / "media");
        } else {
            WriteFile(sample, WithoutGraphics(ReadFile(kSourceDir / "resources" / "contracts" / "KESTREL-DEMO.CCF")));
        }
        // hooks is declared before config, so it is destroyed after the config that points to it.
        config.SetHooks(&hooks);
    }
    // Resets the settings so no test's values leak into the next test.
    ~ContractLoadTest() override { Settings() = CSettings(); }

    // The line of the sample that names the contract's version and issue.
    int ContractLineNumber() const {
        // Lines are counted from 1; the alarm-log error messages expect this number.
        std::istringstream in(ReadFile(sample));
        int n = 1;
        for (std::string line; std::getline(in, line); ++n)
            if (line.rfind("412,3,", 0) == 0) return n;
        ADD_FAILURE() << "the sample names no version 412, issue 3";
        return 0;
    }

    // First, so it is put back last: the loads fill the text table, the settings and the alarm states.
    RestoreProgramState restoreState;
    TempDir root;
    ScopedFolders folders;
    kw::ScopedServices services;
    RecordingHooks hooks;
    CContractConfig config;
    fs::path sample;
};

TEST_F(ContractLoadTest, SampleContractLoadsThroughTheWholeSequence) {
    services.fileDialog.Script(sample);
    // On failure the first message box text is printed, which names the loader's complaint.
    ASSERT_TRUE(config.Load()) << (services.messageBox.shown.empty() ? std::string()
                                                                      : services.messageBox.shown[0].text);
    EXPECT_TRUE(services.messageBox.shown.empty());

    ASSERT_EQ(services.fileDialog.requests.size(), 1u);
    EXPECT_EQ(services.fileDialog.requests[0].folder, kw::Folders().contracts);
    EXPECT_EQ(services.fileDialog.requests[0].title, Text(109));
    EXPECT_EQ(services.fileDialog.requests[0].defaultExtension, "CCF");

    // The wait dialog goes up after the poll list and canvas are cleared and is destroyed last,
    // after the parameter-file choice and the first canvas.
    const std::vector<std::string> expected = {
        "clear poll list", "clear canvas", "wait shown", "canvas bar info", "canvas list",
        "choose parameter file", "first canvas", "wait destroyed"};
    EXPECT_EQ(hooks.calls, expected);
    // The menu tree is switched to mode 1 and emptied first and back to mode 0 at the end.
    EXPECT_EQ(hooks.tree.calls.front(), "mode 1");
    EXPECT_EQ(hooks.tree.calls[1], "delete all");
    EXPECT_EQ(hooks.tree.calls.back(), "mode 0");

    EXPECT_EQ(config.m_contractFolder, (root / "contracts").string() + "/");
    EXPECT_EQ(config.m_dateFormat, 1);
    EXPECT_EQ(config.m_contractName, "KESTREL-DEMO-01");
    EXPECT_EQ(config.m_parameters[LIST_EDIT].GetSize(), 20);
    EXPECT_EQ(config.m_parameters[LIST_DISPLAY].GetSize(), 7);
    EXPECT_EQ(config.m_parameters[LIST_ALARM].GetSize(), 3);
    EXPECT_EQ(g_alarmStateMap.GetCount(), 3);
    EXPECT_TRUE(fs::exists(root / "contracts" / "A0412003.log"));
    EXPECT_EQ(Settings().m_bootstrapPassword, "KESTREL BOOT");
    EXPECT_EQ(Settings().m_bootstrapPasswordError, "");
    EXPECT_EQ(config.m_soundLoop[6], 1);
    // No settings file yet: the defaults.
    EXPECT_EQ(Settings().m_baud, 19200u);
    EXPECT_EQ(Settings().m_pageLength, 66);
    // The alarm-state texts format the alarm records.
    CParameter overspeed = config.m_parameters[LIST_ALARM][1];
    // Raw value 2 on the local copy is formatted through the contract's alarm-state texts.
    overspeed.m_rawUnsigned[VE_CURRENT] = 2;
    EXPECT_EQ(overspeed.FormatValue(VE_CURRENT), "Shutdown");
}

// A key file others may read deciphers nothing: no password can match, and the
// settings and the log say why.
TEST_F(ContractLoadTest, KeyOpenToOthersLeavesNoBootstrapPassword) {
    // The copy becomes 0644, the mode the log line must name.
    fs::permissions(root / "bin" / "KWKestrel.key", fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    ScopedDebugLog log;
    ASSERT_TRUE(log.active());
    services.fileDialog.Script(sample);
    // The load still succeeds; only the bootstrap password is left empty and the reason is
    // recorded.
    ASSERT_TRUE(config.Load());
    EXPECT_EQ(Settings().m_bootstrapPassword, "");
    EXPECT_NE(Settings().m_bootstrapPasswordError.find("Installation key refused"), std::string::npos);
    bool named = false;
    for (const std::string& line : log.Lines())
        named = named || (line.find("Installation key refused") != std::string::npos &&
                          line.find("0644") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST_F(ContractLoadTest, CancelledDialogEndsQuietly) {
    // No file is scripted, so the dialog returns nothing and the load ends before any hook or
    // message.
    EXPECT_FALSE(config.Load());
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_TRUE(services.messageBox.shown.empty());
}

TEST_F(ContractLoadTest, LoadWithoutTheProgramsHooksIsRefused) {
    // Without hooks both entry points refuse before the dialog opens or any parameter is read, and
    // they show no message.
    config.SetHooks(nullptr);
    services.fileDialog.Script(sample);
    EXPECT_FALSE(config.Load());
    EXPECT_TRUE(services.fileDialog.requests.empty());
    EXPECT_FALSE(config.LoadFile(sample));
    EXPECT_EQ(config.m_parameters[LIST_EDIT].GetSize(), 0);
    EXPECT_TRUE(services.messageBox.shown.empty());
}

TEST_F(ContractLoadTest, UnreadableFileIsReported) {
    // A missing file gets the same text 102 as a non-regular one.
    EXPECT_FALSE(config.LoadFile(root / "contracts" / "NONE.CCF"));
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(102));
}

// A FIFO, a device or a folder chosen as the contract is refused at once (text 102)
// instead of freezing the program until something writes to it.
TEST_F(ContractLoadTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    const fs::path fifo = root / "contracts" / "PIPE.CCF";
    // The FIFO has no writer, so opening it for reading would block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& chosen : {fifo, fs::path("/dev/zero"), root / "contracts"}) {
        SCOPED_TRACE(chosen.string());
        // Cleared on each pass so that each refusal shows exactly one message.
        services.messageBox.shown.clear();
        services.fileDialog.Script(chosen);
        EXPECT_FALSE(config.Load());
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text, Text(102));
    }
}

// The alarm log is written only as a regular file of the contracts folder: a FIFO
// of its name (nobody reading), a folder, or a link (to a file elsewhere or
// dangling) ends the load at once with the alarm log's own message, which says
// that what stands at the name is not a regular file, and nothing outside the
// folder is touched.
TEST_F(ContractLoadTest, AlarmLogThatIsNoRegularFileEndsTheLoadAtOnce) {
    // The alarm log name carries the version 412 and issue 3 that ContractLineNumber finds.
    const fs::path log = root / "contracts" / "A0412003.log";
    const fs::path outside = root / "outside.log";
    WriteFile(outside, "theirs\n");
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"folder", [&] { fs::create_directory(log); }},
        {"link to a file elsewhere", [&] { fs::create_symlink(outside, log); }},
        {"dangling link", [&] { fs::create_symlink(root / "nowhere.log", log); }},
    };
    // The message names the contract line, then text 346, then text 447 with the log's full path.
    const std::string expected = Text(341) + " " + std::to_string(ContractLineNumber()) + "\n" + Text(346) +
                                 "\n" + Text(447) + " " + log.string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's FIFO, empty folder or link; removing a link leaves its
        // target alone.
        fs::remove(log);
        c.make();
        services.messageBox.shown.clear();
        hooks.calls.clear();
        // A watchdog on the log path reports, through Fired, whether the load waited on a FIFO at
        // that path.
        FifoWatchdog watchdog(log);
        EXPECT_FALSE(config.LoadFile(sample));
        EXPECT_FALSE(watchdog.Fired()) << "the load waited for a reader of the alarm log";
        ASSERT_EQ(services.messageBox.shown.size(), 1u);
        EXPECT_EQ(services.messageBox.shown[0].text, expected);
        EXPECT_EQ(hooks.calls.back(), "wait destroyed");
    }
    // The linked file is unchanged and the dangling target was not created, so no link was
    // followed.
    EXPECT_EQ(ReadFile(outside), "theirs\n");
    EXPECT_FALSE(fs::exists(root / "nowhere.log"));
}

// Any other failure to open the alarm log, here a contracts folder the program may
// read but not write in, is named by the system's reason.
TEST_F(ContractLoadTest, AlarmLogThatCannotBeCreatedNamesTheSystemsReason) {
    const fs::path log = root / "contracts" / "A0412003.log";
    // Others get search rights on the root so that the unprivileged access below can reach the
    // contracts folder.
    fs::permissions(root.path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    // The contracts folder becomes read and search only for everyone, so the log cannot be created
    // in it.
    fs::permissions(root / "contracts", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    bool loaded = true;
    {
        // The access is unprivileged only inside this scope, so the load meets the folder's
        // permissions.
        UnprivilegedFileAccess unprivileged;
        loaded = config.LoadFile(sample);
    }
    // Write permission is restored before any assertion can end the test, so the temporary folder
    // can still be removed.
    fs::permissions(root / "contracts", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(fs::exists(log));
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    // Here the path is followed by the system's error text instead of text 447.
    EXPECT_EQ(services.messageBox.shown[0].text, Text(341) + " " + std::to_string(ContractLineNumber()) + "\n" +
                                                     Text(346) + "\n" + log.string() + ": Permission denied");
}

TEST_F(ContractLoadTest, ErrorsShowTheLineAndDestroyTheWaitDialog) {
    WriteFile(root / "contracts" / "BAD.CCF", "[SCOPE]\n1\n[EDIT]\n1,NUMERIC,,1,0,,1,0,2\n");
    EXPECT_FALSE(config.LoadFile(root / "contracts" / "BAD.CCF"));
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(341) + " 4\n" + Text(356));
    EXPECT_EQ(hooks.calls.back(), "wait destroyed");

    services.messageBox.shown.clear();
    WriteFile(root / "contracts" / "BAD.CCF", "[SCOPE]\n1\n[Edit]\n");
    EXPECT_FALSE(config.LoadFile(root / "contracts" / "BAD.CCF"));
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(103) + " 3");
}

TEST_F(ContractLoadTest, PrinterPortThatFailsSwitchesAlarmPrintingOff) {
    CSettings saved;
    saved.SetDefaults();
    saved.m_alarmPrint = 1;
    // A saved settings file turns alarm printing on, so the load tries the printer port.
    ASSERT_TRUE(saved.Save(CSettings::FilePath()));
    hooks.printPortOpens = false;

    ASSERT_TRUE(config.LoadFile(sample));
    // A port that fails to open switches alarm printing off in memory and in the settings file,
    // and the load still succeeds.
    EXPECT_EQ(Settings().m_alarmPrint, 0);
    ASSERT_EQ(services.messageBox.shown.size(), 1u);
    EXPECT_EQ(services.messageBox.shown[0].text, Text(258));
    CSettings reread;
    reread.Load(CSettings::FilePath());
    EXPECT_EQ(reread.m_alarmPrint, 0);
}

TEST_F(ContractLoadTest, ParameterFileChoiceAtStartUp) {
    ASSERT_TRUE(config.LoadFile(sample));
    // The first load, with no choice set, fills the edit list. A parameter image of version 412,
    // issue 3 is then built from it.
    const std::vector<uint8_t> image = BuildParameterSet(412, 3, config.m_parameters[LIST_EDIT]);
    WriteFile(root / "contracts" / "Tuned.PAR", std::string(image.begin(), image.end()));
    // A non-parameter file in the folder must not be offered.
    WriteFile(root / "contracts" / "notes.txt", "x");

    // The "no file" entry.
    hooks.choice = ParameterFileChoice{-1};
    ASSERT_TRUE(config.LoadFile(sample));
    // Only .PAR files are offered, by name without extension.
    EXPECT_EQ(hooks.offered, std::vector<std::string>{"Tuned"});
    // Choice -1 leaves text 238 in place of a path.
    EXPECT_EQ(config.m_parameterFilePath, Text(238));

    // A file: opened without asking and without refilling the grid.
    hooks.choice = ParameterFileChoice{0};
    // Cleared so that only this load's tree calls are counted.
    hooks.tree.calls.clear();
    ASSERT_TRUE(config.LoadFile(sample));
    EXPECT_EQ(config.m_parameterFilePath, (root / "contracts" / "Tuned.PAR").string());
    // Index 0 picks Tuned.PAR from the offered list; its first edit parameter must come out marked
    // changed.
    EXPECT_EQ(config.m_parameters[LIST_EDIT][0].m_changeMark[VE_CURRENT], MARK_CHANGED);
    EXPECT_EQ(std::count(hooks.tree.calls.begin(), hooks.tree.calls.end(), "refresh"), 0);
}

} // namespace
