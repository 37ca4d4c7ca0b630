// Clipping of a line segment to a plot rectangle (Cohen-Sutherland on integer
// pixels), shared by the graphs that draw lines which may leave their plot.
#pragma once

#include "platform/gui/gdi_types.h"

namespace kw::plugin {

// Outcode bits of a point against a plot; a point on an edge is inside.
enum OutCodeBits : int {
    OUT_ABOVE = 1,   // y above the plot's top
    OUT_BELOW = 2,   // y below its bottom
    OUT_RIGHT = 4,   // x right of its right edge
    OUT_LEFT = 8,    // x left of its left edge
};

// `plot` holds the edge coordinates themselves (all four edges belong to the plot).
int OutCode(POINT p, const RECT& plot);

// Moves the ends of the segment a-b that lie outside the plot onto its edges; each
// crossing computes the other coordinate by linear interpolation in wide integers
// (exact for any int coordinates), truncated toward zero. False when no part of the segment is inside (a and b
// are then left as they were).
bool ClipSegment(POINT& a, POINT& b, const RECT& plot);

} // namespace kw::plugin
