// The plain value types and constants of the drawing layer: colours, points,
// sizes and rectangles with the platform's layout and meaning (a rectangle's
// right and bottom edges lie outside it), and the numeric constants of the
// drawing calls. No Qt here: plug-ins and the host share these by value.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kw {

// 0x00BBGGRR: red in the low byte.
using COLORREF = std::uint32_t;
using DWORD = std::uint32_t;

// Each channel is masked to its low byte before shifting, so an out-of-range input wraps instead
// of spilling into the next channel: RGB(256, 0, 0) gives 0, and RGB(255, 128, 0) gives
// 0x000080FF.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// These extractors undo RGB's packing: for 0x000080FF they return red 255, green 128 and blue 0.
// The high byte is ignored.
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
// Its high byte is non-zero, and RGB masks every channel to 8 bits, so RGB can never produce this
// value.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Plain aggregates whose fields default to zero. The C-prefixed types below derive from them and
// add helpers but no fields, so they pass where the plain types are expected.
struct POINT { int x = 0, y = 0; };
struct SIZE { int cx = 0, cy = 0; };
struct RECT { int left = 0, top = 0, right = 0, bottom = 0; };
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct CPoint : POINT {
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py) { x = px; y = py; }
    // This converting constructor is implicit, so a POINT converts to a CPoint wherever one is
    // expected, for example in the arithmetic and comparison operators.
    constexpr CPoint(const POINT& p) : POINT(p) {}
    void Offset(int dx, int dy) { x += dx; y += dy; }
    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
};

struct CSize : SIZE {
    constexpr CSize() = default;
    constexpr CSize(int w, int h) { cx = w; cy = h; }
    constexpr CSize(const SIZE& s) : SIZE(s) {}
    friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct CRect : RECT {
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    constexpr CRect(const RECT& r) : RECT(r) {}
    // The rectangle is built from a corner and an extent: topLeft (10, 20) with size (30, 40)
    // gives left 10, top 20, right 40, bottom 60.
    constexpr CRect(const POINT& topLeft, const SIZE& size)
        : CRect(topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy) {}

    // Width and height are plain differences and go negative when the rectangle is not normalised.
    // Because right and bottom are excluded, CRect(0, 0, 1, 1) covers one pixel and has width 1.
    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Integer division truncates toward zero, so (0, 0, 5, 5) has its centre at (2, 2).
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // A rectangle is empty when either extent is zero or negative. Unlike IsRectNull, this also
    // holds for (5, 5, 5, 9), which is empty but not null.
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // This is a half-open test that matches the excluded right and bottom edges: in (0, 0, 10, 10)
    // the point (9, 9) is inside and (10, 0) is not.
    constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Each side moves out by the amount, so the width grows by twice dx: (10, 10, 20, 20) inflated
    // by (2, 3) becomes (8, 7, 22, 23). Negative amounts shrink the rectangle, which is all
    // DeflateRect does.
    void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // Only a reversed pair is swapped, so (10, 0, 0, 5) becomes (0, 0, 10, 5).
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // False (and an empty rectangle) when the two do not overlap.
    bool IntersectRect(const RECT& a, const RECT& b) {
        // The overlap takes the larger near edges and the smaller far edges: (0, 0, 10, 10) and
        // (5, 5, 20, 20) give (5, 5, 10, 10). Rectangles that only touch, such as (0, 0, 5, 5) and
        // (5, 0, 9, 5), give width 0 and are cleared to all zeros.
        SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (IsRectEmpty()) { SetRectEmpty(); return false; }
        return true;
    }
    bool UnionRect(const RECT& a, const RECT& b) {
        // An empty operand is skipped rather than stretched over, so the union of (0, 0, 0, 0) and
        // (2, 2, 4, 4) is (2, 2, 4, 4), not (0, 0, 4, 4).
        const CRect ca(a), cb(b);
        if (ca.IsRectEmpty()) *this = cb;
        else if (cb.IsRectEmpty()) *this = ca;
        else SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom));
        // This is false only when both operands are empty, and the result then holds b unchanged.
        return !IsRectEmpty();
    }
    friend constexpr bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Binary raster operations (pen and brush drawing).
enum : int {
    // The values run one by one from 1 to 16 in the order listed.
    R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN,
    R2_NOTMASKPEN, R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT,
    R2_MERGEPEN, R2_WHITE
};

// Ternary raster operations of the block transfers.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Pen styles.
enum : int { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME };

// Stock objects.
enum : int {
    // The indexes have gaps (9 to 11 and 14 to 16 have no name), and HOLLOW_BRUSH shares the value
    // 5 with NULL_BRUSH.
    WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
    NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
    ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17,
};

// Font weights.
enum : int { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
             FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900 };

// DrawText formats.
enum : unsigned {
    // DT_TOP and DT_LEFT are zero, so they are what an unset flag means and cannot be tested with
    // a bitwise and. DT_CENTER | DT_VCENTER is 0x5.
    DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
};

// DrawEdge edges and border flags.
enum : unsigned {
    // The four border bits combine into the EDGE_ kinds: EDGE_RAISED is 0x5, EDGE_SUNKEN 0xA,
    // EDGE_ETCHED 0x6 and EDGE_BUMP 0x9. The BF_ side flags reuse the same low bits, so an edge
    // value and a side value cannot be told apart once combined.
    BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
    // BF_RECT is the four side bits together, 0x1 | 0x2 | 0x4 | 0x8.
    BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF,
    BF_MIDDLE = 0x800, BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000,
};

// DrawFrameControl types and states.
enum : unsigned {
    DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4,
    // The scroll directions are small counts from 0 to 3 rather than bits, so they cannot be
    // tested with a bitwise and. The button kind and the states are separate bits from 0x10
    // upward.
    DFCS_SCROLLUP = 0x0, DFCS_SCROLLDOWN = 0x1, DFCS_SCROLLLEFT = 0x2, DFCS_SCROLLRIGHT = 0x3,
    DFCS_BUTTONPUSH = 0x10, DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400,
    DFCS_FLAT = 0x4000,
};

// GetDeviceCaps indexes.
enum : int { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14,
             LOGPIXELSX = 88, LOGPIXELSY = 90 };

// Region kinds returned by the clip calls.
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

// The three-dimensional element colours the edge and frame-control drawing uses.
constexpr COLORREF COLOR_BTNFACE_RGB = RGB(240, 240, 240);
constexpr COLORREF COLOR_BTNHIGHLIGHT_RGB = RGB(255, 255, 255);
constexpr COLORREF COLOR_3DLIGHT_RGB = RGB(227, 227, 227);
constexpr COLORREF COLOR_BTNSHADOW_RGB = RGB(160, 160, 160);
constexpr COLORREF COLOR_3DDKSHADOW_RGB = RGB(105, 105, 105);
constexpr COLORREF COLOR_BTNTEXT_RGB = RGB(0, 0, 0);
constexpr COLORREF COLOR_GRAYTEXT_RGB = RGB(109, 109, 109);

} // namespace kw
