/*
 * Shows three bound parameters as one marker inside a perspective box: trace 0 gives the X
 * position, trace 1 gives Y and trace 2 gives Z, each as a percent of its axis. A full Draw lays
 * out the scene and a strip along the bottom holding the View button, value lines, minimum and
 * maximum texts and the reset button, then draws the box and the marker. An update of one trace
 * erases the marker by restoring the pixels saved under it and draws it again. The blink timer,
 * the mouse handlers and the View dialog all work through the same saved pictures, marker
 * rectangle and camera fields. Printing draws with its own layout and then puts every screen field
 * back.
 */
#include "plugins/charts3d/spacepoint/spacepoint.h"

#include "platform/core/numbers.h"
#include "plugins/charts3d/common/view_dialog.h"
#include "plugins/charts3d/common/view_picture.h"
#include "plugins/framework/definition.h"
#include "plugins/framework/drawing.h"
#include "plugins/framework/graph_frame.h"
#include "plugins/framework/host_dc.h"

#include <algorithm>
#include <cmath>

using namespace kw;
using namespace kw::plugin;

// Holds a snapshot of every field a print overwrites. Draw takes it before laying out for the
// printer and copies it back afterward.
struct CSpacePoint::ScreenState {
    int markerShown, viewSet, pointerSize, markerRadius, buttonWidth, stripHeight;
    double distance, scale;
    CRect markerRect, resetRect, minMaxBox, valueBox, sceneRect, viewRect;
    CPointScene scene;
};

// Fields are read in a fixed order through one running index: the Y axis block, pointer flags, two
// unused numbers, twelve colours, the X and Z axis blocks, five flag and camera numbers, the fonts
// and the reset label. The first error returns false, and any members read before it keep their
// new values. Success also drops every bound trace.
bool CSpacePoint::ParseDefinition(const std::string& definitionText) {
    const DefinitionReader definition(definitionText);
    int index = 0;
    int error = 0;
    // The field is converted even when reading it set the error, and the error is then reported.
    auto number = [&](int& out) {
        const std::string field = GetDefinitionField(definition, index++, error);
        out = AtoI(field);
        return error == 0;
    };
    if (!m_yAxis.Read(definition, index, error)) return false;
    if (!number(m_pointerFlags) || !number(m_unused[0]) || !number(m_unused[1])) return false;
    // Exactly twelve colours are read, and Colour gives 0 for any index past them.
    m_colours.assign(12, 0);
    for (COLORREF& colour : m_colours) {
        colour = ParseColourField(definition, index, error);
        if (error) return false;
    }
    if (!m_xAxis.Read(definition, index, error) || !m_zAxis.Read(definition, index, error)) return false;
    if (!number(m_minMaxFlags) || !number(m_valueLines) || !number(m_gridFlags) || !number(m_elevation) ||
        !number(m_rotation))
        return false;
    for (std::string& font : m_fonts) {
        font = MakeFontDescription(definition, index, error);
        if (error) return false;
    }
    m_resetLabel = GetDefinitionField(definition, index++, error);
    if (error) return false;
    m_traces.clear();
    return true;
}

COLORREF CSpacePoint::Colour(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_colours.size() ? m_colours[static_cast<size_t>(index)] : 0;
}

const AxisBlock& CSpacePoint::Axis(int axis) const {
    // Any axis other than X or Y selects Z.
    return axis == AXIS_X ? m_xAxis : axis == AXIS_Y ? m_yAxis : m_zAxis;
}

// Percent of the axis; an axis whose maximum equals its minimum spans 1.
double CSpacePoint::Percent(int axis, double value) const { return Axis(axis).Fraction(value) * 100; }

bool CSpacePoint::HasOrHadValue(int axis) const {
    // True while the trace has a value, or has had one since its state left 0. Traces are indexed
    // by axis, so the caller needs all three traces bound.
    const CBoundParameter& t = m_traces[static_cast<size_t>(axis)];
    return !t.HasNoValue() || t.m_state > 0;
}

