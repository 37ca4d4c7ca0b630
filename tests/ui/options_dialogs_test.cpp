// The option dialogs as the operator uses them: the Options menu item, the
// controls clicked and typed in, OK or Cancel; then the settings file's bytes.
#include "ui_fixture.h"

#include "app/model/text_ids.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/options_dialogs.h"
#include "platform/gui/codec.h"
#include "tests/sim/pty_pair.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <functional>

using namespace ui_test;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, which
// never equals a written image.
std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings file as the old program wrote it: baud, alarm print, debug switch,
// viewer path (one length byte), page length, port, printer port, sound, debug level.
struct SettingsImage {
    std::uint32_t baud = 19200;
    std::int32_t alarmPrint = 0, debugEnabled = 0;
    std::string viewer;
    std::int32_t pageLength = 66, port = 1, printPort = 0, sound = 0, debugLevel = 0;

    // Builds the image field by field in the order the settings file stores them. The default
    // image is 33 bytes: three 4-byte words, one length byte of 0, then five 4-byte words. With
    // viewer "/bin/true" the length byte is 9 and the image is 42 bytes.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out;
        auto u32 = [&](std::uint32_t v) {
            // Writes the low byte first, so the default baud of 19200 (0x4B00) becomes 00 4B 00
            // 00.
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        u32(baud);
        u32(static_cast<std::uint32_t>(alarmPrint));
        u32(static_cast<std::uint32_t>(debugEnabled));
        // The length takes a single byte, so only its low 8 bits are kept, while every character
        // of the path is still inserted after it.
        out.push_back(static_cast<std::uint8_t>(viewer.size()));
        out.insert(out.end(), viewer.begin(), viewer.end());
        // Signed fields go through the unsigned cast, so a negative value is written in two's
        // complement.
        for (std::int32_t v : {pageLength, port, printPort, sound, debugLevel}) u32(static_cast<std::uint32_t>(v));
        return out;
    }
};

// Sets an environment variable for one scope, then puts back the earlier value or removes the
// variable if there was none.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into a std::string before setenv runs, because setenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) previous_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, previous_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name string must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

class OptionsTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A known starting file: every test compares against it. No task table yet.
        CSettings& s = Settings();
        std::fill(std::begin(s.g_taskLevels), std::end(s.g_taskLevels), 0);
        s.m_baud = 19200;
        s.m_alarmPrint = 0;
        s.m_debugEnabled = 0;
        s.m_viewerPath.clear();
        s.m_pageLength = 66;
        s.m_port = 1;
        s.m_printPort = 0;
        s.m_soundEnabled = 0;
        s.m_debugLevel = 0;
        // Saving and then comparing with the default image proves that every test starts from the
        // same 33 bytes on disk.
        ASSERT_TRUE(s.Save());
        ASSERT_EQ(ReadBytes(file), SettingsImage{}.Bytes());
    }
    void TearDown() override {
        // Closes a printer that an OK may have opened, so it does not outlive the test. The frame
        // check covers a SetUp that stopped early.
        if (CAlarmGrid* grid = frame ? frame->AlarmGrid() : nullptr) grid->Printer().Close();
        FrameFixture::TearDown();
    }

    // Opens the dialog through its menu item, lets `operate` work its controls, then
    // clicks `button` ("ctl_ok" or "ctl_cancel"). Returns how often the dialog ran.
    int Run(unsigned id, int resource, const std::function<void(QDialog*)>& operate, const char* button,
            bool expectClosed = true) {
        // Counts only showings of the expected dialog. Any other dialog is recorded as a failure
        // and rejected.
        int runs = 0;
        ScopedResponder answer([&](int shown, QDialog* dlg) -> std::optional<int> {
            if (shown != resource) {
                ADD_FAILURE() << "unexpected dialog " << shown;
                return QDialog::Rejected;
            }
            ++runs;
            dlg->show();
            operate(dlg);
            // The button is looked up by object name, so "ctl_ok" and "ctl_cancel" must match the
            // dialog's own button names.
            QTest::mouseClick(dlg->findChild<QPushButton*>(button), Qt::LeftButton);
            EXPECT_EQ(dlg->isVisible(), !expectClosed);
            // A dialog that refused its input stays visible. Cancel closes it so that the modal
            // run returns and the responder does not block.
            if (dlg->isVisible()) {
                QTest::mouseClick(dlg->findChild<QPushButton*>("ctl_cancel"), Qt::LeftButton);
            }
            return dlg->result();
        });
        // Triggering the menu action runs the dialog through the responder before trigger returns,
        // so `runs` is final here.
        frame->Commands().Action(id)->trigger();
        return runs;
    }

    static void Click(QDialog* dlg, const char* name) {
        QWidget* w = dlg->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        // Clicks 5 pixels in from the left edge at half height, where a check box or radio button
        // draws its indicator, rather than at the widget's centre.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    }
    static void Type(QDialog* dlg, const char* name, const QString& text) {
        auto* edit = dlg->findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        // Select-all followed by Backspace empties the field through key events, so the dialog
        // sees the same input as when an operator types.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // The same path that Save writes, as the check at the end of SetUp confirms.
    fs::path file = tree.bin() / "KWKestrel.set";
};

} // namespace

