/*
 * Implements the shared drawing helpers. A bound element keeps a running minimum and maximum and
 * the value last drawn. The pixels under a rectangle are copied into a bitmap through a memory
 * context and later blitted back. Scope objects select a GDI object and reselect the previous one.
 * Triangles get a hit test, and drawing rectangles and targets are taken from the print area or
 * the window's client area. SaveUnder, SaveUnderInto and RestoreUnder all clip through
 * ClipToDevice, so a saved bitmap lines up with its restore area as long as the rectangle and
 * device are unchanged.
 */
#include "plugins/framework/drawing.h"

#include "plugins/framework/definition.h"
#include "plugins/framework/plugin_api.h"

#include <algorithm>
#include <cmath>

namespace kw::plugin {

namespace {

// Guards every index into the record's m_value and m_noValue arrays.
bool ValidElement(int element) { return element >= 0 && element < kValueElements; }

// The rectangle inside the device's resolution.
CRect ClipToDevice(CDC* dc, const RECT& rect) {
    // On a 1920 by 1080 device, (-10, 5, 2000, 50) becomes (0, 5, 1920, 50). A rectangle wholly
    // off the device comes out empty, which each caller checks.
    CRect r(rect);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, dc->GetDeviceCaps(HORZRES));
    r.bottom = std::min(r.bottom, dc->GetDeviceCaps(VERTRES));
    return r;
}

} // namespace

// m_lastDrawn keeps its 0, so ChangeSinceDrawn measures from 0 until the first StoreDrawnValue.
CBoundParameter::CBoundParameter(CParameter* record, int element)
    : m_record(record), m_element(element) {
    m_maximum = m_minimum = Value();
    m_state = 0;
}

double CBoundParameter::Value() const {
    if (!m_record || !ValidElement(m_element)) return 0;
    return m_record->m_value[m_element];
}

bool CBoundParameter::UpdateMinimum() {
    const double value = Value();
    // Written as a negation, so a NaN value never becomes the minimum. UpdateMaximum does the
    // same.
    if (!(value < m_minimum)) return false;
    m_minimum = value;
    return true;
}

bool CBoundParameter::UpdateMaximum() {
    const double value = Value();
    if (!(value > m_maximum)) return false;
    m_maximum = value;
    return true;
}

// An unbound record or an element out of range counts as having no value.
bool CBoundParameter::HasNoValue() const {
    if (!m_record || !ValidElement(m_element)) return true;
    return m_record->m_noValue[m_element] != 0;
}

double CBoundParameter::ChangeSinceDrawn() const { return std::fabs(Value() - m_lastDrawn); }

std::unique_ptr<CPen> CreateColourPen(const std::vector<COLORREF>& colours, int index) {
    if (index < 0 || static_cast<size_t>(index) >= colours.size()) return nullptr;
    auto pen = std::make_unique<CPen>();
    if (!pen->CreatePen(PS_SOLID, 1, colours[static_cast<size_t>(index)])) return nullptr;
    return pen;
}

// The bitmap has the clipped size and is filled from the clipped top-left. The old bitmap is
// selected back before the memory context is destroyed, so the returned bitmap is no longer held
// by it.
std::unique_ptr<CBitmap> SaveUnder(CDC* dc, const RECT& rect) {
    if (!dc || CRect(rect).IsRectEmpty()) return nullptr;
    const CRect r = ClipToDevice(dc, rect);
    if (r.IsRectEmpty()) return nullptr;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateCompatibleBitmap(dc, r.Width(), r.Height())) return nullptr;
    CBitmap* old = memory.SelectObject(bitmap.get());
    memory.BitBlt(0, 0, r.Width(), r.Height(), dc, r.left, r.top, SRCCOPY);
    memory.SelectObject(old);
    return bitmap;
}