void CSpacePoint::Paint(CDC* dc) {
    if (!m_traces.empty()) Draw(dc, true, -1, false, nullptr);
}

void CSpacePoint::AssignParameter(CParameter* record, int element) {
    // A fourth or later assignment is ignored. The order of assignment decides which axis each
    // trace drives.
    if (m_traces.size() >= 3) return;
    m_traces.emplace_back(record, element);
}

void CSpacePoint::ParameterUpdate(CDC* dc, CParameter* record) {
    // A record bound to several traces redraws each of them.
    for (size_t i = 0; i < m_traces.size(); ++i)
        if (m_traces[i].m_record == record) Draw(dc, false, static_cast<int>(i), false, nullptr);
}

bool CSpacePoint::IsParameterUsed(CParameter* record) {
    return std::any_of(m_traces.begin(), m_traces.end(),
                       [record](const CBoundParameter& t) { return t.m_record == record; });
}

void CSpacePoint::Print(CDC* dc, CPrintInfo* info, const CRect& area) {
    (void)info;
    const int saved = dc->SaveDC();
    Draw(dc, true, -1, true, &area);
    dc->RestoreDC(saved);
}

void CSpacePoint::Draw(CDC* dc, bool full, int trace, bool printing, const CRect* area) {
    if (!dc) return;
    if (m_traces.size() < 3) return;
    CRect rect;
    if (!DrawingRect(dc, printing, area, rect, &m_host)) return;
    // A print lays out for the printer and draws a marker of its own; the screen's
    // layout, camera, marker and saved pictures must all survive it, or the next
    // update on the screen could not take the old marker away.
    const ScreenState screen{m_markerShown, m_viewSet, m_pointerSize, m_markerRadius, m_buttonWidth, m_stripHeight,
                             m_distance, m_scale, m_markerRect, m_resetRect, m_minMaxBox, m_valueBox,
                             m_sceneRect, m_viewRect, m_scene};
    // While m_printing is set, DrawPoint neither saves nor restores pixels and TimerTick does
    // nothing.
    m_printing = printing ? 1 : 0;
    const int savedDC = dc->SaveDC();

    if (full) {
        if (!printing) {
            CRect clip;
            dc->GetClipBox(&clip);
            // A paint that covers only part of the rectangle draws nothing. Instead the whole
            // window is invalidated, so the next paint redraws the graphic whole.
            if (clip != rect) {
                m_host->Invalidate(true);
                dc->RestoreDC(savedDC);
                return;
            }
        }
        Layout(dc, rect.left, rect.top, rect.right, rect.bottom, false);
        dc->IntersectClipRect(&rect);
        dc->FillSolidRect(&rect, Colour(COLOUR_BACKGROUND));
        dc->MoveTo(rect.left, rect.bottom - m_stripHeight);
        dc->LineTo(rect.right, rect.bottom - m_stripHeight);
        DrawButton(dc, false);
        DrawViewButton(dc, false);
        if (m_valueLines)
            for (int i = 0; i < 3; ++i) DrawValueLine(dc, i);
        DrawMinMax(dc);
        DrawAxisBox(dc, true);
        if (!printing) {
            // The old marker's screen pictures are dropped because the background under them was
            // just repainted. A print keeps them for the screen.
            m_savedScene.reset();
            m_savedMarker.reset();
        }
        m_markerShown = 0;
        // Passing the X axis recomputes X only. The marker appears only if the codes stored for Y
        // and Z by earlier updates are nonzero too.
        DrawPoint(dc, AXIS_X, false);
    } else if (trace >= 0 && trace < 3) {
        // An update before any paint has no layout yet: make it, drawing nothing.
        if (!m_viewSet) Layout(dc, rect.left, rect.top, rect.right, rect.bottom, false);
        CBoundParameter& t = m_traces[static_cast<size_t>(trace)];
        bool changed = false;
        // A trace without a value that never had one draws nothing. A trace that lost its value
        // still redraws its texts.
        if (t.HasNoValue()) {
            if (t.m_state == 0) {
                dc->RestoreDC(savedDC);
                return;
            }
            changed = true;
        }
        if (t.m_state == 0) {
            t.m_state = 1;
            t.ResetMinMax();
            changed = true;
        }
        // If either extreme moved, or the trace just started or lost its value, the min/max texts
        // are redrawn.
        if (t.UpdateMaximum()) changed = true;
        if (t.UpdateMinimum()) changed = true;
        if (changed) DrawMinMax(dc);
        if (m_valueLines) DrawValueLine(dc, trace);
        // Marker drawing is clipped to the scene. The current value is stored as the drawn one
        // before the erase and redraw, since DrawPoint reads it.
        dc->IntersectClipRect(&m_sceneRect);
        t.StoreDrawnValue();
        DrawPoint(dc, trace, true);
        DrawPoint(dc, trace, false);
    }
    dc->RestoreDC(savedDC);
    // After a print every screen field comes back from the snapshot, so the next screen update
    // erases the marker the screen actually shows.
    if (printing) {
        m_markerShown = screen.markerShown;
        m_viewSet = screen.viewSet;
        m_pointerSize = screen.pointerSize;
        m_markerRadius = screen.markerRadius;
        m_buttonWidth = screen.buttonWidth;
        m_stripHeight = screen.stripHeight;
        m_distance = screen.distance;
        m_scale = screen.scale;
        m_markerRect = screen.markerRect;
        m_resetRect = screen.resetRect;
        m_minMaxBox = screen.minMaxBox;
        m_valueBox = screen.valueBox;
        m_sceneRect = screen.sceneRect;
        m_viewRect = screen.viewRect;
        m_scene = screen.scene;
        m_printing = 0;
    }
}

