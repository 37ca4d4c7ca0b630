#pragma once

// Text drawn at angle 900 starts at its reference y and rises by its width. Where
// the graphic's own placement would let it rise past the top of the area, and the
// area is tall enough for the whole text, start it lower so it ends at the top;
// otherwise the placement stands.
inline int KeepRisingTextInside(int y, int width, int top, int bottom) {
    if (static_cast<long long>(y) - width < top && static_cast<long long>(top) + width <= bottom) return top + width;
    return y;
}
