// dialmeter: a ring-shaped scale over an arc, ticks and labels outside the ring,
// a triangular pointer across it, the value and units inside the arc, optional
// min/max marks and over- and under-range marks just beyond the ring's ends.
// Angles are degrees clockwise from twelve o'clock.
#pragma once

#include "plugins/framework/drawing.h"
#include "plugins/framework/meter_block.h"

#include <string>
#include <string_view>

// A four-point shape filled with the polygon filler.
class CQuadShape {
public:
    virtual ~CQuadShape() = default;
    void Fill(kw::CDC* dc, kw::COLORREF colour) const;
    kw::POINT m_points[4] = {};
};

class CDialMeter : public kw::plugin::CMeterBlock {
public:
    // The geometry of the last full drawing (tests read it).
    double OuterRadius() const { return m_outer; }
    double InnerRadius() const { return m_inner; }
    kw::CPoint Centre() const { return {m_cx, m_cy}; }
    const kw::CRect& ValueRect() const { return m_valueRect; }
    int Sweep() const { return m_sweep; }
    int StartAngle() const { return m_start; }
    const kw::plugin::CTriangleShape& PointerHit() const { return m_pointerHit; }

    void ComputeGeometry(kw::CDC* dc, const kw::CRect& face);
    // The angle of a client point about the centre, radians, carried past the start.
    double PointToAngle(kw::CPoint point) const;
    // The point at `angle` degrees and radius `r` about the centre.
    kw::POINT At(double angle, double r) const;

protected:
    bool ParseOwnItems(const kw::plugin::DefinitionReader& definition, int& index) override;
    void DrawFull(kw::CDC* dc, const kw::CRect& client) override;
    void DrawMinMax(kw::CDC* dc, const kw::CRect& client) override { DrawMarks(dc, client, true); }
    void EraseValue(kw::CDC* dc) override;
    void DrawValue(kw::CDC* dc, double value, bool full, bool trackedMoved) override;
    void DrawIndicator(kw::CDC* dc, bool over, bool on) override;
    bool HitsHandle(kw::CPoint point) override;
    double DragFraction(kw::CPoint point) override;
    void DrawPreview(kw::CDC* dc, const kw::CRect& item) override;

private:
    void DrawFace(kw::CDC* dc);
    void DrawScale(kw::CDC* dc);
    void DrawPointer(kw::CDC* dc, double fraction, kw::COLORREF colour);
    void DrawMarks(kw::CDC* dc, const kw::CRect& client, bool draw);
    void DrawOverRange(kw::CDC* dc);
    void DrawUnderRange(kw::CDC* dc);
    void CheckOverRange(kw::CDC* dc, double value);
    void CheckUnderRange(kw::CDC* dc, double value);
    // Escapement (tenths of a degree) and origin of a text running along the radius at `q`.
    static int RadialEscapement(double q);
    kw::POINT IndicatorOrigin(kw::CDC* dc, double q, const char* text);
    double RawFraction(kw::CPoint point) const;

    int m_start = 0;   // 0 to 359
    int m_sweep = 1;   // 1 to 360
    double m_outer = 0;
    double m_inner = 0;
    double m_markRadius = 0;
    int m_cx = 0;
    int m_cy = 0;
    kw::CRect m_valueRect;
    kw::POINT m_overOrigin;
    kw::POINT m_underOrigin;
    kw::plugin::CTriangleShape m_pointerHit;
    CQuadShape m_underMark;
    CQuadShape m_overMark;
    double m_lastDragFraction = 0;
};