void CSpacePoint::Layout(CDC* dc, int left, int top, int right, int bottom, bool preview) {
    // Sizes scale with the print scale. At scale 1 the strip and buttons are 50 pixels, and the
    // marker radius and pointer size are 5. The tick length stays 5 box units either way.
    const int s = PrintScale(dc);
    m_stripHeight = 50 * s;
    m_buttonWidth = 50 * s;
    m_markerRadius = 5 * s;
    m_pointerSize = 5 * s;
    m_tickLength = 5;
    // The scene ends one pixel above the strip. A preview has no strip, so its scene ends one
    // pixel above the bottom.
    m_sceneRect = preview ? CRect(left, top, right, bottom - 1) : CRect(left, top, right, bottom - m_stripHeight - 1);
    if (preview) {
        // A preview gets a zero-size reset rectangle at the corner and empty View, min/max and
        // value boxes.
        m_resetRect = CRect(right, bottom, right, bottom);
        m_viewRect = CRect();
        m_minMaxBox = CRect();
        m_valueBox = CRect();
    } else {
        m_resetRect = CRect(right - m_buttonWidth, bottom - m_stripHeight + 1, right, bottom);
        m_viewRect = CRect(left, bottom - m_stripHeight + 1, left + m_buttonWidth, bottom);
        const int stripTop = bottom - m_stripHeight + 1;
        if (!m_valueLines) {
            m_valueBox = CRect();
            m_minMaxBox = CRect(m_viewRect.right + 1, stripTop, m_resetRect.left - 1, bottom);
        } else {
            const int from = m_viewRect.right + 1;
            // With value lines on, the value box takes 5/12 of the space between the buttons. For
            // a rectangle from 0 to 600, the View button spans 0 to 50, reset spans 550 to 600,
            // the value box spans 51 to 258 and the min/max box spans 259 to 549.
            m_valueBox = CRect(from, stripTop, from + (m_resetRect.left - from) * 5 / 12, bottom);
            m_minMaxBox = CRect(m_valueBox.right + 1, stripTop, m_resetRect.left - 1, bottom);
        }
    }
    m_scene.m_centreX = left + (right - left) / 2;
    // The vertical centre is the middle of the scene rectangle, not of the whole rectangle.
    m_scene.m_centreY = top + (m_sceneRect.bottom - top) / 2;
    const bool first = !m_viewSet;
    // Only the first layout after m_viewSet is cleared sets the distance to 400 and fits the
    // scale. Later layouts keep the current values, whether they came from the View dialog or a
    // loaded file.
    if (first) {
        m_viewSet = 1;
        m_distance = 400.0;
    }
    // The camera is rebuilt from the current rotation and elevation on every layout, so a change
    // shows at the next full draw.
    m_scene.SetCamera(m_distance, m_rotation, m_elevation);
    // The offset moves the box's middle, (50, 50, 50), to the world origin, which projects to the
    // scene centre.
    m_scene.m_offset = CPoint3D(-50, -50, -50);
    if (first) m_scale = FirstProjectionScale(m_scene, CRect(left, top, right, m_sceneRect.bottom));
    // m_scale holds the screen scale. Multiplying it by the print scale keeps the printed box in
    // proportion.
    m_scene.m_scale = s * m_scale;
}

