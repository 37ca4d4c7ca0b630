// timetrace: one parameter against time. Each draw while recording adds the
// bound value to a history of fixed length; the history scrolls away from the
// value axis, newest at the axis, in one of four orientations. Ticks from the
// host advance the time base and blink the current-value mark while the value
// lies outside the axis. A run/pause button, a reset button, scroll arrows and
// three context-menu items (run or pause, clear, save as text) work on it.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/host_window.h"
#include "platform/gui/menu.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/axis_block.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// One history entry.
struct CTimeTraceSample {
    int tick = 0;         // the tick counter when the sample was taken
    double value = 0;
    int valid = 0;        // the entry holds a sample
    int breakMark = 0;    // recording was paused right after this sample
};

// A point of the graphic with the range codes of its value and its time.
struct CTimeTraceMapped {
    kw::POINT point{};
    int valueCode = kw::plugin::RANGE_INSIDE;
    int timeCode = kw::plugin::RANGE_INSIDE;
};

class CTimeTrace {
public:
    static constexpr int kDetails = 2;           // GRAPHIC_WANTS_TICKS
    static constexpr int kNumberParameters = 1;

    // Context-menu command ids.
    enum : kw::UINT { ID_RUN_PAUSE = 502, ID_CLEAR = 503, ID_SAVE = 504 };
    // Pressed button codes.
    enum : int { PRESSED_NONE = 0, PRESSED_RESET = 1, PRESSED_RUN = 2, PRESSED_FIRST = 3, PRESSED_SECOND = 4 };
    // Colour entries.
    enum : int {
        COLOUR_BACKGROUND = 0, COLOUR_VALUE_TEXT = 1, COLOUR_GRID = 2, COLOUR_AXES = 3, COLOUR_LINE = 4,
        COLOUR_MINIMUM = 5, COLOUR_MAXIMUM = 6, COLOUR_OVER = 7, COLOUR_UNDER = 8,
    };
    // Font entries.
    enum : int { FONT_SCALE = 0, FONT_MINMAX = 1, FONT_VALUE = 2, FONT_BUTTON = 3, FONT_VALUE_NAME = 4, FONT_TIME_TITLE = 5 };
    // Marks on the value axis.
    enum : int { MARK_CURRENT = 0, MARK_MINIMUM = 1, MARK_MAXIMUM = 2 };

    // Where everything lies for one target.
    struct Layout {
        int scale = 1;
        int stripHeight = 30;
        int buttonWidth = 50;
        int tickLength = 4;
        int stripThickness = 15;
        int plotBottomLimit = 0;
        kw::CRect target;
        kw::CRect resetButton, runButton, valueBox, minMaxBox;
        kw::CRect plot;
        kw::CRect scrollStrip, firstArrow, secondArrow;
        kw::POINT origin{}, valueEnd{}, timeEnd{};
        int valueLength = 0;
        int timeLength = 0;
        bool stripShown = false;
        int window = 1;       // time units shown along the time axis, at least 1
        int scrollStep = 1;   // time units moved by one scroll arrow
        bool valid = false;
    };

    CTimeTrace() = default;
    virtual ~CTimeTrace() = default;

