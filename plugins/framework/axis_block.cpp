#include "plugins/framework/axis_block.h"

#include "platform/core/numbers.h"
#include "plugins/framework/definition.h"

#include <algorithm>
#include <cmath>

namespace kw::plugin {

int ClampDecimals(int decimals) { return std::clamp(decimals, 0, kMaxDecimals); }

std::string FormatValue(double value, int decimals) { return FormatC("%.*f", ClampDecimals(decimals), value); }

bool AxisBlock::Read(std::string_view definition, int& index, int& error) {
    return Read(DefinitionReader(definition), index, error);
}

bool AxisBlock::Read(const DefinitionReader& definition, int& index, int& error) {
    std::string fields[8];
    for (std::string& field : fields) {
        field = GetDefinitionField(definition, index, error);
        if (error) return false;
        ++index;
    }
    name = fields[0];
    units = fields[1];
    step = AtoF(fields[2]);
    minorTicks = AtoI(fields[3]);
    offset = AtoF(fields[4]);
    minimum = AtoF(fields[5]);
    maximum = AtoF(fields[6]);
    decimals = AtoI(fields[7]);
    return true;
}

double AxisBlock::Span() const {
    const double span = maximum - minimum;
    return (span == 0 || !std::isfinite(span)) ? 1.0 : span;
}

double AxisBlock::Fraction(double value) const { return (value - minimum) / Span(); }

double AxisBlock::Threshold() const { return std::pow(10.0, -(ClampDecimals(decimals) + 1)); }

int RangeCodeOf(double fraction) {
    if (!(fraction >= 0)) return RANGE_BELOW;
    if (fraction > 1) return RANGE_ABOVE;
    return RANGE_INSIDE;
}

ValuePosition PlaceValue(const AxisBlock& axis, double value, int origin, int length, int direction) {
    const double f = axis.Fraction(value);
    ValuePosition out;
    out.code = RangeCodeOf(f);
    const long long along = SaturatePixel(f * length);
    out.pixel = AddPixels(origin, direction < 0 ? -along : along);
    return out;
}

std::vector<ScaleTick> ScaleTicks(const AxisBlock& axis, int length, const MajorPlacement& placeMajor) {
    std::vector<ScaleTick> ticks;
    if (!(axis.step > 0)) return ticks;
    const double nReal = std::trunc((100 - axis.offset) / axis.step);
    if (!(nReal >= 1)) return ticks;
    // Majors before the origin are off the axis, and only majors on it carry minors:
    // start at the first one that can lie on it.
    const double firstReal = axis.offset < 0 ? std::ceil(-axis.offset / axis.step) : 0.0;
    // Tick counts past this are not whole numbers a double can step through.
    constexpr double kCountLimit = 1e15;
    if (!(firstReal <= kCountLimit) || firstReal > nReal) return ticks;
    const double n = std::min(nReal, kCountLimit);
    const long long first = static_cast<long long>(firstReal);
    const long long last = static_cast<long long>(std::min(n, firstReal + (kMaxMajorTicks - 1)));
    const int minors = std::clamp(axis.minorTicks, 0, kMaxMinorTicks);
    const double percentLength = length / 100.0;
    const double minorSpacing = percentLength * axis.step / (minors + 1);
    // A tick on the pixel of the tick before it is left out: the scale never has
    // more ticks than its axis has pixels, whatever the step and minor count.
    int lastMajor = -1;
    int lastTick = -1;
    for (long long u = first; u <= last; ++u) {
        const double p = static_cast<double>(u) * axis.step + axis.offset;
        const double value = axis.ValueAtPercent(p);
        const int major = placeMajor ? placeMajor(value) : SaturatePixel(p * percentLength);
        if (major < 0 || major > length) continue;
        const bool isLast = static_cast<double>(u) == n;
        if (major != lastMajor) {
            ScaleTick tick;
            tick.offset = major;
            tick.major = true;
            tick.last = isLast;
            tick.percent = p;
            tick.label = axis.Format(value);
            ticks.push_back(std::move(tick));
            lastMajor = lastTick = major;
        }
        if (isLast || minorSpacing <= 0) continue;
        // Minors step from their major; where several share a pixel, the step
        // jumps to the first that reaches the next one.
        // The shared rule steps from the major's exact place, a placed major from its pixel.
        const double base = placeMajor ? major : p * percentLength;
        for (int j = 1; j <= minors;) {
            const int offset = placeMajor ? AddPixels(major, SaturatePixel(j * minorSpacing))
                                          : SaturatePixel(base + j * minorSpacing);
            if (offset > lastTick) {
                ScaleTick minor;
                minor.offset = offset;
                ticks.push_back(minor);
                lastTick = offset;
                ++j;
                continue;
            }
            const double reach = std::ceil((lastTick + 1 - base) / minorSpacing);
            if (reach > minors) break;
            j = reach > j ? static_cast<int>(reach) : j + 1;
        }
    }
    return ticks;
}

} // namespace kw::plugin