bool SaveUnderInto(CDC* dc, const RECT& rect, std::unique_ptr<CBitmap>& saved) {
    if (!dc || CRect(rect).IsRectEmpty()) return false;
    const CRect r = ClipToDevice(dc, rect);
    if (r.IsRectEmpty()) return false;
    // A missing bitmap, or one of another size, is replaced by a whole new SaveUnder. The early
    // returns above leave `saved` untouched.
    if (!saved || saved->GetSize() != CSize(r.Width(), r.Height())) {
        saved = SaveUnder(dc, rect);
        return saved != nullptr;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return false;
    CBitmap* old = memory.SelectObject(saved.get());
    memory.BitBlt(0, 0, r.Width(), r.Height(), dc, r.left, r.top, SRCCOPY);
    memory.SelectObject(old);
    return true;
}

// Blits the bitmap from its origin to the clipped top-left, so it matches only a save of the same
// rectangle on the same device.
void RestoreUnder(CDC* dc, const RECT& rect, CBitmap* saved) {
    if (!dc || !saved || CRect(rect).IsRectEmpty()) return;
    const CRect r = ClipToDevice(dc, rect);
    if (r.IsRectEmpty()) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CBitmap* old = memory.SelectObject(saved);
    dc->BitBlt(r.left, r.top, r.Width(), r.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

int CTriangleShape::EdgeSide(POINT a, POINT b, POINT p) {
    // Wide arithmetic: far-off points must not overflow into the wrong sign.
    const long long cross = static_cast<long long>(b.x - static_cast<long long>(a.x)) * (p.y - static_cast<long long>(a.y)) -
                            static_cast<long long>(b.y - static_cast<long long>(a.y)) * (p.x - static_cast<long long>(a.x));
    // For a=(0,0), b=(10,0) and p=(0,5), the cross product is 10*5 - 0*0 = 50, giving 1.
    return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
}

// Equal signs on all three edges mean inside for either winding. A point exactly on one edge gives
// 0 there and nonzero on the others, so it tests as outside.
bool CTriangleShape::HitTest(int x, int y) const {
    const POINT p{x, y};
    const int s0 = EdgeSide(m_points[0], m_points[1], p);
    const int s1 = EdgeSide(m_points[1], m_points[2], p);
    const int s2 = EdgeSide(m_points[2], m_points[0], p);
    return s0 == s1 && s1 == s2;
}

bool IsEditLayoutText(const std::string& windowText) {
    return windowText.empty() || windowText == kEditModeWindowText;
}

// When the context has no window, `target` is left as it was.
bool ScreenTarget(CDC* dc, DrawTarget& target) {
    CWnd* window = dc ? dc->GetWindow() : nullptr;
    if (!window) return false;
    target.dc = dc;
    window->GetClientRect(&target.rect);
    target.printing = false;
    target.editLayout = IsEditLayoutText(window->GetWindowText());
    return true;
}

DrawTarget PrintTarget(CDC* dc, const CRect& area) {
    DrawTarget target;
    target.dc = dc;
    target.rect = area;
    target.printing = true;
    target.editLayout = false;
    return target;
}

int32_t CurrentRawValue(const CParameter& record) {
    return record.m_signed ? record.m_rawSigned[VE_CURRENT] : static_cast<int32_t>(record.m_rawUnsigned[VE_CURRENT]);
}

// old_ is set only when the font was made. The destructor body reselects it before font_ is
// destroyed, so the font is never deleted while still selected.
FontScope::FontScope(CDC* dc, const std::string& description, int escapement)
    : dc_(dc), font_(CreateDefinitionFont(dc, description, escapement)) {
    if (font_) old_ = dc_->SelectObject(font_.get());
}

FontScope::~FontScope() {
    if (font_ && old_) dc_->SelectObject(old_);
}

// As in FontScope, the previous pen is restored only when this pen was created and selected.
PenScope::PenScope(CDC* dc, COLORREF colour, int width) : dc_(dc) {
    if (pen_.CreatePen(PS_SOLID, width, colour)) old_ = dc_->SelectObject(&pen_);
}

PenScope::~PenScope() {
    if (old_) dc_->SelectObject(old_);
}

BrushScope::BrushScope(CDC* dc, COLORREF colour) : dc_(dc) {
    if (brush_.CreateSolidBrush(colour)) old_ = dc_->SelectObject(&brush_);
}

BrushScope::~BrushScope() {
    if (old_) dc_->SelectObject(old_);
}

// `window` is written only on the screen path. When printing without an area, nothing is written
// and the result is false.
bool DrawingRect(CDC* dc, bool printing, const CRect* area, CRect& rect, CWnd** window) {
    if (printing) {
        if (!area) return false;
        rect = *area;
        return true;
    }
    CWnd* host = dc->GetWindow();
    if (!host) return false;
    if (window) *window = host;
    host->GetClientRect(&rect);
    return true;
}

} // namespace kw::plugin
