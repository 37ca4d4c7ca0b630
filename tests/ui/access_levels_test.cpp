// The Password menu: access levels, changing the controller's passwords and the
// pass-tasks table, from the menu commands through the dialogs to the simulator.
#include "tests/ui/edit_fixture.h"

#include "app/model/cipher.h"
#include "app/model/install_key.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/pass_tasks_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <sys/stat.h>

using namespace ui_test;

namespace {

class PasswordTest : public EditFixture {
protected:
    void Command(unsigned id) {
        frame->RouteCommand(id);
        Pump();
    }
    // Access Levels: tick or untick the bootstrap box and click a level radio.
    static Answer ChooseLevel(int radio, bool bootstrap, bool* radiosEnabled = nullptr) {
        return Press("ctl_1", [=](QDialog* dlg) {
            auto* box = dlg->findChild<QCheckBox*>("ctl_1032");
            if (box->isChecked() != bootstrap) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            auto* r = dlg->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(radio));
            if (radiosEnabled) *radiosEnabled = r->isEnabled();
            SavePicture(dlg, "access_levels");
            QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(5, r->height() / 2));
        });
    }
    std::string PromptOf(QDialog* dlg, const char* id) {
        return kw::FromQString(dlg->findChild<QLabel*>(id)->text());
    }
};

TEST_F(PasswordTest, AccessLevelsAskForThePasswordOfTheChosenLevel) {
    FakeOnline(true);
    Settings().g_levelPasswords[2] = "KESTREL 3";
    Settings().m_bootstrapPassword = "Boot";
    // Lower case is accepted: the comparison is made in upper case.
    Answer_(ChooseLevel(1029, false));
    Answer_(Type("ctl_1034", "kestrel 3"));
    Command(ID_PASSWORD_SETLEVEL);
    EXPECT_EQ(dialogs, (std::vector<int>{CAccessLevelsDlg::kDialogId, CEnterPasswordDlg::kDialogId}));
    EXPECT_EQ(Settings().m_currentLevel, 3);
    EXPECT_NE(Log().find("Access level changed: 3,0"), std::string::npos);

    // A wrong password keeps the level.
    Answer_(ChooseLevel(1073, false));
    Answer_(Type("ctl_1034", "KESTREL 3"));
    Command(ID_PASSWORD_SETLEVEL);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(143)});
    EXPECT_EQ(Settings().m_currentLevel, 3);

    // Ticking the bootstrap box and cancelling its password still applies the level.
    Answer_(ChooseLevel(1026, true));
    std::string prompt;
    Answer_(Press("ctl_2", [&](QDialog* dlg) {
        prompt = PromptOf(dlg, "ctl_1033");
        SavePicture(dlg, "enter_password");
    }));
    Command(ID_PASSWORD_SETLEVEL);
    EXPECT_EQ(prompt, TextTable().GetText(142));
    EXPECT_EQ(Settings().m_currentLevel, 0);
    EXPECT_EQ(Settings().m_bootstrapEnabled, 0);

    // The bootstrap password, in any case.
    Answer_(ChooseLevel(1026, true));
    Answer_(Type("ctl_1034", "bOOT"));
    Command(ID_PASSWORD_SETLEVEL);
    EXPECT_EQ(Settings().m_bootstrapEnabled, 1);
    FakeOnline(false);
}