void CSpacePoint::DrawAxisBox(CDC* dc, bool labels) {
    dc->IntersectClipRect(&m_sceneRect);
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    dc->SetTextColor(Colour(COLOUR_LABELS));
    ScopedPen axes(dc, m_colours, COLOUR_AXES);
    const int q = m_pointerSize;
    const bool left = ZOnLeft();
    const double t = m_tickLength;

    auto line = [&](const CPoint3D& a, const CPoint3D& b) {
        m_scene.MoveTo3D(dc, a);
        m_scene.LineTo3D(dc, b);
    };
    auto grid = [&](int colour, const CPoint3D& foot, const CPoint3D& a, const CPoint3D& b) {
        ScopedPen pen(dc, m_colours, colour);
        line(foot, a);
        line(foot, b);
    };
    // A label beside the Z axis at screen point s, measured in the current font.
    auto zText = [&](POINT s, const std::string& text) {
        const CSize size = dc->GetTextExtent(text);
        dc->TextOut(left ? s.x - size.cx - q : s.x + q, s.y - size.cy / 2, text);
    };

    for (int axis = 0; axis < 3; ++axis) {
        const AxisBlock& a = Axis(axis);
        const CPoint3D end = axis == AXIS_X ? CPoint3D(100, 0, 0) : axis == AXIS_Y ? CPoint3D(0, 100, 0) : CPoint3D(0, 0, 100);
        line(CPoint3D(0, 0, 0), end);
        // An axis without a positive step gets only its line, with no ticks, grid lines, labels or
        // name.
        if (!(a.step > 0)) continue;
        // Position on the box of percent p along this axis, moved across it by d.
        auto at = [axis](double p, double d) {
            return axis == AXIS_X ? CPoint3D(p, d, 0) : axis == AXIS_Y ? CPoint3D(d, p, 0) : CPoint3D(0, 0, p);
        };
        // X ticks and labels stand off toward negative y, and Y ticks and labels toward negative
        // x.
        const CPoint3D across = axis == AXIS_X ? CPoint3D(0, -1, 0) : CPoint3D(-1, 0, 0);
        const int gridColour = COLOUR_X_GRID + axis;
        // Each axis has two grid bits: X uses 1 for major and 2 for minor, Y uses 4 and 8, and Z
        // uses 16 and 32.
        const int majorBit = 1 << (2 * axis), minorBit = 2 << (2 * axis);
        auto gridAt = [&](double p) {
            // A grid line at percent p runs along the floor and up a back wall. For X, the lines
            // run from (p, 0, 0) to (p, 100, 0) and to (p, 0, 100).
            if (axis == AXIS_X) grid(gridColour, at(p, 0), CPoint3D(p, 100, 0), CPoint3D(p, 0, 100));
            else if (axis == AXIS_Y) grid(gridColour, at(p, 0), CPoint3D(100, p, 0), CPoint3D(0, p, 100));
            else grid(gridColour, at(p, 0), CPoint3D(0, 100, p), CPoint3D(100, 0, p));
        };
        const int minor = std::clamp(a.minorTicks, 0, kMaxMinorTicks);
        std::unique_ptr<CFont> labelFont;
        CFont* oldFont = nullptr;
        // Major ticks start one step past the offset and stop after 100 or after kMaxMajorTicks
        // ticks.
        double p = a.offset + a.step;
        for (int n = 0; p <= 100 && n < kMaxMajorTicks; ++n, p += a.step) {
            if (axis == AXIS_Z) {
                const POINT s = m_scene.Project(at(p, 0));
                dc->MoveTo(s);
                // Z ticks are drawn in screen pixels, reaching sideways by the pointer size on the
                // side ZOnLeft picks.
                dc->LineTo(left ? s.x - q : s.x + q, s.y);
            } else {
                line(at(p, -t), at(p, 0));
            }
            if (labels) {
                if (n == 0) {
                    // The label font is made at the first tick and kept for the axis's remaining
                    // labels, then deselected after the loop.
                    labelFont = axis == AXIS_Z ? CreateDefinitionFont(dc, m_fonts[FONT_TICKS], 0)
                                               : m_scene.CreateAxisFont(dc, at(p, -t), across, m_fonts[FONT_TICKS]);
                    if (labelFont) oldFont = dc->SelectObject(labelFont.get());
                }
                // Labels map the percent back to a value. With minimum 0, maximum 50 and p = 40,
                // the label shows 20.
                const std::string text = FormatValue(a.minimum + (a.maximum - a.minimum) * p / 100, a.decimals);
                if (axis == AXIS_Z) zText(m_scene.Project(at(p, 0)), text);
                else m_scene.TextAlongAxis(dc, at(p, -t), text);
            }
            if (m_gridFlags & majorBit) gridAt(p);
            for (int k = 1; k <= minor; ++k) {
                // Minor ticks fall between the previous major tick and this one. With step 20 and
                // three minor ticks, they stand at p - 5, p - 10 and p - 15.
                const double m = p - k * a.step / (minor + 1);
                if (axis == AXIS_Z) {
                    const POINT s = m_scene.Project(at(m, 0));
                    dc->MoveTo(s);
                    dc->LineTo(left ? s.x - q / 2 : s.x + q / 2, s.y);
                } else {
                    // Minor ticks on X and Y reach 2 units out, against the tick length for major
                    // ticks.
                    line(at(m, -2), at(m, 0));
                }
                if (m_gridFlags & minorBit) gridAt(m);
            }
        }
        if (labelFont) dc->SelectObject(oldFont);
        if (!labels) continue;
        if (axis == AXIS_Z) {
            CSize size;
            {
                ScopedFont measure(dc, m_fonts[FONT_TICKS]);
                // The Z name is measured in the tick font, then drawn in its own font.
                size = dc->GetTextExtent(a.name);
            }
            ScopedFont font(dc, m_fonts[FONT_Z_NAME]);
            const POINT s = m_scene.Project(CPoint3D(0, 0, 110));
            // A name the camera puts above the box's rectangle comes down to its top
            // edge when the rectangle has room for it, rather than being cut off.
            int y = s.y - size.cy / 2;
            if (y < m_sceneRect.top && m_sceneRect.Height() >= size.cy) y = m_sceneRect.top;
            dc->TextOut(left ? s.x - size.cx - q : s.x + q, y, a.name);
        } else {
            // The X and Y names take their text angle from the position after the loop's last
            // step, and they stand at 110 on their axis.
            std::unique_ptr<CFont> nameFont =
                m_scene.CreateAxisFont(dc, at(p, -t), across, m_fonts[axis == AXIS_X ? FONT_X_NAME : FONT_Y_NAME]);
            CFont* old = nameFont ? dc->SelectObject(nameFont.get()) : nullptr;
            m_scene.TextAlongAxis(dc, axis == AXIS_X ? CPoint3D(110, 0, 0) : CPoint3D(0, 110, 0), a.name);
            if (nameFont) dc->SelectObject(old);
        }
    }
}

