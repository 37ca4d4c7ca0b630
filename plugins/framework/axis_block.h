// The value axis shared by the graph and 3-D kinds: the eight definition fields
// of one axis, where a value lies on it and whether it is below, inside or above
// its range, the redraw threshold from its decimals, and the tick table of its
// value scale.
//
// One policy for every kind that uses it: an axis whose maximum equals its
// minimum counts as a span of 1 (never a division by zero), a value that is not
// a number is classed below the range, and every double-to-pixel conversion
// saturates inside a bounded pixel range.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::plugin {

class DefinitionReader;

// Range codes of a value on an axis.
enum RangeCode : int {
    RANGE_BELOW = -1,
    RANGE_INSIDE = 1,
    RANGE_ABOVE = 2,
};

// Digits after the point in any value text: more only pads with zeros, and a
// negative count is taken as none.
inline constexpr int kMaxDecimals = 40;
int ClampDecimals(int decimals);

// Pixel coordinates are kept within +/- this bound, so that sums and products of
// two coordinates stay exact in 64 bits and drawing far outside the device is harmless.
inline constexpr int kPixelLimit = 1 << 24;
// trunc(value), saturated to the pixel bound (0 for a value that is not a number).
// Inline: the 3-D projection calls these for every corner it draws.
inline int SaturatePixel(double value) {
    if (std::isnan(value)) return 0;
    // Against a whole-number bound, value and trunc(value) compare alike, and within
    // the bound the conversion truncates by itself.
    if (value >= kPixelLimit) return kPixelLimit;
    if (value <= -kPixelLimit) return -kPixelLimit;
    return static_cast<int>(value);
}
// a + b in 64 bits, saturated to the pixel bound.
inline int AddPixels(long long a, long long b) {
    return static_cast<int>(std::clamp<long long>(a + b, -kPixelLimit, kPixelLimit));
}

// "%.*f" of the value with the clamped decimals; any length.
std::string FormatValue(double value, int decimals);

struct AxisBlock {
    std::string name;        // axis title
    std::string units;       // appended to value read-outs
    double step = 0;         // major step, percent of the axis; > 0 enables the scale
    int minorTicks = 0;      // between two neighbouring major ticks
    double offset = 0;       // first major tick, percent of the axis from its origin
    double minimum = 0;      // value at the origin
    double maximum = 0;      // value at the far end
    int decimals = 0;        // "%.*f" digits of every value text

    // Reads the eight fields from `index` on, advancing it; false (error 1) at the
    // first missing field. Numbers read as atof/atoi do; nothing is range-checked.
    bool Read(const DefinitionReader& definition, int& index, int& error);
    bool Read(std::string_view definition, int& index, int& error);

    // maximum - minimum, or 1 when that is 0 or not a finite number.
    double Span() const;
    // (value - minimum) / Span().
    double Fraction(double value) const;
    // 10 to the power -(decimals + 1), decimals clamped.
    double Threshold() const;
    // "%.*f" with this axis's decimals.
    std::string Format(double value) const { return FormatValue(value, decimals); }
    // The value at p percent of the axis.
    double ValueAtPercent(double percent) const { return minimum + percent * Span() / 100; }
};

// The range code of an axis fraction: below unless it is >= 0 (NaN is below), above past 1.
int RangeCodeOf(double fraction);

struct ValuePosition {
    int pixel = 0;                // origin + trunc(f x length) along the axis direction
    int code = RANGE_INSIDE;
};

// Where `value` lies on an axis starting at pixel `origin`, `length` pixels long,
// running towards higher pixels (direction +1) or lower ones (-1, as a vertical
// axis drawn upwards). Not clamped to the axis: the code tells the caller.
ValuePosition PlaceValue(const AxisBlock& axis, double value, int origin, int length, int direction);

// One tick of a value scale, measured in pixels from the axis origin towards the maximum.
struct ScaleTick {
    int offset = 0;
    bool major = false;
    bool last = false;        // the last major tick (u = n)
    double percent = 0;       // majors: where on the axis
    std::string label;        // majors: the value text
};

// Bounds on a scale drawn from an outside definition: a tiny step or a huge minor
// count must not loop for long. More ticks than these cannot be told apart anyway.
inline constexpr int kMaxMajorTicks = 1000;
inline constexpr int kMaxMinorTicks = 100;   // per major step

// Where a major tick of this value lies, in pixels from the axis origin.
using MajorPlacement = std::function<int(double value)>;

// The ticks of the value scale along an axis `length` pixels long: major ticks at
// u x step + offset percent for u = 0 to n = trunc((100 - offset) / step), kept when
// they lie on the axis, each followed (u below n) by its minor ticks, which step
// from their major. A major lies at trunc(percent x length / 100) unless
// `placeMajor` places it by its value. A tick on the pixel of the tick before it is
// left out. Empty when the step is not above 0 or n is below 1.
std::vector<ScaleTick> ScaleTicks(const AxisBlock& axis, int length, const MajorPlacement& placeMajor = {});

} // namespace kw::plugin
