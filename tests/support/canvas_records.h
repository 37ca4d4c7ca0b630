// Canvas-file records made by hand, for the tests and benchmarks that open canvases
// of many graphics.
#pragma once

#include "app/canvas/canvas_file.h"

namespace kw_test {

// A graphic of a type the contract does not know, drawn by a library that is not
// there: it binds nothing and its window has nothing to draw.
inline CanvasGraphicRecord MissingPluginRecord(int left, int top, int right, int bottom) {
    CanvasGraphicRecord r;
    r.typeId = 9999;
    r.def.m_caption = "Lost gauge";
    r.def.m_pluginFile = "Missing.dll";
    r.def.m_minWidth = 20;
    r.def.m_minHeight = 20;
    r.def.m_definition = "x";
    r.left = left, r.right = right, r.top = top, r.bottom = bottom;
    return r;
}

} // namespace kw_test