TEST_F(OptionsTest, EachDialogsOkWritesItsValuesAndCancelWritesNothing) {
    kwsim::PtyPair com2;
    ASSERT_TRUE(com2.ok());
    // Port choice 2 opens the device named by KW_COM2, and printer port 1 opens the one named by
    // KW_LPT2. Both point at pseudo-terminal slaves that can really be opened.
    ScopedEnv port2("KW_COM2", com2.slavePath());
    kwsim::PtyPair printer;
    ASSERT_TRUE(printer.ok());
    ScopedEnv lpt2("KW_LPT2", printer.slavePath());

    struct Case {
        const char* what;
        unsigned id;
        int resource;
        std::function<void(QDialog*)> operate;
        SettingsImage after;
    };
    SettingsImage debug;
    debug.debugEnabled = 1;
    debug.debugLevel = 24;
    SettingsImage port;
    port.port = 2;
    SettingsImage sound;
    sound.sound = 1;
    SettingsImage viewer;
    viewer.viewer = "/bin/true";
    SettingsImage alarm;
    alarm.alarmPrint = 1;
    alarm.pageLength = 60;
    alarm.printPort = 1;
    const Case cases[] = {
        {"debug", ID_OPTIONS_DEBUG, CDebugSettingsDlg::kId,
         [](QDialog* d) { Click(d, "ctl_1002"); Type(d, "ctl_1004", "24"); }, debug},
        {"port", ID_OPTIONS_PORT, CCommPortDlg::kId, [](QDialog* d) { Click(d, "ctl_1011"); }, port},
        {"sound", ID_OPTIONS_SOUND, CSoundDlg::kId, [](QDialog* d) { Click(d, "ctl_1023"); }, sound},
        {"viewer", ID_OPTIONS_BROWSER, CViewerPathDlg::kId, [](QDialog* d) { Type(d, "ctl_1034", "/bin/true"); },
         viewer},
        {"alarm printing", ID_OPTIONS_PRINT, CAlarmOptionsDlg::kId,
         [](QDialog* d) { Click(d, "ctl_1054"); Type(d, "ctl_1034", "60"); Click(d, "ctl_1027"); }, alarm},
    };
    // Each dialog runs twice: first with Cancel, which must leave the file byte for byte as it
    // was, then with OK.
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> before = ReadBytes(file);
        EXPECT_EQ(Run(c.id, c.resource, c.operate, "ctl_cancel"), 1) << c.what;
        EXPECT_EQ(ReadBytes(file), before) << c.what << ": Cancel changed the file";

        EXPECT_EQ(Run(c.id, c.resource, c.operate, "ctl_ok"), 1) << c.what;
        // After OK the file must match the default image with only that case's fields changed.
        EXPECT_EQ(ReadBytes(file), c.after.Bytes()) << c.what;
        // Back to the start for the next dialog.
        Settings().Load(file);
        // Resets the fields and saves, so the next case's expected image again differs from the
        // default only in its own fields.
        Settings().m_debugEnabled = 0, Settings().m_debugLevel = 0, Settings().m_port = 1,
        Settings().m_soundEnabled = 0, Settings().m_viewerPath.clear(), Settings().m_alarmPrint = 0,
        Settings().m_pageLength = 66, Settings().m_printPort = 0;
        ASSERT_TRUE(Settings().Save());
    }
    // What OK applied besides the file: the link on COM2 and the printer on LPT2 were opened.
    EXPECT_TRUE(frame->AlarmGrid()->Printer().IsOpen());
    // The printer is open on LPT2 because the alarm case chose printer port 1.
    EXPECT_EQ(frame->AlarmGrid()->Printer().Path(), printer.slavePath());
}