// The link fails while Access Levels is open with level 1 chosen: OK finds the
// link gone, so no password is asked, no level granted, the menus stay those of
// a dead link and no "comms restored" event follows the failure.
TEST_F(PasswordTest, LinkFailingWhileAccessLevelsIsOpen) {
    Connect();
    Settings().g_levelPasswords[0] = "KESTREL 1";
    std::vector<int> events;
    frame->alarmSink = [&](const AlarmEvent& e) { events.push_back(e.kind); };
    auto menus = [&] {
        std::vector<std::string> seen;
        for (unsigned id : {ID_EMBEDDED_CONNECT, ID_EMBEDDED_VIEW, ID_EMBEDDED_RESETALARM, ID_PASSWORD_TASKS}) {
            QAction* a = frame->Commands().Action(id);
            seen.push_back(kw::FromQString(a->text()) + (a->isEnabled() ? " on" : " off"));
        }
        return seen;
    };
    std::vector<std::string> afterFailure;
    Answer_(Press("ctl_1", [&](QDialog* dlg) {
        auto* one = dlg->findChild<QRadioButton*>("ctl_1027");
        ASSERT_TRUE(one->isEnabled());
        QTest::mouseClick(one, Qt::LeftButton, {}, QPoint(5, one->height() / 2));
        sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::Silence));
        ASSERT_TRUE(app.m_comms.WriteParameter(EditRecord(1)));
        ASSERT_TRUE(PumpUntil([&] { return LinkFlags() == 0 && !events.empty(); }, 20s));
        Pump();
        afterFailure = menus();
    }));
    Command(ID_PASSWORD_SETLEVEL);
    EXPECT_EQ(dialogs, std::vector<int>{CAccessLevelsDlg::kDialogId});
    EXPECT_EQ(Settings().m_currentLevel, 0);
    EXPECT_EQ(events, std::vector<int>{1});
    EXPECT_EQ(menus(), afterFailure);
    EXPECT_EQ(afterFailure.front(), TextTable().GetText(37) + " on");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(112), TextTable().GetText(166)}));
    EXPECT_NE(Log().find("Can't change password level - not connected"), std::string::npos);
}

