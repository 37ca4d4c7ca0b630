// The scan-line polygon filler the dial and the 3-D kinds share: horizontal
// spans of the current pen between pairs of edges, then the outline, without
// brushes, so that the fill is the same pixels on every device.
#pragma once

#include "platform/gui/dc.h"
#include "platform/gui/gdi_types.h"

namespace kw::plugin {

// Fills the closed polygon with the context's current pen and draws its outline
// (with R2_XORPEN for the outline only when `xorOutline` is set). Only the scan
// lines inside the context's clip box are walked, and outline edges reaching far
// outside it are cut to its neighbourhood, so a polygon far off the device costs
// no more than one on it.
void FillPolygon(CDC* dc, const POINT* points, int count, bool xorOutline);

} // namespace kw::plugin
