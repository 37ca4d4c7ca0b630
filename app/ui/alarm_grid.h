// CAlarmGrid: the alarm list of Alarm mode. Every alarm change, link failure and
// link restoration becomes one event, written three ways at once: a new grid line,
// a line appended to the contract's alarm log, and (when the settings ask for it) a
// line on the alarm printer.
#pragma once

#include "app/ui/main_frame.h"
#include "platform/core/printer_port.h"
#include "platform/gui/grid_control.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

class CContractConfig;

// The three texts of one event besides its date and time, as log and printer get them.
struct AlarmLine {
    std::string date;
    std::string time;
    std::string name;
    std::string state;
};

// "date,time,name,state" and CR LF: the log file is a text file of the old platform.
std::string AlarmLogLine(const AlarmLine& line);
// Fields four blanks apart, CR LF.
std::string AlarmPrinterLine(const AlarmLine& line);
// The printer's page end: the form feed alone.
inline constexpr std::string_view kAlarmFormFeed = "\f";
// Whether a form feed follows event `count`; a page length below 1 never asks for one.
bool AlarmPageEnds(std::uint32_t count, int pageLength);
// Date and time of a link event from the local clock: "%d/%m/%y" ("%m/%d/%y" with DATEFORMAT 2), "%H:%M:%S".
std::string AlarmClockDate(int dateFormat);
std::string AlarmClockTime();

class CAlarmGrid : public kw::GridControl {
    Q_OBJECT
public:
    static constexpr int kInitialRows = 39;
    static constexpr int kColumns = 4;
    static constexpr int kWindowId = 0x9001;

    // Setup sizes `parameterGrid`'s header row to line up with this grid's rows.
    CAlarmGrid(QWidget* parent, CContractConfig& config, kw::GridControl& parameterGrid);
    ~CAlarmGrid() override;

    // Empties the list for the pane rectangle (client coordinates of the frame).
    void Setup(int left, int top, int right, int bottom);
    void AddAlarm(AlarmEvent event);

    // The one routine that opens the alarm printer (contract load and the alarm
    // options dialog both come here): the port of the settings, with its write
    // deadline. Closes any port opened before. False when none is open afterwards.
    bool OpenPrintPort();
    // Writes the text in one go; message text 294 when the printer took nothing.
    void PrintLine(std::string_view text);
    bool DestroyWindow();
    void ShowGrid() { show(); }
    void HideGrid() { hide(); }

    kw::PrinterPort& Printer() { return m_hPrinter; }

    int m_created = 0;
    std::uint32_t m_entryCount = 0;

protected:
    // Whole alarm lines only: the print commands work on selected lines.
    bool OnChangingSelection(kw::GridRange& range) override;
    bool OnStartEditing(int row, int col) override { return false; }

private:
    // Appends the line to the alarm log. Returns the cause to tell the operator when
    // the line is lost and he has not been told since a line was last written; else empty.
    std::string WriteLog(const AlarmLine& line);

    // Events go on arriving while a box is open, and a box inside the walk of a
    // poll's alarms would hold the rest of them back: what the events have to tell
    // waits here, in order, and is shown from the event loop, one box at a time.
    void Tell(std::string text);
    void ShowToldMessages();

    CContractConfig& m_config;
    kw::GridControl& m_parameterGrid;
    kw::PrinterPort m_hPrinter;
    // The operator knows that alarm lines are being lost.
    bool m_logRefusalTold = false;
    std::deque<std::string> m_toTell;
    bool m_tellPosted = false;
    bool m_telling = false;
};
