// Drawing pieces several graphic kinds share: one bound parameter element with
// its running minimum and maximum, the pen of a colour-list entry, fonts, pens and
// brushes selected for a scope, the pair that saves and restores the pixels under
// a rectangle, a triangle with its hit test, the rectangle a drawing fills, and
// the screen-paint and print bodies.
#pragma once

#include "app/model/parameter.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"
#include "platform/gui/print_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw::plugin {

// One bound element of a host record, held by value in the graphic, in binding order.
struct CBoundParameter {
    CParameter* m_record = nullptr;  // the host's, not owned
    double m_lastDrawn = 0;
    int m_element = 0;               // 0: the current value
    double m_maximum = 0;
    double m_minimum = 0;
    int m_state = 0;                 // the kind's own

    CBoundParameter() = default;
    // Binds the element: minimum and maximum start at its present value, state 0.
    CBoundParameter(CParameter* record, int element);

    // The element's double value now (0 for an element index out of range).
    double Value() const;

    void ResetMinimum() { m_minimum = Value(); }
    void ResetMaximum() { m_maximum = Value(); }
    void ResetMinMax() { ResetMaximum(); ResetMinimum(); }
    bool UpdateMinimum();
    bool UpdateMaximum();
    bool HasNoValue() const;
    double ChangeSinceDrawn() const;
    void StoreDrawnValue() { m_lastDrawn = Value(); }
};

// Element 0's raw value from the block the record's signedness selects, as signed 32 bits.
int32_t CurrentRawValue(const CParameter& record);

// A font from a definition description selected until the scope ends (none when
// it cannot be made: the context's font stays).
class FontScope {
public:
    FontScope(CDC* dc, const std::string& description, int escapement = 0);
    ~FontScope();
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    CDC* dc_;
    std::unique_ptr<CFont> font_;
    CFont* old_ = nullptr;
};

// A one-pixel solid pen selected until the scope ends.
class PenScope {
public:
    PenScope(CDC* dc, COLORREF colour, int width = 1);
    ~PenScope();
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    CDC* dc_;
    CPen pen_;
    CPen* old_ = nullptr;
};

// A solid brush selected until the scope ends.
class BrushScope {
public:
    BrushScope(CDC* dc, COLORREF colour);
    ~BrushScope();
    BrushScope(const BrushScope&) = delete;
    BrushScope& operator=(const BrushScope&) = delete;

private:
    CDC* dc_;
    CBrush brush_;
    CBrush* old_ = nullptr;
};

// A graphic of one record's element 0 that draws itself whole on a paint, an
// update of that record and a print (readout, statelabel, imageflag).
class CSingleRecordGraphic {
public:
    virtual ~CSingleRecordGraphic() = default;

    void Paint(CDC* dc) {
        if (!m_record) return;
        ForgetDrawn();
        Draw(dc, false, nullptr);
    }
    void AssignParameter(CParameter* record, int element) {
        (void)element;  // element 0 always
        ForgetDrawn();
        m_record = record;
    }
    void ParameterUpdate(CDC* dc, CParameter* record) {
        if (IsParameterUsed(record)) Draw(dc, false, nullptr);
    }
    bool IsParameterUsed(CParameter* record) const {
        return m_record && record && record->m_number == m_record->m_number;
    }
    void Print(CDC* dc, CPrintInfo* info, const CRect& area) {
        (void)info;
        ForgetDrawn();
        Draw(dc, true, &area);
    }

    // On the screen (the window's client area) or on a printer (the area).
    virtual void Draw(CDC* dc, bool printing, const CRect* area) = 0;

protected:
    // The next drawing must not rely on what the last one left (a graphic that
    // skips unchanged updates forgets here what it drew).
    virtual void ForgetDrawn() {}

    CParameter* m_record = nullptr;  // the host's
};

// A solid pen of width 1 in entry `index` of the graphic's colour list; null when
// there is no such entry or the pen cannot be made.
std::unique_ptr<CPen> CreateColourPen(const std::vector<COLORREF>& colours, int index);

// The pixels of `rect` clipped to the device (0 to its horizontal and vertical
// resolution) copied into a new bitmap; null for an empty rectangle.
std::unique_ptr<CBitmap> SaveUnder(CDC* dc, const RECT& rect);
// Copies `saved` back to the same clipped rectangle's top-left corner.
void RestoreUnder(CDC* dc, const RECT& rect, CBitmap* saved);
// SaveUnder into `saved`, whose picture is reused when it has the area's size (a
// marker moved at every polled value saves the same area each time). False, with
// `saved` kept for later, when nothing could be saved.
bool SaveUnderInto(CDC* dc, const RECT& rect, std::unique_ptr<CBitmap>& saved);

class CTriangleShape {
public:
    CTriangleShape() = default;
    CTriangleShape(POINT a, POINT b, POINT c) : m_points{a, b, c} {}
    virtual ~CTriangleShape() = default;

    // The sign of (B - A) x (P - A): -1, 0 or 1.
    static int EdgeSide(POINT a, POINT b, POINT p);
    // Inside when all three edges, in drawing order, see the point on the same side.
    bool HitTest(int x, int y) const;

    POINT m_points[3] = {};
};

// Where and how a graphic draws: the screen (the host window's client area, the
// layout chosen by the window text) or a printer (the given area, display layout).
struct DrawTarget {
    CDC* dc = nullptr;
    CRect rect;
    bool printing = false;
    bool editLayout = false;
};

// The rectangle a drawing fills: the print area, or on the screen the client area
// of the context's window (handed back through `window` when asked for). False
// when there is neither: nothing is drawn.
bool DrawingRect(CDC* dc, bool printing, const CRect* area, CRect& rect, CWnd** window = nullptr);

// True when the window text selects the edit layout ("EDITMODE" or empty).
bool IsEditLayoutText(const std::string& windowText);
// The screen target of a context; false when the context has no window.
bool ScreenTarget(CDC* dc, DrawTarget& target);
DrawTarget PrintTarget(CDC* dc, const CRect& area);

// The screen paint body of the multi-record kinds: with at least one record bound
// it clears the drag flag and draws the whole graphic; with none it draws nothing.
// G offers HasBoundRecord(), ClearDrag() and DrawAll(const DrawTarget&).
template <class G>
void PaintBody(G& graphic, CDC* dc) {
    if (!graphic.HasBoundRecord()) return;
    DrawTarget target;
    if (!ScreenTarget(dc, target)) return;
    graphic.ClearDrag();
    graphic.DrawAll(target);
}

// The print body: the whole graphic in printing mode (display layout, fonts scaled).
template <class G>
void PrintBody(G& graphic, CDC* dc, const CRect& area) {
    graphic.DrawAll(PrintTarget(dc, area));
}

} // namespace kw::plugin
