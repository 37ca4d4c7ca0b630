// Shared pieces of the meter tests: definitions with one distinct colour per
// role, the loaded meter libraries with their exports, and the comparison of a
// rendered image with its reference picture in tests/data/meters (every
// rendered image is also written to the build folder for review).
#pragma once

#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "plugins/framework/plugin_api.h"
#include "tests/plugins/plugin_test_app.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kw_test::meters {

using kw::COLORREF;
using kw::RGB;

// The colour of each role, as the definitions below give them.
inline constexpr COLORREF kValue = RGB(220, 30, 30);
inline constexpr COLORREF kBackground = RGB(20, 30, 60);
inline constexpr COLORREF kTrack = RGB(90, 90, 110);
inline constexpr COLORREF kValueText = RGB(255, 255, 0);
inline constexpr COLORREF kMaxText = RGB(255, 160, 0);
inline constexpr COLORREF kMinText = RGB(0, 255, 255);
inline constexpr COLORREF kMaxPen = RGB(255, 120, 120);
inline constexpr COLORREF kMinPen = RGB(120, 255, 120);
inline constexpr COLORREF kTickPen = RGB(255, 255, 255);
inline constexpr COLORREF kLabelText = RGB(200, 200, 200);
inline constexpr COLORREF kOverText = RGB(60, 0, 60);
inline constexpr COLORREF kOver = RGB(255, 200, 0);
inline constexpr COLORREF kOverOff = RGB(120, 90, 0);
inline constexpr COLORREF kUnderText = RGB(0, 60, 60);
inline constexpr COLORREF kUnder = RGB(0, 120, 255);
inline constexpr COLORREF kUnderOff = RGB(0, 40, 90);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kButtonFace = RGB(192, 192, 192);

struct MeterDef {
    std::string units = "bar";
    std::string step = "10";
    std::string minor = "1";
    std::string offset = "0";
    std::string minimum = "0";
    std::string maximum = "100";
    std::string decimals = "1";
    int marks = 1;
    int over = 1;
    int under = 1;
    std::vector<std::string> own;  // dial: start, sweep; column and bar: orientation
    std::string reset = "Reset";
};

// The definition string as the contract loader hands it over ('|' becomes 0xFF).
inline std::string Definition(const MeterDef& d) {
    std::string s = d.units + "|" + d.step + "|" + d.minor + "|" + d.offset + "|" + d.minimum + "|" + d.maximum +
                    "|" + d.decimals + "|" + std::to_string(d.marks) + "|" + std::to_string(d.over) + "|" +
                    std::to_string(d.under);
    // Colours 0 to 15: the RGB form over three fields, and words.
    s += "|RGB(220| 30| 30)|RGB(20|30|60)|RGB(90|90|110)|YELLOW|RGB(255|160|0)|CYAN|RGB(255|120|120)"
         "|RGB(120|255|120)|WHITE|RGB(200|200|200)|RGB(60|0|60)|RGB(255|200|0)|RGB(120|90|0)|RGB(0|60|60)"
         "|RGB(0|120|255)|RGB(0|40|90)";
    for (const std::string& item : d.own) s += "|" + item;
    // Fonts 0 to 5: scale labels, mark labels, strip, value, reset, O/R and U/R.
    s += "|Arial|7|0|0|0|0|Arial|7|0|0|0|0|Arial|8|0|0|0|0|Arial|10|700|0|0|0|Arial|7|0|0|0|0|Arial|6|700|0|0|0";
    s += "|" + d.reset;
    for (char& c : s)
        if (c == '|') c = '\xFF';
    return s;
}

inline MeterDef Dial(int start = 225, int sweep = 270) {
    MeterDef d;
    d.own = {std::to_string(start), std::to_string(sweep)};
    return d;
}
inline MeterDef Column(int horizontal = 0) {
    MeterDef d;
    d.own = {std::to_string(horizontal)};
    return d;
}