void CSpacePoint::DrawMarkerEllipse(CDC* dc) {
    ScopedPen pen(dc, m_colours, COLOUR_MARKER);
    ScopedBrush brush(dc, Colour(COLOUR_MARKER));
    // The ellipse sits one pixel inside the marker rectangle.
    dc->Ellipse(m_markerRect.left + 1, m_markerRect.top + 1, m_markerRect.right - 1, m_markerRect.bottom - 1);
}

void CSpacePoint::DrawPoint(CDC* dc, int axis, bool erase) {
    if (!HasOrHadValue(axis)) return;
    // Erasing restores the scene picture saved before the marker was drawn and forgets both
    // pictures. A print never erases.
    if (erase) {
        if (m_printing) return;
        if (m_savedScene) RestoreUnder(dc, m_sceneRect, m_savedScene.get());
        m_savedScene.reset();
        m_savedMarker.reset();
        m_markerShown = 0;
        return;
    }
    // Only one marker is shown at a time; another draw is ignored until an erase.
    if (m_markerShown) return;
    const CBoundParameter& t = m_traces[static_cast<size_t>(axis)];
    double c = Percent(axis, t.m_lastDrawn);
    int code = RANGE_INSIDE;
    // Not a number counts as below the range, like every axis of the framework.
    if (!(c >= 0)) {
        m_under[axis] = 1;
        m_underPhase = 1;
        c = 0;
        code = RANGE_BELOW;
    } else {
        m_under[axis] = 0;
    }
    if (c > 100) {
        m_over[axis] = 1;
        m_overPhase = 1;
        c = 100;
        code = RANGE_ABOVE;
    } else {
        m_over[axis] = 0;
    }
    (axis == AXIS_X ? m_point.x : axis == AXIS_Y ? m_point.y : m_point.z) = c;
    m_codes[axis] = code;
    // The marker is drawn only when all three stored codes are nonzero. Each axis sets its code in
    // its own call.
    if (!m_codes[0] || !m_codes[1] || !m_codes[2]) return;

    ScopedPen pen(dc, m_colours, COLOUR_MARKER);
    m_markerShown = 1;
    const POINT s = m_scene.Project(m_point);
    const int r = m_markerRadius;
    // The rectangle reaches one pixel past the radius on each side, and its edges are added
    // through AddPixels just as Project's coordinates are.
    m_markerRect = CRect(AddPixels(s.x, -r - 1), AddPixels(s.y, -r - 1), AddPixels(s.x, r + 1), AddPixels(s.y, r + 1));
    if (!m_printing) {
        // Both pictures are taken before the marker is drawn: the scene picture is for erasing,
        // and the marker picture is for blinking.
        m_savedScene = SaveUnder(dc, m_sceneRect);
        m_savedMarker = SaveUnder(dc, m_markerRect);
    }
    {
        ScopedBrush brush(dc, Colour(COLOUR_MARKER));
        dc->Ellipse(m_markerRect.left + 1, m_markerRect.top + 1, m_markerRect.right - 1, m_markerRect.bottom - 1);
    }
    auto line = [&](const CPoint3D& a, const CPoint3D& b) {
        m_scene.MoveTo3D(dc, a);
        m_scene.LineTo3D(dc, b);
    };
    const CPoint3D& p = m_point;
    // Bit 1 draws an arrowhead on the Y axis at the point's y, bit 2 one on the X axis at its x,
    // and bit 4 a screen-space one on the Z axis.
    if (m_pointerFlags & 1) {
        line(CPoint3D(0, p.y, 0), CPoint3D(-5, p.y + 2, 0));
        line(CPoint3D(0, p.y, 0), CPoint3D(-5, p.y - 2, 0));
    }
    if (m_pointerFlags & 2) {
        line(CPoint3D(p.x, 0, 0), CPoint3D(p.x + 2, -5, 0));
        line(CPoint3D(p.x, 0, 0), CPoint3D(p.x - 2, -5, 0));
    }
    if (m_pointerFlags & 4) {
        const int q = m_pointerSize;
        const POINT z = m_scene.Project(CPoint3D(0, 0, p.z));
        const int x = ZOnLeft() ? z.x - q : z.x + q;
        dc->MoveTo(z);
        dc->LineTo(x, z.y - q / 2);
        dc->MoveTo(z);
        dc->LineTo(x, z.y + q / 2);
    }
    // Bit 2 of the min/max flags draws a line through the point for each axis, from the trace's
    // minimum to its maximum, both clamped to 0 to 100.
    if (m_minMaxFlags & 2) {
        auto clampPercent = [this](int a, double v) {
            const double c = Percent(a, v);
            return !(c >= 0) ? 0.0 : (c > 100 ? 100.0 : c);
        };
        for (int a = 0; a < 3; ++a) {
            const CBoundParameter& tr = m_traces[static_cast<size_t>(a)];
            CPoint3D lo = p, hi = p;
            (a == AXIS_X ? lo.x : a == AXIS_Y ? lo.y : lo.z) = clampPercent(a, tr.m_minimum);
            (a == AXIS_X ? hi.x : a == AXIS_Y ? hi.y : hi.z) = clampPercent(a, tr.m_maximum);
            ScopedPen range(dc, m_colours, COLOUR_X_RANGE + a);
            line(lo, hi);
        }
    }
}