// The bootstrap password as the contract load leaves it, from the key file and the
// contract's [PASSWORD] line, then the bootstrap box ticked in Access Levels. A
// password that could not be deciphered matches nothing, not even an empty entry:
// no password is asked and a message names the cause.
TEST_F(PasswordTest, BootstrapPasswordFromTheKeyAndTheContract) {
    const fs::path key = tree.bin() / "KWKestrel.key";
    const fs::path keyCopy = tree.root / "key.copy";
    fs::copy_file(key, keyCopy);
    std::ifstream in(tree.contract(), std::ios::binary);
    const std::string contract{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::size_t header = contract.find("[PASSWORD]\n");
    ASSERT_NE(header, std::string::npos);
    const std::size_t line = header + std::string("[PASSWORD]\n").size();
    // The contract with its [PASSWORD] line replaced.
    auto withLine = [&](const std::string& passwordLine) {
        std::ofstream(tree.contract(), std::ios::binary | std::ios::trunc)
            << contract.substr(0, line) << passwordLine << contract.substr(contract.find('\n', line));
    };
    const std::optional<CipherKey> installed = LoadInstallationKey(key);
    ASSERT_TRUE(installed);
    auto enciphered = [&](const std::string& password) { return EncipherPassword(password, *installed).value(); };
    // Under this installation's key the line deciphers to a zero first byte, so
    // to an empty text (found by a search over random lines).
    const std::string emptyLine = "67?168;:24576;1921??3:;:833:6081=375<6184317358>45;6<96157>35148";
    ASSERT_EQ(DecipherPassword(emptyLine, *installed), std::string());
    // The message and its causes come from the text table: a table of another
    // wording shows that wording.
    {
        std::ifstream table(tree.bin() / "KWTEXT.TXT");
        std::vector<std::string> lines;
        for (std::string l; std::getline(table, l);) lines.push_back(l);
        ASSERT_GT(lines.size(), std::size_t(kTextBootstrapPasswordEmpty));
        lines[kTextBootstrapCannotEnable] = "Boot loader locked:";
        lines[kTextBootstrapNoPassword] = "no boot password in the contract";
        lines[kTextBootstrapLineTooShort] = "boot password line short";
        lines[kTextBootstrapPasswordEmpty] = "boot password blank or not typable";
        std::ofstream out(tree.bin() / "KWTEXT.TXT", std::ios::trunc);
        for (const std::string& l : lines) out << l << "\n";
    }
    ASSERT_TRUE(TextTable().LoadFrom(tree.bin() / "KWTEXT.TXT"));
    auto cannotEnable = [](int cause) {
        return TextTable().GetText(kTextBootstrapCannotEnable) + " " + TextTable().GetText(cause) + ".";
    };

    struct Case {
        const char* name;
        std::function<void()> change;  // of the installed files, before the load
        const char* typed;              // nullptr: no password may be asked
        bool enabled;
        std::string message;            // a part of the one message box, or "" for none
    };
    const std::vector<Case> cases = {
        {"key refused", [&] { fs::permissions(key, fs::perms::others_read, fs::perm_options::add); }, nullptr,
         false, "Installation key refused"},
        {"key missing", [&] { fs::remove(key); }, nullptr, false, "Installation key not read"},
        {"short line", [&] { withLine("0123"); }, nullptr, false, cannotEnable(kTextBootstrapLineTooShort)},
        {"no password line",
         [&] {
             std::ofstream(tree.contract(), std::ios::binary | std::ios::trunc)
                 << contract.substr(0, header) << contract.substr(contract.find('\n', line) + 1);
         },
         nullptr, false, cannotEnable(kTextBootstrapNoPassword)},
        {"deciphers to an empty text", [&] { withLine(emptyLine); }, nullptr, false,
         cannotEnable(kTextBootstrapPasswordEmpty)},
        {"deciphers to blanks", [&] { withLine(enciphered("")); }, nullptr, false,
         cannotEnable(kTextBootstrapPasswordEmpty)},
        {"deciphers to a control character", [&] { withLine(enciphered("BOOT\x07")); }, nullptr, false,
         cannotEnable(kTextBootstrapPasswordEmpty)},
        {"good password", [] {}, "kestrel boot", true, ""},
        {"empty typed", [] {}, "", false, TextTable().GetText(143)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(key);
        fs::copy_file(keyCopy, key);
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        std::ofstream(tree.contract(), std::ios::binary | std::ios::trunc) << contract;
        c.change();
        {
            ScopedResponder answer(AnswerNoParameterFile);
            ASSERT_TRUE(app.m_config.LoadFile(tree.contract()));
        }
        Settings().m_bootstrapEnabled = 0;
        services.messageBox.shown.clear();
        dialogs.clear();

        Answer_(ChooseLevel(1026, true));
        if (c.typed) Answer_(Type("ctl_1034", c.typed));
        Command(ID_PASSWORD_SETLEVEL);
        EXPECT_EQ(Settings().m_bootstrapEnabled, c.enabled ? 1 : 0);
        EXPECT_EQ(dialogs.size(), c.typed ? 2u : 1u);
        if (c.message.empty()) {
            EXPECT_TRUE(Boxes().empty());
        } else {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_NE(Boxes()[0].find(c.message), std::string::npos) << Boxes()[0];
        }
        EXPECT_TRUE(answers.empty());
        answers.clear();
    }
}

TEST_F(PasswordTest, OfflineOnlyTheBootstrapBoxCanChange) {
    Settings().m_currentLevel = 2;
    bool radioEnabled = true;
    Answer_(ChooseLevel(1026, false, &radioEnabled));
    Command(ID_PASSWORD_SETLEVEL);
    EXPECT_FALSE(radioEnabled);
    EXPECT_EQ(Settings().m_currentLevel, 2);  // the click on a disabled radio changes nothing

    // Set Password Levels at level 2 offers None, 1 and 2 only.
    std::vector<bool> enabled;
    Answer_(Press("ctl_1", [&](QDialog* dlg) {
        for (int id : {1026, 1027, 1028, 1029, 1073, 1030})
            enabled.push_back(dlg->findChild<QRadioButton*>(QStringLiteral("ctl_%1").arg(id))->isEnabled());
        EXPECT_TRUE(dlg->findChild<QRadioButton*>("ctl_1026")->isChecked());
        SavePicture(dlg, "set_password_levels");
        QTest::mouseClick(dlg->findChild<QRadioButton*>("ctl_1028"), Qt::LeftButton, {}, QPoint(5, 5));
    }));
    EXPECT_EQ(ChooseBranchLevel(frame, 2), 2);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, false, false}));
}

