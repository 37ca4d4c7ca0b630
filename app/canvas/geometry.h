// Geometry of graphic windows: reference units of an 800 x 600 screen, the
// clamps into the canvas and the rectangle a graphic gets on a printed page.
#pragma once

#include "platform/gui/gdi_types.h"

#include <optional>

namespace canvas_geometry {

inline constexpr int kReferenceWidth = 800;
inline constexpr int kReferenceHeight = 600;

// Coordinates a window may take: whatever a file holds ends within these, so no
// width, height or offset of them overflows.
inline constexpr int kCoordinateLimit = 1 << 24;

// Multiplying first and dividing in integers, rounded to the nearest unit so a
// position written and read on the same screen stays where it was. Results are
// held within +-kCoordinateLimit.
kw::CRect ToReference(const kw::CRect& r, int screenWidth, int screenHeight);
kw::CRect FromReference(const kw::CRect& r, int screenWidth, int screenHeight);

// The smallest tracking size for a descriptor's minimum in reference units; never
// below zero nor above the screen.
kw::CSize MinimumTrackSize(int minWidth, int minHeight, int screenWidth, int screenHeight);

// A moved window brought back inside the client area at its own size: top, then
// bottom, then left, then right (one larger than the client ends at its bottom right).
kw::CRect MoveInside(const kw::CRect& window, const kw::CRect& client);
// A loaded window's edges each clamped into the client area (this may shrink it).
kw::CRect ClampEdges(const kw::CRect& window, const kw::CRect& client);
// ClampEdges, then an axis the clamp left with no size (the window lay wholly
// outside, or its edges were crossed) takes `minimum` inside the client, as far
// as the client has room.
kw::CRect ClampEdgesKeepingMinimum(const kw::CRect& window, const kw::CRect& client, kw::CSize minimum);

// A graphic's rectangle on the page: the canvas client `canvas` scaled into the
// area (l, t, r, b) by one factor, so it keeps its shape also on a printer whose
// pixels are not square (`printerAspect` and `screenAspect` are horizontal over
// vertical dots per inch). Nothing for a canvas or an area of no size.
std::optional<kw::CRect> PrintRect(const kw::CRect& window, const kw::CRect& canvas, const kw::CRect& area,
                                   double screenAspect, double printerAspect);
// The factor PrintRect scales by vertically (the caption height follows it).
double PrintScale(const kw::CRect& canvas, const kw::CRect& area, double screenAspect, double printerAspect);

} // namespace canvas_geometry