TEST_F(OptionsTest, PortThatCannotOpenIsReportedLeavesNoPortOpenAndKeepsTheFile) {
    kwsim::PtyPair com1;
    ASSERT_TRUE(com1.ok());
    ScopedEnv port1("KW_COM1", com1.slavePath());
    // COM3 names a path that does not exist, so choosing ctl_1013 must fail to open.
    ScopedEnv com3("KW_COM3", (tree.root / "no-such-port").string());
    // Port 1 is opened first, which lets the last check show that the failed change also left the
    // earlier link closed.
    ASSERT_TRUE(app.m_comms.Open(1, 19200, 2, 1));
    Run(ID_OPTIONS_PORT, CCommPortDlg::kId, [](QDialog* d) { Click(d, "ctl_1013"); }, "ctl_ok");
    ASSERT_FALSE(services.messageBox.shown.empty());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(86));
    // The file still holds port 1 and the other defaults, because the failed choice was not saved.
    EXPECT_EQ(ReadBytes(file), SettingsImage{}.Bytes());
    EXPECT_FALSE(app.m_comms.GetFlags() & LINK_PORT_OPEN);
}

TEST_F(OptionsTest, PortChoicesShowTheDeviceEachOpens) {
    ScopedEnv com1("KW_COM1", "/dev/ttyUSB0");
    // With KW_COM2 unset, the second choice shows the device it falls back to, /dev/ttyS1.
    unsetenv("KW_COM2");
    std::map<std::string, std::string> shown;
    Run(ID_OPTIONS_PORT, CCommPortDlg::kId, [&](QDialog* d) {
        for (const char* name : {"ctl_1010", "ctl_1011"})
            shown[name] = kw::FromQString(d->findChild<QRadioButton*>(name)->text());
    }, "ctl_cancel");
    EXPECT_NE(shown["ctl_1010"].find("/dev/ttyUSB0"), std::string::npos) << shown["ctl_1010"];
    EXPECT_NE(shown["ctl_1011"].find("/dev/ttyS1"), std::string::npos) << shown["ctl_1011"];
}

TEST_F(OptionsTest, AlarmPrinterThatCannotOpenSwitchesPrintingOff) {
    ScopedEnv lpt1("KW_LPT1", (tree.root / "no-such-printer").string());
    // Switches alarm printing on and picks printer port 0, the one KW_LPT1 names. KW_LPT1 points
    // at a path that does not exist.
    Run(ID_OPTIONS_PRINT, CAlarmOptionsDlg::kId, [](QDialog* d) { Click(d, "ctl_1054"); Click(d, "ctl_1026"); },
        "ctl_ok");
    ASSERT_FALSE(services.messageBox.shown.empty());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(kTextPrintPortFailed));
    // Printing stays off in the file: alarmPrint is still 0, as in the default image.
    EXPECT_EQ(ReadBytes(file), SettingsImage{}.Bytes());
    EXPECT_FALSE(frame->AlarmGrid()->Printer().IsOpen());
}

TEST_F(OptionsTest, UnsafeValuesKeepTheDialogOpen) {
    const std::vector<std::uint8_t> before = ReadBytes(file);
    // A page length below 1 is not accepted.
    Run(ID_OPTIONS_PRINT, CAlarmOptionsDlg::kId, [](QDialog* d) { Type(d, "ctl_1034", "0"); }, "ctl_ok", false);
    // The viewer must be a program that can be started: a data file is refused.
    const fs::path notProgram = tree.bin() / "KWTEXT.TXT";
    // Passing false expects the dialog to stay open after OK; Run then closes it with Cancel.
    Run(ID_OPTIONS_BROWSER, CViewerPathDlg::kId,
        [&](QDialog* d) { Type(d, "ctl_1034", QString::fromStdString(notProgram.string())); }, "ctl_ok", false);
    ASSERT_FALSE(services.messageBox.shown.empty());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(288));
    // Neither refused dialog wrote to the file.
    EXPECT_EQ(ReadBytes(file), before);
}