TEST_F(PasswordTest, ChangePasswordsAsksEachLevelDownwardsAndSendsThem) {
    Connect([](kwsim::SimState& s) {
        s.passwords = {"ONE", "TWO", "THREE", "FOUR", "FIVE"};
    });
    Settings().m_currentLevel = 3;
    std::vector<std::string> prompts;
    bool masked = false, copyable = true;
    const auto note = [&](QDialog* dlg) {
        prompts.push_back(PromptOf(dlg, "ctl_1036"));
        auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
        masked = edit->echoMode() == QLineEdit::Password;
        copyable = edit->contextMenuPolicy() != Qt::NoContextMenu || edit->dragEnabled();
    };
    Answer_(Press("ctl_1", [&](QDialog* dlg) {
        note(dlg);
        SavePicture(dlg, "change_password");
        auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
        EXPECT_EQ(edit->text(), "THREE");
        edit->selectAll();
        QTest::keyClicks(edit, "new three  ");
    }));
    Answer_(Press("ctl_1", [&](QDialog* dlg) {
        note(dlg);
        auto* edit = dlg->findChild<QLineEdit*>("ctl_1034");
        edit->selectAll();
        QTest::keyClicks(edit, "bad-two");
    }));
    Answer_(Press("ctl_2", note));  // level 2 again: Cancel ends the loop
    Command(ID_PASSWORD_CHANGE);

    EXPECT_TRUE(masked);
    EXPECT_FALSE(copyable);
    EXPECT_EQ(prompts, (std::vector<std::string>{TextTable().GetText(160), TextTable().GetText(159),
                                                 TextTable().GetText(159)}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(427)});
    EXPECT_EQ(Settings().g_levelPasswords[2], "new three");
    EXPECT_EQ(Settings().g_levelPasswords[1], "TWO");
    EXPECT_EQ(Settings().m_currentLevel, 3);
    EXPECT_EQ(sim.State().passwords, (std::array<std::string, 5>{"ONE", "TWO", "new three", "FOUR", "FIVE"}));
    const std::string log = Log();
    EXPECT_NE(log.find("Passwords saved"), std::string::npos);
    for (const char* secret : {"new three", "THREE", "TWO", "bad-two"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(PasswordTest, FailedPasswordSendKeepsTheOldPasswords) {
    Connect([](kwsim::SimState& s) { s.passwords = {"ONE", "", "", "", ""}; });
    sim.SetFault(REQ_WRITE_PASSWORDS, kwsim::Fault(kwsim::FaultKind::Silence));
    Settings().m_currentLevel = 1;
    Answer_(Type("ctl_1034", "OTHER"));
    Command(ID_PASSWORD_CHANGE);
    EXPECT_EQ(Settings().g_levelPasswords[0], "ONE");
    EXPECT_EQ(Boxes().back(), TextTable().GetText(164));
    EXPECT_NE(Log().find("Passwords not saved as comms fail or user abort"), std::string::npos);
}

TEST_F(PasswordTest, ChangePasswordsRefusals) {
    Command(ID_PASSWORD_CHANGE);
    Settings().m_currentLevel = 2;
    Command(ID_PASSWORD_CHANGE);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{TextTable().GetText(165), TextTable().GetText(226)}));
    EXPECT_TRUE(dialogs.empty());
}

class PassTasksTest : public PasswordTest {
protected:
    void WriteTaskFile(int lines) {
        std::ofstream out(tree.bin() / "TASKINFO.TXT", std::ios::binary);
        for (int i = 0; i < lines; ++i) out << "Task " << i << "\r\n";
    }
    static QLineEdit* Editor(CPassTasksGrid& grid) { return grid.viewport()->findChild<QLineEdit*>(); }
    // Clicks a cell of the dialog's grid and types a level into the cell it lands on.
    static void TypeLevel(CPassTasksGrid& grid, int row, int col, const QString& text) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(row, col).center());
        QTest::keyClicks(&grid, text.left(1));
        if (QLineEdit* e = Editor(grid)) {
            QTest::keyClicks(e, text.mid(1));
            QTest::keyClick(e, Qt::Key_Return);
        }
    }
};