// One meter library, loaded as the program loads it.
struct MeterLibrary {
    explicit MeterLibrary(const std::string& name) : name(name) {
        PluginApp();
        std::string error;
        plugin = kw::AcquirePlugin(name + ".so", std::filesystem::path(KW_STAGE_DIR) / "plugins",
                                   kKwPluginInterface, &error);
        EXPECT_TRUE(plugin) << error;
        if (!plugin) return;
        create = plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic);
        destroy = plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic);
        paint = plugin.GetExport<PaintGraphFn>(kExportPaintGraph);
        assign = plugin.GetExport<AssignParameterFn>(kExportAssignParameter);
        update = plugin.GetExport<ParameterUpdateFn>(kExportParameterUpdate);
        used = plugin.GetExport<IsParameterUsedFn>(kExportIsParameterUsed);
        print = plugin.GetExport<PrintGraphicFn>(kExportPrintGraphic);
        preview = plugin.GetExport<DrawListImageFn>(kExportDrawListImage);
        down = plugin.GetExport<LeftMouseDownFn>(kExportLeftMouseDown);
        up = plugin.GetExport<LeftMouseUpFn>(kExportLeftMouseUp);
        move = plugin.GetExport<MouseMoveFn>(kExportMouseMove);
        tick = plugin.GetExport<TimerTickFn>(kExportTimerTick);
        details = plugin.GetExport<RequestDetailsFn>(kExportRequestDetails);
        menu = plugin.GetExport<CreateRightMenuFn>(kExportCreateRightMenu);
        action = plugin.GetExport<RightMenuActionFn>(kExportRightMenuAction);
    }

    std::string name;
    kw::SharedPlugin plugin;
    CreateGraphicFn create = nullptr;
    DestroyGraphicFn destroy = nullptr;
    PaintGraphFn paint = nullptr;
    AssignParameterFn assign = nullptr;
    ParameterUpdateFn update = nullptr;
    IsParameterUsedFn used = nullptr;
    PrintGraphicFn print = nullptr;
    DrawListImageFn preview = nullptr;
    LeftMouseDownFn down = nullptr;
    LeftMouseUpFn up = nullptr;
    MouseMoveFn move = nullptr;
    TimerTickFn tick = nullptr;
    RequestDetailsFn details = nullptr;
    CreateRightMenuFn menu = nullptr;
    RightMenuActionFn action = nullptr;
};

inline std::filesystem::path RenderedFolder() {
    const auto dir = std::filesystem::path(KW_STAGE_DIR).parent_path() / "rendered";
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes the image into the build folder and compares it with tests/data/meters/<name>.png:
// a pixel counts as different when a channel differs by more than 24, and at most
// 0.2 % of the pixels may.
inline ::testing::AssertionResult MatchesReference(const QImage& image, const std::string& name) {
    const auto rendered = RenderedFolder() / (name + ".png");
    image.save(QString::fromStdString(rendered.string()));
    const auto referencePath = std::filesystem::path(KW_SOURCE_DIR) / "tests" / "data" / "meters" / (name + ".png");
    QImage reference(QString::fromStdString(referencePath.string()));
    if (reference.isNull())
        return ::testing::AssertionFailure() << "no reference " << referencePath << "; rendered " << rendered;
    reference = reference.convertToFormat(QImage::Format_RGB32);
    const QImage actual = image.convertToFormat(QImage::Format_RGB32);
    if (reference.size() != actual.size())
        return ::testing::AssertionFailure() << name << ": size differs from the reference";
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), b = reference.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                std::abs(qBlue(a) - qBlue(b)) > 24)
                ++differing;
        }
    const int allowed = actual.width() * actual.height() / 500;
    if (differing > allowed)
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ (allowed " << allowed
                                             << "); rendered " << rendered;
    return ::testing::AssertionSuccess();
}

inline COLORREF PixelOf(const QImage& image, int x, int y) {
    if (!image.rect().contains(x, y)) return kw::CLR_INVALID;
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

inline int CountOf(const QImage& image, COLORREF colour, const kw::CRect& area) {
    int n = 0;
    for (int y = std::max(0, area.top); y < std::min(image.height(), area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(image.width(), area.right); ++x)
            if (PixelOf(image, x, y) == colour) ++n;
    return n;
}

} // namespace kw_test::meters
