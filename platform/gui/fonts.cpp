/*
 * Supplies the screen's device capabilities, which tests can override, and turns six-part font
 * descriptions into LOGFONTs scaled for printers. MakeFont returns a shared FontData, either from
 * a bounded cache keyed on every LOGFONT field or newly made by BuildFont. BuildFont maps the
 * LOGFONT onto a QFont with antialiasing and kerning off and with a pixel size. Each FontData
 * measures its ascent and descent on first use and keeps its last eight advance widths in a small
 * ring guarded by its own mutex.
 */
#include "platform/gui/fonts.h"

#include "platform/core/numbers.h"
#include "platform/gui/dc.h"
#include "platform/gui/gdi_data.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace kw {

namespace {

// A function-local static shared by ScreenCaps and SetScreenCapsOverride; it stays empty until a
// test sets it.
std::optional<DeviceCaps>& Override() {
    static std::optional<DeviceCaps> caps;
    return caps;
}

// Strips spaces only; tabs and other blanks stay.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Outside input: keeps a lying size from asking for giant glyphs.
constexpr int kMaxPixelHeight = 2048;

} // namespace

DeviceCaps ScreenCaps() {
    if (Override()) return *Override();
    DeviceCaps caps{800, 600, 96, 96};
    // Only a QGuiApplication has screens; under a plain core application, or with no application
    // at all, the defaults stand.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            if (g.width() > 0 && g.height() > 0) {
                caps.horzRes = g.width();
                caps.vertRes = g.height();
            }
            // Dots per inch are rounded and kept at least 1, so scaling by them never yields 0.
            caps.logPixelsX = std::max(1, qRound(screen->logicalDotsPerInchX()));
            caps.logPixelsY = std::max(1, qRound(screen->logicalDotsPerInchY()));
        }
    }
    return caps;
}

void SetScreenCapsOverride(const DeviceCaps* caps) {
    if (caps) Override() = *caps;
    else Override().reset();
}

FontDescription ParseFontDescription(std::string_view description) {
    FontDescription font;
    std::string_view parts[6];
    int count = 0;
    // At most six parts are taken; "Arial,10,0,0,0,1,x" gives a sixth part of "1" and drops "x".
    while (count < 6) {
        const size_t comma = description.find(',');
        parts[count++] = description.substr(0, comma);
        if (comma == std::string_view::npos) break;
        description.remove_prefix(comma + 1);
    }
    // A blank face keeps the default Arial.
    if (count > 0 && !Trim(parts[0]).empty()) font.face = std::string(Trim(parts[0]));
    if (count > 1) {
        const double points = AtoF(parts[1]);
        // Non-finite or non-positive sizes keep the default 10 points.
        if (std::isfinite(points) && points > 0) font.points = points;
    }
    if (count > 2) font.weight = std::clamp(AtoI(parts[2]), 0, 1000);
    if (count > 3) font.italic = AtoI(parts[3]) != 0;
    if (count > 4) font.underline = AtoI(parts[4]) != 0;
    if (count > 5) font.strikeOut = AtoI(parts[5]) != 0;
    return font;
}

LOGFONT LogFontFromDescription(const FontDescription& font, int zoomPercent, int escapement) {
    LOGFONT lf;
    const double base = std::round(font.points * ScreenCaps().logPixelsY / 72.0);
    const double height = std::round(base * std::max(0, zoomPercent) / 100.0);
    // For example, 10 points at 96 dpi gives round(13.33) = 13 pixels, and zoom 200 gives 26; the
    // value is stored negative to mean character height and clamped to 1..2048, so a zoom of 0 or
    // less still gives 1 pixel.
    lf.lfHeight = -static_cast<int>(std::clamp(height, 1.0, double(kMaxPixelHeight)));
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = font.weight;
    lf.lfItalic = font.italic;
    lf.lfUnderline = font.underline;
    lf.lfStrikeOut = font.strikeOut;
    // The face is cut short to leave room for its terminator.
    const size_t n = std::min(font.face.size(), sizeof(lf.lfFaceName) - 1);
    std::memcpy(lf.lfFaceName, font.face.data(), n);
    lf.lfFaceName[n] = '\0';
    return lf;
}

int PrinterScale(CDC& target) {
    const int screen = ScreenCaps().vertRes;
    // An override can set vertRes to 0; returning 1 then avoids dividing by zero.
    if (screen <= 0) return 1;
    // Integer division: a 2400-pixel printer over a 1080-pixel screen gives 2.
    return std::max(1, target.GetDeviceCaps(VERTRES) / screen);
}

bool CreateFontFromDescription(CFont& font, std::string_view description, int escapement,
                               CDC* target) {
    const int scale = target ? PrinterScale(*target) : 1;
    const LOGFONT lf = LogFontFromDescription(ParseFontDescription(description), 100 * scale, escapement);
    return font.CreateFontIndirect(&lf);
}