void CSpacePoint::DrawMinMax(CDC* dc) {
    // Bit 1 of the min/max flags turns the texts on.
    if (!(m_minMaxFlags & 1)) return;
    CRect box = m_minMaxBox;
    dc->FillSolidRect(&box, Colour(COLOUR_BACKGROUND));
    ScopedFont font(dc, m_fonts[FONT_MINMAX]);
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    // There is one row per axis, with the minimum in the left half and the maximum in the right
    // half.
    const int rowHeight = box.Height() / 3;
    const int mid = box.left + box.Width() / 2;
    for (int a = 0; a < 3; ++a) {
        if (!HasOrHadValue(a)) continue;
        const CBoundParameter& t = m_traces[static_cast<size_t>(a)];
        const int top = box.top + a * rowHeight;
        CRect low(box.left, top, mid, top + rowHeight);
        CRect high(mid, top, box.right, top + rowHeight);
        dc->SetTextColor(Colour(COLOUR_LOWEST));
        dc->DrawText(Axis(a).Format(t.m_minimum), &low, kLeftCentredLine);
        dc->SetTextColor(Colour(COLOUR_HIGHEST));
        dc->DrawText(Axis(a).Format(t.m_maximum), &high, kLeftCentredLine);
    }
}

void CSpacePoint::DrawValueLine(CDC* dc, int axis) {
    // An empty box draws nothing; this is the case when value lines are off and in a preview.
    if (m_valueBox.IsRectEmpty()) return;
    const int rowHeight = m_valueBox.Height() / 3;
    CRect row(m_valueBox.left, m_valueBox.top + axis * rowHeight, m_valueBox.right,
              m_valueBox.top + (axis + 1) * rowHeight);
    // The row is cleared even when the trace has no value, so an old value does not stay on the
    // screen.
    dc->FillSolidRect(&row, Colour(COLOUR_BACKGROUND));
    if (!HasOrHadValue(axis)) return;
    static const char* const kNames[] = {" X: ", " Y: ", " Z: "};
    const AxisBlock& a = Axis(axis);
    // Axis 0, for example, shows " X: " followed by the formatted value and the axis units.
    const std::string text = kNames[axis] + a.Format(m_traces[static_cast<size_t>(axis)].Value()) + " " + a.units;
    ScopedFont font(dc, m_fonts[FONT_VALUES]);
    dc->SetTextColor(Colour(COLOUR_MARKER));
    dc->SetBkColor(Colour(COLOUR_BACKGROUND));
    dc->SetBkMode(OPAQUE);
    dc->DrawText(text, &row, kLeftCentredLine);
}