TEST_F(PassTasksTest, LevelsAreCorrectedAndWrittenToTheController) {
    WriteTaskFile(13);
    Connect([](kwsim::SimState& s) {
        s.taskLevels.assign(13, 1);
        s.taskLevels[5] = 4;
    });
    Settings().m_currentLevel = 3;
    std::vector<std::string> cells;
    bool greyEditable = true;
    Answer_(Press("ctl_1", [&](QDialog* dlg) {
        auto& grid = dynamic_cast<CPassTasksDlg*>(dlg)->Grid();
        EXPECT_EQ(grid.GetRowCount(), 13);
        EXPECT_EQ(grid.GetValue(1, 1), "Task 0");
        EXPECT_EQ(grid.GetStyle(6, 2).textColour, kw::RGB(127, 127, 127));
        SavePicture(dlg, "pass_tasks");
        TypeLevel(grid, 2, 1, "5");   // a click on the name lands on the level
        TypeLevel(grid, 3, 2, "x");   // not a number: the task's level again
        TypeLevel(grid, 4, 2, "0");
        TypeLevel(grid, 6, 2, "2");   // above the operator: not editable
        greyEditable = grid.IsEditing();
        for (int r = 2; r <= 6; ++r) cells.push_back(grid.GetValue(r, 2));
    }));
    Command(ID_PASSWORD_TASKS);
    EXPECT_FALSE(greyEditable);
    EXPECT_EQ(cells, (std::vector<std::string>{"3", "1", "0", "1", "4"}));
    std::vector<std::uint8_t> expected(13, 1);
    expected[1] = 3;
    expected[3] = 0;
    expected[5] = 4;
    EXPECT_EQ(sim.State().taskLevels, expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Settings().g_taskLevels));
    EXPECT_NE(Log().find("Pass tasks saved"), std::string::npos);
}

TEST_F(PassTasksTest, FailedSendLeavesTheLocalTable) {
    WriteTaskFile(13);
    Connect([](kwsim::SimState& s) { s.taskLevels.assign(13, 2); });
    sim.SetFault(REQ_WRITE_TASKS, kwsim::Fault(kwsim::FaultKind::Silence));
    Settings().m_currentLevel = 2;
    Answer_(Press("ctl_1", [&](QDialog* dlg) { TypeLevel(dynamic_cast<CPassTasksDlg*>(dlg)->Grid(), 1, 2, "0"); }));
    Command(ID_PASSWORD_TASKS);
    EXPECT_EQ(Settings().g_taskLevels[0], 2);
    EXPECT_NE(Log().find("Passwords not saved as comms fail or user abort"), std::string::npos);
}

TEST_F(PassTasksTest, TaskFileLimitsAndEmptyTable) {
    Settings().m_currentLevel = 5;
    Settings().g_taskLevels[200] = 9;
    WriteTaskFile(300);
    CPassTasksDlg dlg(Settings(), frame);
    Answer_(Press("ctl_1"));
    ASSERT_EQ(dlg.DoModal(tree.bin() / "TASKINFO.TXT"), kw::IDOK);
    EXPECT_EQ(dlg.Grid().GetRowCount(), 255);
    EXPECT_EQ(dlg.m_levels[200], 9);  // not editable above the operator: kept, never cut to 5

    WriteTaskFile(0);
    CPassTasksDlg empty(Settings(), frame);
    Answer_(Press("ctl_1"));
    ASSERT_EQ(empty.DoModal(tree.bin() / "TASKINFO.TXT"), kw::IDOK);
    EXPECT_EQ(empty.Grid().GetRowCount(), 0);
    EXPECT_TRUE(std::equal(std::begin(empty.m_levels), std::end(empty.m_levels), Settings().g_taskLevels));

    // Without the file the command says so and opens nothing.
    std::filesystem::remove(tree.bin() / "TASKINFO.TXT");
    Command(ID_PASSWORD_TASKS);
    EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(271)});
    EXPECT_NE(Log().find("Unable to open TASKINFO.TXT"), std::string::npos);
    EXPECT_EQ(dialogs.size(), 2u);
}

// A task file that is no regular file, or too large, is reported as one that cannot
// be opened: a FIFO without a writer must not block the command, a link to an
// endless device must not grow the read.
TEST_F(PassTasksTest, TaskFileThatIsNoRegularFileOrTooLarge) {
    Settings().m_currentLevel = 5;
    const fs::path file = tree.bin() / "TASKINFO.TXT";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"endless device", [&] { fs::create_symlink("/dev/zero", file); }},
        {"folder", [&] { fs::create_directory(file); }},
        {"too large", [&] { std::ofstream(file) << std::string(256 * 1024, 'x') << "\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.make();
        services.messageBox.shown.clear();
        const std::size_t logBefore = Log().size();
        Command(ID_PASSWORD_TASKS);
        EXPECT_EQ(Boxes(), std::vector<std::string>{TextTable().GetText(271)});
        EXPECT_NE(Log().find("Unable to open TASKINFO.TXT", logBefore), std::string::npos);
        EXPECT_TRUE(dialogs.empty());
    }
    fs::remove_all(file);
}

} // namespace
