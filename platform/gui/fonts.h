// Screen device capabilities and fonts from the six-part descriptions
// ("Arial,10,0,0,0,0": face, size in points, weight, italic, underline,
// strike-out). A description becomes a pixel height at the screen's pixels per
// inch, multiplied on printers by the whole-number ratio of the printer's
// vertical resolution to the screen's, at least 1.
#pragma once

#include "platform/gui/gdi_objects.h"

#include <string>
#include <string_view>

namespace kw {

struct DeviceCaps {
    int horzRes = 0;     // pixels
    int vertRes = 0;
    int logPixelsX = 96; // dots per inch
    int logPixelsY = 96;
};

// The display's capabilities (a memory context compatible with the screen
// reports these). Tests set their own; nullptr goes back to the real display.
DeviceCaps ScreenCaps();
void SetScreenCapsOverride(const DeviceCaps* caps);

struct FontDescription {
    std::string face = "Arial";
    double points = 10;
    int weight = 0;        // platform weight; 0 is the default (normal)
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// Reads the comma-separated parts as they stand; a missing or unusable part keeps its default.
FontDescription ParseFontDescription(std::string_view description);

// The platform font for a description at a zoom (100 for the screen, 100 x scale on a printer):
// character height = the point size at the screen's vertical pixels per inch, rounded,
// times zoom / 100.
LOGFONT LogFontFromDescription(const FontDescription& font, int zoomPercent, int escapement = 0);

// Whole-number ratio of the context's vertical resolution to the screen's, at least 1.
int PrinterScale(CDC& target);

// Creates `font` from a description for drawing on `target` (scaled by PrinterScale;
// no target: unscaled), with its escapement and orientation in tenths of a degree.
bool CreateFontFromDescription(CFont& font, std::string_view description, int escapement,
                               CDC* target);

} // namespace kw