    // The operations the export layer calls.
    bool ParseDefinition(const std::string& definition);
    void Paint(kw::CDC* dc);
    void AssignParameter(CParameter* record, int element);
    void ParameterUpdate(kw::CDC* dc, CParameter* record);
    bool IsParameterUsed(CParameter* record);
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);
    void LeftMouseDown(kw::UINT keyFlags, kw::CPoint point);
    void LeftMouseUp(kw::UINT keyFlags, kw::CPoint point);
    void MouseMove(kw::UINT keyFlags, kw::CPoint point);
    void TimerTick();
    int CreateRightMenu(kw::CMenu* menu, kw::CPoint point);
    void RightMenuAction(kw::UINT id);
    void CommsStateNotification(int state);

    void Draw(kw::CDC* dc, bool full, bool printing, const kw::CRect* printArea);

    // History and recording.
    void AppendSample(int tick, double value);
    // Moves every entry one place towards the oldest; the tick of the oldest sample kept.
    int ShiftHistory();
    void MarkLastSample();
    void ClearHistory();
    void ToggleRun();

    // Steps of a draw, reachable for tests of their rules.
    void DoLayout(kw::CDC* dc, const kw::CRect& rect, bool preview);
    CTimeTraceMapped MapSample(double value, long long timePosition) const;
    std::string FormatTimeLabel(long long time) const;
    // The text export: one line per sample, newest first, CR LF line ends.
    std::string ExportText() const;

    // The buffer as the drawing sees it: its full length, oldest first, entries
    // without a sample before the samples.
    std::vector<CTimeTraceSample> History() const;
    size_t HistoryCapacity() const { return m_capacity; }
    int FillPercentage() const { return m_fillPercentage; }
    int TotalSpan() const { return m_totalSpan; }
    int TickCounter() const { return m_tickCounter; }
    bool Running() const { return m_running != 0; }
    bool PausedByLink() const { return m_pausedByLink != 0; }
    int ScrollOffset() const { return m_scrollOffset; }
    int HistoryLength() const { return m_historyLength; }
    int Orientation() const { return m_orientation; }
    double MinimumSeen() const { return m_minimumSeen; }
    double MaximumSeen() const { return m_maximumSeen; }
    const Layout& CurrentLayout() const { return m_layout; }
    const std::vector<kw::COLORREF>& Colours() const { return m_colours; }

private:
    bool HasValue() const;
    double Value() const;
    kw::COLORREF Colour(int index) const;
    void DrawScales(kw::CDC* dc, bool linesOnly, bool preview);
    void DrawValueScale(kw::CDC* dc, bool linesOnly, bool preview);
    void DrawTimeScale(kw::CDC* dc, bool linesOnly, bool preview);
    void DrawHistory(kw::CDC* dc);
    void DrawEdgeRun(kw::CDC* dc, kw::POINT from, kw::POINT to, int colour);
    kw::POINT ToValueEdge(kw::POINT p, int outCode, int& colour) const;
    void DrawMark(kw::CDC* dc, int which, bool on);
    kw::POINT ClampToAxis(kw::POINT p) const;
    void DrawArrow(kw::CDC* dc, kw::POINT p);
    void UpdateTitle(kw::CDC* dc);
    void DrawMinMax(kw::CDC* dc);
    void DrawValueLabel(kw::CDC* dc);
    void DrawResetButton(kw::CDC* dc, bool pressed);
    void DrawRunButton(kw::CDC* dc, bool pressed);
    void DrawScrollStrip(kw::CDC* dc, int pushed);
    void CheckHigh();
    void CheckLow();
    void SaveHistory();
    void ScrollOlder();
    void ScrollNewer();

    int m_pressedButton = PRESSED_NONE;
    int m_fillPercentage = 0;
    bool m_printing = false;
    double m_currentValue = 0;
    int m_valueSeen = 0;
    int m_tickCounter = 0;
    int m_pausedByLink = 0;
    int m_running = 0;
    int m_element = 0;
    double m_maximumSeen = 0;
    double m_minimumSeen = 0;
    int m_totalSpan = 0;
    double m_threshold = 0.1;
    CParameter* m_record = nullptr;
    int m_lowPhase = 0;
    int m_highPhase = 0;
    int m_belowMinimum = 0;
    int m_aboveMaximum = 0;
    kw::CWnd* m_host = nullptr;
    Layout m_layout;
    // The samples only, oldest first; the buffer's other entries hold none.
    std::deque<CTimeTraceSample> m_samples;
    size_t m_capacity = 0;
    kw::plugin::AxisBlock m_axis;
    int m_markFlags = 0;
    int m_unused[2] = {0, 0};
    std::vector<kw::COLORREF> m_colours;
    std::string m_fonts[6];
    std::string m_resetLabel, m_runLabel, m_pauseLabel, m_clearLabel, m_saveLabel, m_fillWord;
    int m_historyLength = 0;
    std::string m_timeTitle, m_timeUnits;
    double m_timeStep = 0;
    int m_minorTimeTicks = 0;
    int m_timeFormat = 0;
    int m_boxFlags = 0;
    int m_orientation = 0;
    int m_fixedMode = 0;
    int m_fixedLength = 0;
    int m_gridWord = 0;
    int m_scrollOffset = 0;
};