void CSpacePoint::DrawButton(CDC* dc, bool pressed) {
    DrawResetButton(dc, m_resetRect, pressed, m_fonts[FONT_RESET], m_resetLabel);
}

void CSpacePoint::DrawViewButton(CDC* dc, bool pressed) {
    CRect edge = m_viewRect;
    dc->DrawEdge(&edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    CRect inner = m_viewRect;
    inner.DeflateRect(2, 2);
    ViewButtonPicture().Draw(dc, inner);
}

void CSpacePoint::Blink(int& phase) {
    // This works only when the host gives a device context. Each call flips the phase, drawing the
    // ellipse on 1 and restoring the saved pixels on 0.
    if (HostDC dc{m_host}) {
        phase = phase ? 0 : 1;
        if (phase) DrawMarkerEllipse(dc);
        else if (m_savedMarker) RestoreUnder(dc, m_markerRect, m_savedMarker.get());
    }
}

void CSpacePoint::TimerTick() {
    // Before the first marker there is nothing on the screen to blink.
    if (m_printing || !m_markerShown) return;
    // Over and under keep separate phases, and both may toggle the same marker in one tick.
    if (m_over[0] || m_over[1] || m_over[2]) Blink(m_overPhase);
    if (m_under[0] || m_under[1] || m_under[2]) Blink(m_underPhase);
}

void CSpacePoint::LeftMouseDown(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host) return;
    if (m_resetRect.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawButton(dc, true);
        m_host->SetCapture();
        // m_buttonPressed is 1 for reset, 2 for View and 0 for neither.
        m_buttonPressed = 1;
    } else if (m_viewRect.PtInRect(point)) {
        if (HostDC dc{m_host}) DrawViewButton(dc, true);
        m_host->SetCapture();
        m_buttonPressed = 2;
    }
}