namespace detail {

void FontData::Measure() const {
    // Metrics are computed on the first call only; later calls return at once.
    if (measured) return;
    const QFontMetrics fm(font);
    ascent = fm.ascent();
    descent = fm.descent();
    measured = true;
}

int FontData::Advance(const QString& text) const {
    {
        const std::lock_guard<std::mutex> guard(widthLock);
        // First pass under the lock looks for the text among the kept widths.
        for (std::size_t i = 0; i < keptWidths; ++i)
            if (widths[i].first == text) return widths[i].second;
    }
    // Measured outside the lock; two threads missing the same text may both measure it and both
    // store it.
    const int width = QFontMetrics(font).horizontalAdvance(text);
    const std::lock_guard<std::mutex> guard(widthLock);
    // A ring buffer: once eight entries are kept, nextWidth overwrites the oldest, and keptWidths
    // stops growing at eight.
    widths[nextWidth] = {text, width};
    nextWidth = (nextWidth + 1) % kKeptWidths;
    if (keptWidths < kKeptWidths) ++keptWidths;
    return width;
}

namespace {

// Plug-ins build their fonts at every draw; the same description must not cost a
// toolkit font (and its metrics probe) each time. The data is immutable once made
// (its measured cell is the same for every holder), so holders may share it.
struct FontKey {
    LOGFONT logFont;
    bool operator==(const FontKey& other) const {
        const LOGFONT& a = logFont;
        const LOGFONT& b = other.logFont;
        // Every field counts, and the face is compared no further than the array's length.
        return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
               a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
               a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut &&
               a.lfCharSet == b.lfCharSet && a.lfOutPrecision == b.lfOutPrecision &&
               a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality &&
               a.lfPitchAndFamily == b.lfPitchAndFamily &&
               std::strncmp(a.lfFaceName, b.lfFaceName, sizeof(a.lfFaceName)) == 0;
    }
};

struct FontKeyHash {
    std::size_t operator()(const FontKey& k) const {
        const LOGFONT& f = k.logFont;
        // The hash covers the face and a subset of fields; fields left out only cost collisions,
        // since equality still decides.
        std::size_t h = std::hash<std::string_view>()(
            std::string_view(f.lfFaceName, strnlen(f.lfFaceName, sizeof(f.lfFaceName))));
        // Italic, underline and strike-out are packed into one int so they are hashed as a single
        // value.
        for (const int v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight,
                            f.lfItalic | f.lfUnderline << 8 | f.lfStrikeOut << 16})
            h = h * 1000003u ^ std::hash<int>()(v);
        return h;
    }
};

// Bounded: fonts that follow a window's size would otherwise pile up.
constexpr std::size_t kFontCacheLimit = 256;

} // namespace

static std::shared_ptr<FontData> BuildFont(const LOGFONT& logFont);

std::shared_ptr<const FontData> MakeFont(const LOGFONT& logFont) {
    static std::mutex lock;
    static std::unordered_map<FontKey, std::shared_ptr<const FontData>, FontKeyHash> cache;
    FontKey key{logFont};
    // The last byte of the face is forced to a terminator, matching what BuildFont stores in its
    // copy.
    key.logFont.lfFaceName[sizeof(logFont.lfFaceName) - 1] = '\0';
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (const auto found = cache.find(key); found != cache.end()) return found->second;
    }
    // Built outside the lock; if two callers race on one key, emplace keeps the first entry, and
    // each caller still gets the data it built.
    std::shared_ptr<const FontData> data = BuildFont(logFont);
    const std::lock_guard<std::mutex> guard(lock);
    // At the limit the whole cache is dropped rather than evicting one entry; fonts already handed
    // out live on through their shared pointers.
    if (cache.size() >= kFontCacheLimit) cache.clear();
    cache.emplace(key, data);
    return data;
}

static std::shared_ptr<FontData> BuildFont(const LOGFONT& logFont) {
    auto data = std::make_shared<FontData>();
    data->logFont = logFont;
    data->logFont.lfFaceName[sizeof(logFont.lfFaceName) - 1] = '\0';
    // An empty face falls back to Arial.
    QFont f(QString::fromLatin1(data->logFont.lfFaceName[0] ? data->logFont.lfFaceName : "Arial"));
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    f.setKerning(false);
    // Weight 0 or less becomes FW_NORMAL; other weights are clamped to 100..900 before the cast.
    const int weight = logFont.lfWeight <= 0 ? FW_NORMAL : std::clamp(logFont.lfWeight, 100, 900);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(logFont.lfItalic != 0);
    f.setUnderline(logFont.lfUnderline != 0);
    f.setStrikeOut(logFont.lfStrikeOut != 0);
    // Negative: character height; positive: cell height (ascent + descent); 0: the default cell.
    int pixels = 0;
    if (logFont.lfHeight < 0) {
        // Widened to long long so that negating the most negative int cannot overflow; heights
        // beyond 2048 are capped.
        pixels = -static_cast<long long>(logFont.lfHeight) > kMaxPixelHeight ? kMaxPixelHeight
                                                                             : -logFont.lfHeight;
    } else {
        const int cell = logFont.lfHeight == 0 ? 16 : std::min(logFont.lfHeight, kMaxPixelHeight);
        QFont probe = f;
        probe.setPixelSize(100);
        const int probeHeight = QFontMetrics(probe).height();
        // A positive height names the cell, and the size is scaled from a probe at 100 pixels: a
        // cell of 24 with a probe height of 120 gives round(2400 / 120) = 20 pixels.
        pixels = probeHeight > 0 ? static_cast<int>(std::lround(cell * 100.0 / probeHeight)) : cell;
    }
    // At least 1 pixel, even when the probe gives a tiny result.
    f.setPixelSize(std::max(1, pixels));
    data->font = f;
    return data;
}

} // namespace detail

} // namespace kw
