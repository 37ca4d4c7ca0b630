// The alarm grid over the sample contract: alarm blocks to rows, the alarm log's
// bytes, the alarm printer's bytes on a pseudo-terminal, and the grid's hooks.
#include "tests/ui/ui_fixture.h"

#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/main_frame.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/qt_message_pump.h"
#include "tests/sim/pty_pair.h"

#include <QScrollBar>

#include <poll.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ui_test;

namespace {

// Reads in binary mode so "\r\n" line ends come back unchanged; a file that cannot be opened
// yields an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Everything the master end of a pty has received within `wait`.
std::string Drain(int fd, std::chrono::milliseconds wait) {
    // Keeps reading until the whole wait has passed, not just until the first gap, so output
    // written in pieces is all collected. The 50 ms poll timeout lets the loop re-check the clock,
    // and read errors or end of file add nothing.
    std::string out;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

class AlarmGridTest : public FrameFixture {
protected:
    // Removing the log file makes each test's byte comparison start from an empty log. Printing is
    // off by default, with page length 66 and port 0.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        grid = frame->AlarmGrid();
        ASSERT_NE(grid, nullptr);
        std::filesystem::remove(app.m_config.m_alarmLogPath);
        Settings().m_alarmPrint = 0;
        Settings().m_pageLength = 66;
        Settings().m_printPort = 0;
    }
    void TearDown() override {
        FrameFixture::TearDown();
        Settings().m_alarmPrint = 0;
    }
    // Feeds the frame's alarm sink a bare link event. Kind 1 is listed with state 1's entry
    // ("Warning") and kind 2 with state 0's entry ("Normal").
    void LinkEvent(int kind) {
        AlarmEvent e;
        e.kind = kind;
        frame->alarmSink(e);
    }
    // Joins columns 1 to 4 with "|", so an unused row reads "|||".
    std::string Row(int r) {
        std::string s;
        for (int c = 1; c <= 4; ++c) s += (c > 1 ? "|" : "") + grid->GetValue(r, c);
        return s;
    }

    CAlarmGrid* grid = nullptr;
};

TEST_F(AlarmGridTest, AlarmBlocksBecomeRowsWithTheStateLook) {
    // 202 Overspeed state 2, 200 Low oil pressure state 9 (no status entry), 999 unknown.
    frame->OnAlarmBlock(AlarmBlock({{202, 2}, {200, 9}, {999, 1}}));
    frame->OnAlarmsDone();
    // 999 is not listed, so the three blocks give two entries, rows 1 and 2.
    EXPECT_EQ(grid->m_entryCount, 2u);
    EXPECT_EQ(Row(1), "25/03/24|14:05:09.0|Low oil pressure|??");
    EXPECT_EQ(Row(2), "25/03/24|14:05:09.0|Overspeed|Shutdown");
    EXPECT_EQ(Row(3), "|||");

    const CAlarmStatusDef& normal = *app.m_config.m_alarmStatus.Find(0);
    const CAlarmStatusDef& shutdown = *app.m_config.m_alarmStatus.Find(2);
    const kw::ResolvedGridStyle unknown = grid->GetStyle(1, 4);
    EXPECT_EQ(unknown.interior, normal.m_backColour);
    EXPECT_EQ(unknown.textColour, normal.m_textColour);
    EXPECT_EQ(unknown.font, normal.m_font);
    EXPECT_EQ(grid->GetStyle(2, 4).interior, shutdown.m_backColour);
    EXPECT_EQ(grid->GetStyle(2, 4).textColour, shutdown.m_textColour);
    // Columns 1 to 3 take the Alarm mode's plain slot.
    EXPECT_EQ(grid->GetStyle(2, 3).interior, app.m_config.m_backColour[kSlotBaseAlarm]);
    EXPECT_EQ(grid->GetStyle(2, 3).font, app.m_config.m_font[kSlotBaseAlarm]);

    // Link events: state 1's entry for a failure, state 0's for a restoration.
    LinkEvent(1);
    // The failure lands in row 3 and the restoration in row 4, both with text 272 in column 3.
    LinkEvent(2);
    EXPECT_EQ(grid->GetValue(3, 3), TextTable().GetText(272));
    EXPECT_EQ(grid->GetValue(3, 4), "Warning");
    EXPECT_EQ(grid->GetValue(4, 4), "Normal");
}

TEST_F(AlarmGridTest, GrowsOneRowAtATimeAndResetStartsOver) {
    // A fresh grid has 39 rows: header row 0, which holds texts 252 to 255, plus rows 1 to 38.
    EXPECT_EQ(grid->GetRowCount(), 39);
    EXPECT_EQ(grid->GetValue(0, 1), TextTable().GetText(252));
    EXPECT_EQ(grid->GetValue(0, 4), TextTable().GetText(255));
    for (int i = 0; i < 38; ++i) LinkEvent(2);
    EXPECT_EQ(grid->GetRowCount(), 39);
    LinkEvent(2);  // the 39th fills row 39 and makes the grid 40 rows long
    EXPECT_EQ(grid->GetRowCount(), 40);
    EXPECT_EQ(grid->GetValue(39, 4), "Normal");
    LinkEvent(1);
    EXPECT_EQ(grid->GetRowCount(), 41);
    EXPECT_EQ(grid->GetValue(40, 4), "Warning");

    // The reset shows the grid again with 39 rows and no entries, and gives row 1 a white state
    // cell. The next event goes back to row 1.
    frame->ResetAlarmGrid();
    EXPECT_TRUE(grid->isVisibleTo(frame));
    EXPECT_EQ(grid->GetRowCount(), 39);
    EXPECT_EQ(grid->m_entryCount, 0u);
    EXPECT_EQ(Row(1), "|||");
    EXPECT_EQ(grid->GetStyle(1, 4).interior, kw::RGB(255, 255, 255));
    LinkEvent(2);
    EXPECT_EQ(grid->GetValue(1, 4), "Normal");
}

// The default format gives "25/03/24" and m_dateFormat 2 gives "03/25/24". Link events log whole
// seconds, while an alarm block entry carries ".0". Every line ends in "\r\n".
TEST_F(AlarmGridTest, LogFileBytesForAFixedClockInBothDateFormats) {
    kw::FixedClock clock(kw::DateTime{2024, 3, 25, 14, 5, 9});
    kw::ScopedClock scoped(clock);
    LinkEvent(1);
    app.m_config.m_dateFormat = 2;
    LinkEvent(2);
    frame->OnAlarmBlock(AlarmBlock({{201, 3}}));
    frame->OnAlarmsDone();
    const std::string link = TextTable().GetText(272);
    const std::string before = ReadFile(app.m_config.m_alarmLogPath);
    EXPECT_EQ(before,
              "25/03/24,14:05:09," + link + ",Warning\r\n"
              "03/25/24,14:05:09," + link + ",Normal\r\n"
              "03/25/24,14:05:09.0,Battery charge fail,Sensor fault\r\n");
    // Appended, never rewritten: a reset of the list leaves the file alone.
    frame->ResetAlarmGrid();
    LinkEvent(2);
    EXPECT_EQ(ReadFile(app.m_config.m_alarmLogPath), before + "03/25/24,14:05:09," + link + ",Normal\r\n");
}

TEST_F(AlarmGridTest, LogLineThatCannotBeWrittenIsLoggedAndTheRowStays) {
    ASSERT_TRUE(CDebugLog::Create(0xFFFF));
    DebugLog()->SetEnabled(true);
    // The folder does not exist, so the append fails, yet the row must still be listed.
    app.m_config.m_alarmLogPath = (tree.root / "no-such-folder" / "A0001001.log").string();
    LinkEvent(1);
    EXPECT_EQ(grid->GetValue(1, 4), "Warning");
    // The debug log is read before Destroy, since its path comes from the log object.
    const std::string log = ReadFile(DebugLog()->FilePath());
    CDebugLog::Destroy();
    EXPECT_NE(log.find("Alarm log - unable to write"), std::string::npos) << log;
}

// Each printed line is the four fields separated by four spaces and ended by "\r\n". A form feed
// follows every pageLength-th line, so with length 2 five events print L L \f L L \f L. A length
// of zero or less prints no form feeds.
TEST_F(AlarmGridTest, PrinterGetsEachLineAndAFormFeedEveryPageLength) {
    kw::FixedClock clock(kw::DateTime{2024, 3, 25, 14, 5, 9});
    kw::ScopedClock scoped(clock);
    const std::string link = TextTable().GetText(272);
    const std::string line = "25/03/24    14:05:09    " + link + "    Normal\r\n";
    struct Case {
        int pageLength;
        std::string expected;
    };
    const Case cases[] = {
        {2, line + line + "\f" + line + line + "\f" + line},
        {3, line + line + line + "\f" + line + line},
        {0, line + line + line + line + line},   // no form feeds instead of a division by zero
        {-4, line + line + line + line + line},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pageLength);
        kwsim::PtyPair pty;
        ASSERT_TRUE(pty.ok()) << pty.error();
        // The environment variable points port 0 (LPT1) at the pty's slave end.
        setenv("KW_LPT1", pty.slavePath().c_str(), 1);
        Settings().m_alarmPrint = 1;
        Settings().m_pageLength = k.pageLength;
        ASSERT_TRUE(grid->OpenPrintPort());
        // Page counting restarts from the reset, which is why each case's expected output begins a
        // fresh page.
        frame->ResetAlarmGrid();
        for (int i = 0; i < 5; ++i) LinkEvent(2);
        EXPECT_EQ(Drain(pty.master(), std::chrono::milliseconds(300)), k.expected);
        // Destroying the grid closes the printer, so the next case opens it again on a new pty.
        grid->DestroyWindow();
        unsetenv("KW_LPT1");
    }
    EXPECT_TRUE(services.messageBox.shown.empty());
}

