// Pixel comparison of a rendered graphic with a reference image kept in
// tests/data/<folder>/<name>.png. Every render is also written to
// <build>/rendered/<folder>/<name>.png for review. With KW_UPDATE_REFERENCES=1 in
// the environment the render becomes the reference (and the check passes).
#pragma once

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kw_test {

// A pixel matches when no channel differs by more than this.
inline constexpr int kReferenceChannelTolerance = 24;
// Up to this share of pixels may differ (text edges of another font build).
inline constexpr double kReferenceMismatchShare = 0.003;

inline ::testing::AssertionResult MatchesReference(const QImage& rendered, const std::string& folder,
                                                   const std::string& name) {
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
    if (expected.isNull()) return ::testing::AssertionFailure() << "no reference image " << reference;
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
    const long long allowed = static_cast<long long>(kReferenceMismatchShare * image.width() * image.height());
    if (differing > allowed)
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ from " << reference
                                             << " (render in " << out << ")";
    return ::testing::AssertionSuccess();
}

} // namespace kw_test
