// profileplot: a row of parameters (traces) side by side against one value axis.
// Three series join the traces' current values, their running maxima and their
// running minima; each series is drawn as lines, bars, square markers or vertical
// lines. When more traces are bound than fit, a window of neighbours is shown and
// can be moved. One trace is selected: its minimum and maximum go into the
// Min/Max box, its value into the value box, and a circle can mark its point.
// In the graphic edit dialog the minimum and maximum series show the low and high
// limits, and the operator drags the selected trace's value with the mouse.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/host_window.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/axis_block.h"
#include "plugins/framework/drawing.h"

#include <memory>
#include <string>
#include <vector>

// One point of a series: client pixels and the range code of its value (0 until first mapped).
struct CPlotPoint {
    int x = 0;
    int y = 0;
    int code = 0;
};

class CProfilePlot {
public:
    static constexpr int kDetails = 1;  // GRAPHIC_EDITS_VALUE: no ticks

    // Colour entries.
    enum : int {
        COLOUR_BACKGROUND = 0, COLOUR_VALUE_TEXT = 1, COLOUR_GRID = 2, COLOUR_AXES = 3, COLOUR_CURRENT = 4,
        COLOUR_MAXIMUM = 5, COLOUR_MINIMUM = 6, COLOUR_ABOVE = 7, COLOUR_BELOW = 8, COLOUR_MARKER = 9,
    };
    // Font entries.
    enum : int { FONT_SCALE = 0, FONT_MINMAX = 1, FONT_VALUE = 2, FONT_BUTTON = 3, FONT_VALUE_NAME = 4,
                 FONT_POSITION_TITLE = 5 };
    // The series, by "which".
    enum : int { SERIES_MINIMUM = 0, SERIES_CURRENT = 1, SERIES_MAXIMUM = 2 };
    // Pressed buttons.
    enum : int { PRESSED_NONE = 0, PRESSED_RESET = 1, PRESSED_WINDOW_LEFT = 2, PRESSED_WINDOW_RIGHT = 3,
                 PRESSED_SELECTION_LEFT = 4, PRESSED_SELECTION_RIGHT = 5 };
    // The window strip's squares are this size whatever the print scale.
    static constexpr int kWindowButton = 15;

    // Where everything lies for one target.
    struct Layout {
        int scale = 1;
        int stripHeight = 30;
        int buttonWidth = 50;
        int tickLength = 4;
        int left = 0, top = 0, right = 0, plotBottomLimit = 0;
        kw::CRect resetButton, minMaxBox, valueBox;
        kw::CRect selectionLeft, selectionRight;
        kw::CRect windowStrip, windowLeft, windowRight;
        kw::POINT origin{}, valueEnd{}, positionEnd{};
        int barWidth = 2;
        int visibleCount = 0;
        bool valid = false;
    };

    CProfilePlot() = default;
    virtual ~CProfilePlot() = default;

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
    void TimerTick() {}
    int RequestNumberParameters() const { return m_configuredCount; }

    void Draw(kw::CDC* dc, bool full, int trace, bool printing, const kw::CRect* area);

    // Steps of a draw, reachable for tests of their rules.
    void DoLayout(kw::CDC* dc, const kw::CRect& rect, bool listImage, bool editLayout);
    void DrawScales(kw::CDC* dc, bool gridOnly);
    void DrawSeries(kw::CDC* dc, int which, int colour);
    void MapValue(double value, CPlotPoint& point) const;
    static kw::POINT Intersect(const CPlotPoint& a, const CPlotPoint& b, int row);

    const Layout& CurrentLayout() const { return m_layout; }
    void SetLayout(const Layout& layout) { m_layout = layout; }
    std::vector<CPlotPoint>& Series(int which) { return m_series[which]; }
    const std::vector<kw::COLORREF>& Colours() const { return m_colours; }
    int FirstVisible() const { return m_firstVisible; }
    int SelectedTrace() const { return m_selected; }
    int BoundCount() const { return m_boundCount; }
    double Threshold() const { return m_threshold; }
    const kw::plugin::CBoundParameter& Trace(size_t i) const { return m_traces[i]; }

private:
    struct SavedPicture {
        std::unique_ptr<kw::CBitmap> bitmap;
        kw::CRect area;
    };
    // What a print lays out for the printer and the screen still needs afterwards.
    struct ScreenState {
        Layout layout;
        std::vector<CPlotPoint> series[3];
        int firstVisible = 0;
        bool editLayout = false;
        bool markerShown = false;
    };

    void DrawMinMax(kw::CDC* dc);
    void DrawValueLabel(kw::CDC* dc);
    void DrawButton(kw::CDC* dc, bool pressed);
    void DrawWindowStrip(kw::CDC* dc);
    void DrawSelectionButtons(kw::CDC* dc);
    void DrawArrow(kw::CDC* dc, const kw::CRect& button, bool right, bool pushed);
    void ShowMarker(kw::CDC* dc, bool show);
    void DiscardSavedPictures();
    void Erase(kw::CDC* dc, bool& drawn);
    void MapMinMax(size_t trace);
    void ClampWindow();
    int SeriesStyle(int which) const;
    kw::COLORREF Colour(int index) const;
    bool SelectedValid() const { return m_selected >= 0 && static_cast<size_t>(m_selected) < m_traces.size(); }

    SavedPicture m_savedMarker, m_savedValuePointer, m_savedPositionPointer;
    bool m_markerShown = false;
    int m_pressed = PRESSED_NONE;
    bool m_printing = false;
    int m_boundCount = 0;
    double m_threshold = 0;
    std::vector<kw::plugin::CBoundParameter> m_traces;
    bool m_dragging = false;
    bool m_editLayout = false;
    kw::CWnd* m_host = nullptr;
    int m_selected = 0;
    Layout m_layout;
    kw::plugin::AxisBlock m_axis;
    int m_markerFlags = 0;
    std::vector<kw::COLORREF> m_colours;
    std::string m_fonts[6];
    std::string m_resetLabel, m_title1, m_title2;
    int m_configuredCount = 0;
    int m_currentStyle = 0, m_minMaxStyle = 0;
    int m_selectionButtons = 0;
    int m_valueBoxShown = 0;
    int m_gridWord = 0;
    int m_firstVisible = 0;
    std::vector<std::string> m_names;
    std::vector<CPlotPoint> m_series[3];
};