TEST_F(AlarmGridTest, UnprintedEventsStillCountTowardsThePage) {
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    setenv("KW_COM1", pty.slavePath().c_str(), 1);
    Settings().m_printPort = 2;  // COM1
    Settings().m_alarmPrint = 1;
    Settings().m_pageLength = 3;
    ASSERT_TRUE(grid->OpenPrintPort());
    // The port stays open, but the next two events are not printed.
    Settings().m_alarmPrint = 0;
    LinkEvent(2);
    LinkEvent(2);
    Settings().m_alarmPrint = 1;
    // The count reached 3 with two events unprinted, so only one line is written, followed by a
    // form feed.
    LinkEvent(2);  // the third event ends the page
    const std::string out = Drain(pty.master(), std::chrono::milliseconds(300));
    unsetenv("KW_COM1");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\f');
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST_F(AlarmGridTest, PrinterOpeningAndAPrinterThatTakesNothing) {
    // Printing off: nothing opens.
    EXPECT_FALSE(grid->OpenPrintPort());
    EXPECT_FALSE(grid->Printer().IsOpen());
    // A port index outside the four fails.
    Settings().m_alarmPrint = 1;
    Settings().m_printPort = 7;
    // Port indices 0 to 3 are used in these tests; 7 fails to open.
    EXPECT_FALSE(grid->OpenPrintPort());

    // The contract load's hook comes to the same routine.
    kwsim::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    setenv("KW_LPT2", pty.slavePath().c_str(), 1);
    Settings().m_printPort = 1;
    EXPECT_TRUE(app.OpenAlarmPrintPort());
    EXPECT_TRUE(grid->Printer().IsOpen());
    unsetenv("KW_LPT2");

    // The far end gone: the write takes nothing, text 294, and the event is still listed.
    pty.CloseMaster();
    LinkEvent(1);
    Pump();
    ASSERT_FALSE(services.messageBox.shown.empty());
    EXPECT_EQ(services.messageBox.shown.back().text, TextTable().GetText(294));
    EXPECT_EQ(grid->GetValue(1, 4), "Warning");

    // Destroying the grid closes the printer and clears m_created.
    grid->DestroyWindow();
    EXPECT_FALSE(grid->Printer().IsOpen());
    EXPECT_EQ(grid->m_created, 0);
}

TEST_F(AlarmGridTest, WholeLinesAreSelectedAndNothingIsEdited) {
    for (int i = 0; i < 4; ++i) LinkEvent(2);
    // Selecting one cell widens the selection to the whole row, columns 1 to 4.
    ASSERT_TRUE(grid->SelectRange(kw::GridRange::Cell(3, 2)));
    EXPECT_EQ(grid->GetSelection().back(), (kw::GridRange{3, 1, 3, 4}));
    EXPECT_EQ(grid->GetSelectedRows(), std::vector<int>{3});
    ASSERT_TRUE(grid->SetCurrentCell(2, 3));
    // Both editing and pasting are refused, and the cell keeps its text.
    EXPECT_FALSE(grid->StartEditing());
    EXPECT_FALSE(grid->PasteText("x"));
    EXPECT_EQ(grid->GetValue(2, 3), TextTable().GetText(272));
}

TEST_F(AlarmGridTest, AlarmModeShowsTheGridInTheRightPane) {
    SetUiMode(UiMode::Alarm);
    frame->SetMode(UI_ALARM);
    EXPECT_TRUE(grid->isVisibleTo(frame));
    EXPECT_EQ(frame->AlarmGridPane(), grid);
    SetUiMode(UiMode::Display);
    frame->SetMode(UI_DISPLAY);
    EXPECT_FALSE(grid->isVisibleTo(frame));
}

// On the screens the program runs on, the four columns fit the right pane: the
// State column ends inside the grid's view and nothing scrolls sideways.
TEST_F(AlarmGridTest, StateColumnEndsInsideThePane) {
    // The work area is set before the frame is recreated, so each size gets a newly built frame.
    for (const kw::ScreenRect work : {kw::ScreenRect{0, 0, 1024, 768}, kw::ScreenRect{0, 0, 1280, 1024}}) {
        const std::string size = std::to_string(work.right) + "x" + std::to_string(work.bottom);
        SCOPED_TRACE(size);
        services.screen.workArea = work;
        app.DestroyMainFrame();
        frame = app.CreateMainFrame(QMargins());
        grid = frame->AlarmGrid();
        SetUiMode(UiMode::Alarm);
        frame->SetMode(UI_ALARM);
        frame->show();
        LinkEvent(1);
        QCoreApplication::processEvents();
        const QRect state = grid->CellRect(1, 4);
        EXPECT_FALSE(state.isEmpty());
        // The State cell must end inside the viewport, and a horizontal scroll range of zero means
        // nothing scrolls sideways.
        EXPECT_LE(state.right(), grid->viewport()->width() - 1);
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), grid->horizontalScrollBar()->minimum());
        // Each size's frame is saved as a picture under KW_UI_PICTURES.
        frame->grab().save(QString::fromStdString(std::string(KW_UI_PICTURES) + "/alarm_grid_" + size + ".png"));
        SetUiMode(UiMode::Display);
    }
}

} // namespace