void CSpacePoint::MouseMove(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host) return;
    // Leaving the pressed button releases capture and redraws it raised. Moving back inside does
    // not press it again.
    if (m_buttonPressed == 1 && !m_resetRect.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_buttonPressed = 0;
        if (HostDC dc{m_host}) DrawButton(dc, false);
    } else if (m_buttonPressed == 2 && !m_viewRect.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_buttonPressed = 0;
        if (HostDC dc{m_host}) DrawViewButton(dc, false);
    }
}

void CSpacePoint::RunViewDialog() {
    // The dialog writes the four camera fields only on OK. m_viewSet stays set, so the next layout
    // keeps the chosen scale and distance.
    CViewDialog::EditCamera(m_rotation, m_elevation, m_scale, m_distance);
}

void CSpacePoint::LeftMouseUp(UINT keyFlags, CPoint point) {
    (void)keyFlags;
    if (!m_host) return;
    // A release on reset clears every trace's minimum and maximum, and a release on View runs the
    // dialog. Either one then redraws the whole graphic; a release elsewhere changes nothing here.
    if (m_resetRect.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_buttonPressed = 0;
        for (CBoundParameter& t : m_traces) t.ResetMinMax();
    } else if (m_viewRect.PtInRect(point)) {
        m_host->ReleaseCapture();
        m_buttonPressed = 0;
        RunViewDialog();
    } else {
        return;
    }
    if (HostDC dc{m_host}) Draw(dc, true, -1, false, nullptr);
}

// Only the camera is stored or loaded here.
void CSpacePoint::Serialize(CArchive& archive) { SerializeCamera(archive, m_scale, m_distance, m_rotation, m_elevation); }

void CSpacePoint::DrawListImage(CDC* dc, const CRect& item) {
    const int saved = dc->SaveDC();
    CRect area = item;
    dc->FillSolidRect(&area, Colour(COLOUR_BACKGROUND));
    // Clearing m_viewSet makes Layout reset the distance to 400 and fit the scale to the item
    // rectangle, which replaces the values the screen used.
    m_viewSet = 0;
    Layout(dc, item.left, item.top, item.right, item.bottom, true);
    // Without labels, the list image is just the box lines, ticks and grid.
    DrawAxisBox(dc, false);
    dc->RestoreDC(saved);
}
