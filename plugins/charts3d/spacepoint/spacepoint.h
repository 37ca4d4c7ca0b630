// spacepoint: one point given by three parameters (X, Y, Z) in a 3-D axis box
// seen through a camera. A strip below the box holds the view button, optional
// value lines, the lowest and highest values seen and a reset button. A point
// beyond an axis range is drawn on the box's bound and blinks on the host's ticks.
#pragma once

#include "app/model/parameter.h"
#include "platform/core/archive.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/host_window.h"
#include "platform/gui/print_info.h"
#include "plugins/charts3d/common/scene3d.h"
#include "plugins/framework/axis_block.h"
#include "plugins/framework/drawing.h"

#include <memory>
#include <string>
#include <vector>

// Holds everything the host's calls share: the camera, the layout rectangles, colours, fonts and
// the bound traces. The accessors after Draw only read that state.
class CSpacePoint {
public:
    static constexpr int kDetails = 2;  // timer ticks wanted
    // kNumberParameters matches the three entries each in m_codes, m_under and m_over.
    static constexpr int kNumberParameters = 3;

    // These are the valid arguments of Code, which reads m_codes[axis] with no range check.
    enum : int { AXIS_X = 0, AXIS_Y = 1, AXIS_Z = 2 };
    enum : int {
        // Twelve colour indices, starting with COLOUR_BACKGROUND at 0.
        COLOUR_BACKGROUND = 0, COLOUR_X_GRID, COLOUR_Y_GRID, COLOUR_Z_GRID, COLOUR_AXES, COLOUR_LABELS,
        COLOUR_LOWEST, COLOUR_HIGHEST, COLOUR_MARKER, COLOUR_X_RANGE, COLOUR_Y_RANGE, COLOUR_Z_RANGE,
    };
    // Seven font indices, one for each of the seven strings in m_fonts.
    enum : int { FONT_TICKS = 0, FONT_VALUES, FONT_MINMAX, FONT_RESET, FONT_X_NAME, FONT_Y_NAME, FONT_Z_NAME };

    CSpacePoint() = default;
    // The destructor is virtual, so deleting through a pointer to this class runs a derived
    // class's destructor too.
    virtual ~CSpacePoint() = default;

    bool ParseDefinition(const std::string& definition);
    void Paint(kw::CDC* dc);
    void AssignParameter(CParameter* record, int element);
    void ParameterUpdate(kw::CDC* dc, CParameter* record);
    bool IsParameterUsed(CParameter* record);
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);
    void TimerTick();
    void LeftMouseDown(kw::UINT keyFlags, kw::CPoint point);
    void LeftMouseUp(kw::UINT keyFlags, kw::CPoint point);
    void MouseMove(kw::UINT keyFlags, kw::CPoint point);
    void Serialize(kw::CArchive& archive);

    void Draw(kw::CDC* dc, bool full, int trace, bool printing, const kw::CRect* area);

    // What tests read back.
    const CPoint3D& Point() const { return m_point; }
    int Code(int axis) const { return m_codes[axis]; }
    // m_markerShown is kept as an int, and any nonzero value reads as shown.
    bool MarkerShown() const { return m_markerShown != 0; }
    const kw::CRect& MarkerRect() const { return m_markerRect; }
    const kw::CRect& ResetRect() const { return m_resetRect; }
    const kw::CRect& ViewRect() const { return m_viewRect; }
    const kw::CRect& MinMaxBox() const { return m_minMaxBox; }
    const kw::CRect& ValueBox() const { return m_valueBox; }
    const kw::CRect& SceneRect() const { return m_sceneRect; }
    const CPointScene& Scene() const { return m_scene; }
    double CameraDistance() const { return m_distance; }
    double ProjectionScale() const { return m_scale; }
    int Rotation() const { return m_rotation; }
    int Elevation() const { return m_elevation; }

private:
    // The part of the state a print must leave as the screen had it.
    struct ScreenState;

    void Layout(kw::CDC* dc, int left, int top, int right, int bottom, bool preview);
    void DrawAxisBox(kw::CDC* dc, bool labels);
    void DrawPoint(kw::CDC* dc, int axis, bool erase);
    void DrawMinMax(kw::CDC* dc);
    void DrawValueLine(kw::CDC* dc, int axis);
    void DrawButton(kw::CDC* dc, bool pressed);
    void DrawViewButton(kw::CDC* dc, bool pressed);
    void DrawMarkerEllipse(kw::CDC* dc);
    void Blink(int& phase);
    void RunViewDialog();
    // True for rotations below 45 or above 225: 30 and 300 give true, while 45, 100 and 225 give
    // false.
    bool ZOnLeft() const { return m_rotation < 45 || m_rotation > 225; }
    bool HasOrHadValue(int axis) const;
    const kw::plugin::AxisBlock& Axis(int axis) const;
    double Percent(int axis, double value) const;
    kw::COLORREF Colour(int index) const;

    int m_markerShown = 0;
    int m_buttonPressed = 0;
    int m_pointerSize = 5;
    double m_distance = 0;
    double m_scale = 0;
    int m_markerRadius = 5;
    kw::CRect m_markerRect;
    int m_viewSet = 0;
    CPointScene m_scene;
    int m_buttonWidth = 50;
    int m_stripHeight = 50;
    int m_printing = 0;
    int m_tickLength = 5;
    std::vector<kw::plugin::CBoundParameter> m_traces;
    int m_underPhase = 0;
    int m_overPhase = 0;
    // One entry per axis index, AXIS_X to AXIS_Z.
    int m_under[3] = {};
    int m_over[3] = {};
    kw::CWnd* m_host = nullptr;
    kw::CRect m_resetRect, m_minMaxBox, m_valueBox, m_sceneRect, m_viewRect;
    CPoint3D m_point;
    int m_codes[3] = {};
    kw::plugin::AxisBlock m_yAxis;
    std::vector<kw::COLORREF> m_colours;
    std::string m_fonts[7];
    std::string m_resetLabel;
    kw::plugin::AxisBlock m_xAxis;
    kw::plugin::AxisBlock m_zAxis;
    int m_pointerFlags = 0;
    int m_minMaxFlags = 0;
    int m_valueLines = 0;
    int m_gridFlags = 0;
    int m_unused[2] = {};
    int m_elevation = 0;
    int m_rotation = 0;
    // The saved bitmaps are owned here and freed with the object or when replaced.
    std::unique_ptr<kw::CBitmap> m_savedScene;
    std::unique_ptr<kw::CBitmap> m_savedMarker;
};
