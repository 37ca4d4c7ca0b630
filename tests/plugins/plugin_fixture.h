// What every test of a loaded plug-in needs: the library loaded through the
// checked loader with its exports looked up, a graphic painted and updated in a
// host window, pixel reads of a rendered image, and
// the comparison of a render with a reference image kept in
// tests/data/<folder>/<name>.png. Every render is also written to
// <build>/rendered/<folder>/<name>.png for review. With KW_UPDATE_REFERENCES=1 in
// the environment the render becomes the reference (and the check passes).
#pragma once

#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "plugins/framework/plugin_api.h"
#include "tests/plugins/plugin_test_app.h"
#include "tests/support/plugin_exports.h"
#include "tests/support/draw_fixtures.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kw_test {

// One plug-in library, loaded as the program loads it: from the staged plugins
// folder, its interface report checked first. An export the library lacks stays null.
struct PluginExports : PluginExportTable {
    ::testing::AssertionResult Load(const std::string& file) {
        PluginApp();
        std::string error;
        plugin = kw::AcquirePlugin(file, std::filesystem::path(KW_STAGE_DIR) / "plugins", kKwPluginInterface,
                                   &error);
        if (!plugin) return ::testing::AssertionFailure() << file << ": " << error;
        LookUp(plugin);
        return ::testing::AssertionSuccess();
    }

    // PaintGraph on the window's paint context, as the host paints; the calls go
    // to the recorder when one is given.
    void PaintIn(GraphicHandle handle, FakeHostWindow& window, kw_test::DrawRecorder* recorder = nullptr) const {
        auto dc = window.PaintDC();
        if (recorder) dc->SetRecorder(recorder);
        paint(handle, dc.get());
        if (recorder) dc->SetRecorder(nullptr);
    }
    // ParameterUpdate on a context the window lends and takes back, as the host
    // passes on a polled value. Without a recorder the context keeps whatever
    // recorder the window gave it.
    void UpdateIn(GraphicHandle handle, FakeHostWindow& window, CParameter& record,
                  kw_test::DrawRecorder* recorder = nullptr) const {
        kw_test::RecordedDC* dc = window.GetDC();
        if (recorder) dc->SetRecorder(recorder);
        update(handle, dc, &record);
        if (recorder) dc->SetRecorder(nullptr);
        window.ReleaseDC(dc);
    }

    // CreateGraphic refuses the definition cut short before each of its first
    // `separators` field separators (all of them by default).
    ::testing::AssertionResult RefusesCutDefinitions(const std::string& good,
                                                     int separators = std::numeric_limits<int>::max()) const {
        int n = 0;
        for (size_t i = 0; i < good.size() && n < separators; ++i) {
            if (good[i] != '\xFF') continue;
            ++n;
            const std::string cut = good.substr(0, i);
            if (GraphicHandle h = create(&cut)) {
                destroy(h);
                return ::testing::AssertionFailure() << "accepted when cut before separator " << n;
            }
        }
        return ::testing::AssertionSuccess();
    }

    kw::SharedPlugin plugin;
};

// The bytes a canvas file keeps for a 3-D graphic: its camera.
inline std::vector<std::uint8_t> CameraFragment(double scale, double distance, std::int32_t rotation,
                                                std::int32_t elevation) {
    std::vector<std::uint8_t> bytes(24);
    std::memcpy(&bytes[0], &scale, 8);
    std::memcpy(&bytes[8], &distance, 8);
    std::memcpy(&bytes[16], &rotation, 4);
    std::memcpy(&bytes[20], &elevation, 4);
    return bytes;
}

inline kw::COLORREF PixelOf(const QImage& image, int x, int y) {
    if (!image.rect().contains(x, y)) return kw::CLR_INVALID;
    const QRgb p = image.pixel(x, y);
    return kw::RGB(qRed(p), qGreen(p), qBlue(p));
}

// How many pixels of the area (clipped to the image) have exactly this colour.
inline int CountOf(const QImage& image, kw::COLORREF colour, const kw::CRect& area) {
    int n = 0;
    for (int y = std::max(0, area.top); y < std::min(image.height(), area.bottom); ++y)
        for (int x = std::max(0, area.left); x < std::min(image.width(), area.right); ++x)
            if (PixelOf(image, x, y) == colour) ++n;
    return n;
}

// Kept in the build folder beside the reference renderings, for a person to look at.
inline void SaveRendered(const QImage& image, const std::string& folder, const std::string& name) {
    const std::filesystem::path out = std::filesystem::path(KW_STAGE_DIR).parent_path() / "rendered" / folder;
    std::filesystem::create_directories(out);
    image.save(QString::fromStdString((out / (name + ".png")).string()));
}

// The rows [top, bottom) of `text`-coloured ink within columns [left, right): where an
// upright axis name sits.
inline std::pair<int, int> NameRows(const QImage& image, kw::COLORREF text, int left, int right) {
    int top = image.height(), bottom = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x < right; ++x)
            if (PixelOf(image, x, y) == text) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    return {top, bottom};
}

// A pixel matches when no channel differs by more than this.
inline constexpr int kReferenceChannelTolerance = 24;
// Up to this share of pixels may differ (text edges of another font build).
inline constexpr double kReferenceMismatchShare = 0.003;

inline ::testing::AssertionResult MatchesReference(const QImage& rendered, const std::string& folder,
                                                   const std::string& name,
                                                   double mismatchShare = kReferenceMismatchShare) {
    namespace fs = std::filesystem;
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    const fs::path out = fs::path(KW_STAGE_DIR).parent_path() / "rendered" / folder / (name + ".png");
    fs::create_directories(out.parent_path());
    image.save(QString::fromStdString(out.string()));
    const fs::path reference = fs::path(KW_SOURCE_DIR) / "tests" / "data" / folder / (name + ".png");
    const char* update = std::getenv("KW_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        fs::create_directories(reference.parent_path());
        image.save(QString::fromStdString(reference.string()));
        return ::testing::AssertionSuccess();
    }
    QImage expected(QString::fromStdString(reference.string()));
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no reference image " << reference << "; rendered " << out;
    expected = expected.convertToFormat(QImage::Format_RGB32);
    if (expected.size() != image.size())
        return ::testing::AssertionFailure() << name << ": size " << image.width() << "x" << image.height()
                                             << ", reference " << expected.width() << "x" << expected.height();
    long long differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > kReferenceChannelTolerance ||
                std::abs(qGreen(a) - qGreen(b)) > kReferenceChannelTolerance ||
                std::abs(qBlue(a) - qBlue(b)) > kReferenceChannelTolerance)
                ++differing;
        }
    // The small addend keeps a share such as 0.002 of 500 pixels at 1, not 0.999...
    const auto allowed =
        static_cast<long long>(mismatchShare * static_cast<double>(image.width()) * image.height() + 1e-9);
    if (differing > allowed)
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ from " << reference
                                             << " (allowed " << allowed << "; render in " << out << ")";
    return ::testing::AssertionSuccess();
}

} // namespace kw_test
