// The picture reader: the four palette depths (and true colour), the malformed
// set refused cleanly, drawing pixel for pixel or stretched, the media-folder
// retry and the pictures a module carries compiled in.
#include "platform/gui/dib_image.h"
#include "platform/gui/resource_module.h"

#include "platform/core/paths.h"
#include "tests/platform/gui_app.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kw::COLORREF;
using kw::RGB;
using kw::plugin::CDibImage;

namespace {

// Every good fixture here is kW by kH pixels; malformed ones sit in its bad subfolder.
const fs::path kBmp = fs::path(KW_SOURCE_DIR) / "tests/data/bmp";
constexpr int kW = 5, kH = 3;

// Reads a loaded picture's pixel, dropping alpha.
COLORREF PixelOf(const CDibImage& picture, int x, int y) {
    const QRgb p = picture.Image().pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Expected colour of index i in the eight-bit fixtures. For example, i = 60 gives RGB(60, 195,
// 164), since 60 * 7 = 420 and 420 & 255 = 164.
COLORREF Rgb8(int i) { return RGB(i, 255 - i, (i * 7) & 255); }

// The fixtures' pixel patterns (see make_fixtures.py).
TEST(CDibImage, ReadsEachDepth) {
    // colours is the expected palette size, which is 0 for the formats read as true colour.
    struct Case {
        const char* file;
        size_t colours;
        std::function<COLORREF(int, int)> pixel;
    };
    // The top-down and thirty-two-bit files must read the same as the bottom-up twenty-four-bit
    // one. In eight_bit.bmp, (2,1) has index 70.
    const Case cases[] = {
        {"one_bit.bmp", 2, [](int x, int y) { return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0); }},
        {"four_bit.bmp", 16, [](int x, int y) { const int i = (x + 2 * y) % 16; return RGB(i * 16, 255 - i * 16, i); }},
        {"eight_bit.bmp", 256, [](int x, int y) { return Rgb8(x * 10 + y * 50); }},
        {"eight_bit_4_colours.bmp", 4, [](int x, int y) { return Rgb8((x + y) % 4); }},
        {"twenty_four_bit.bmp", 0, [](int x, int y) { return RGB(x * 40, y * 80, 200); }},
        {"twenty_four_top_down.bmp", 0, [](int x, int y) { return RGB(x * 40, y * 80, 200); }},
        {"thirty_two_bit.bmp", 0, [](int x, int y) { return RGB(x * 40, y * 80, 200); }},
    };
    for (const Case& c : cases) {
        CDibImage picture;
        // Stops the whole test at a file that fails to load or has the wrong size, before the
        // pixel loop reads out of range.
        ASSERT_TRUE(picture.LoadFromFile(kBmp / c.file)) << c.file;
        EXPECT_TRUE(picture.IsLoaded());
        ASSERT_EQ(picture.Width(), kW) << c.file;
        ASSERT_EQ(picture.Height(), kH) << c.file;
        EXPECT_EQ(picture.Colours().size(), c.colours) << c.file;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) EXPECT_EQ(PixelOf(picture, x, y), c.pixel(x, y)) << c.file << " " << x << "," << y;
    }
}

// Every file in bad must be refused both from disk and from memory, with IsLoaded left false.
// Requiring at least 10 files keeps an emptied folder from passing.
TEST(CDibImage, RefusesTheMalformedSet) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kBmp / "bad")) {
        ++files;
        CDibImage picture;
        EXPECT_FALSE(picture.LoadFromFile(entry.path())) << entry.path().filename();
        EXPECT_FALSE(picture.IsLoaded());
        // The same bytes from memory.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(picture.LoadFromMemory(bytes.data(), bytes.size())) << entry.path().filename();
    }
    EXPECT_GE(files, 10);
    CDibImage picture;
    EXPECT_FALSE(picture.LoadFromFile(kBmp / "no_such_file.bmp"));
}

// Every prefix shorter than the file, from 0 bytes up to one byte short, must fail.
TEST(CDibImage, EveryShortenedFileIsRefusedOrIntact) {
    // A picture cut anywhere is refused; only the whole file loads.
    std::ifstream in(kBmp / "eight_bit.bmp", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);  // exact size: ASan sees any overread
        CDibImage picture;
        EXPECT_FALSE(picture.LoadFromMemory(cut.data(), cut.size())) << n;
    }
    CDibImage picture;
    EXPECT_TRUE(picture.LoadFromMemory(bytes.data(), bytes.size()));
}

// A 2 x 2 true-colour picture whose file header states `statedSize` (0: its real
// size), with the last `cut` bytes of its pixel rows missing.
std::vector<uint8_t> SmallBmp(std::optional<uint32_t> statedSize, size_t cut) {
    // Appends v as four little-endian bytes, the order BMP headers use.
    auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const std::vector<uint8_t> rows = {0, 0, 255, 0, 255, 0, 0, 0,    // red, green, padding
                                       255, 0, 0, 255, 255, 255, 0, 0};  // blue, white, padding
    // File header: signature, stated size, a reserved word, and 54 as the offset to the pixels.
    std::vector<uint8_t> out = {'B', 'M'};
    le32(out, statedSize.value_or(uint32_t(14 + 40 + rows.size())));
    le32(out, 0);
    le32(out, 14 + 40);
    // Info header: its own size 40, width 2 and a positive height 2, so rows are stored bottom up.
    for (uint32_t v : {40u, 2u, 2u}) le32(out, v);
    out.insert(out.end(), {1, 0, 24, 0});           // planes, bits
    for (int i = 0; i < 6; ++i) le32(out, 0);       // no compression, sizes, resolutions, colours
    // Drops the last cut bytes, all from the second stored row.
    out.insert(out.end(), rows.begin(), rows.end() - std::ptrdiff_t(cut));
    return out;
}

// The header's file size is how much to read, or what the file still holds when
// it states more (or 0); only pixel rows that are really missing refuse the picture.
TEST(CDibImage, StatedFileSizeAgainstThePixelsPresent) {
    // 70 bytes: the two headers and two padded rows of 8 bytes.
    const uint32_t real = 14 + 40 + 16;
    struct Case {
        const char* what;
        std::optional<uint32_t> stated;
        size_t cut;
        bool loads;
    };
    // real - 3 with 3 bytes cut states the file's true length, yet pixels are still missing. real
    // - 3 with nothing cut states less than the pixels need. 20 is shorter than the 54 header
    // bytes.
    const Case cases[] = {
        {"as stated", std::nullopt, 0, true},
        {"larger than the file", real + 4096, 0, true},
        {"the largest size", 0xFFFFFFFFu, 0, true},
        {"zero", 0u, 0, true},
        {"larger, pixels cut", real + 4096, 3, false},
        {"zero, pixels cut", 0u, 3, false},
        {"exact, pixels cut", real - 3, 3, false},
        {"smaller than the pixels", real - 3, 0, false},
        {"smaller than a header", 20u, 0, false},
    };
    // The process id in the name keeps parallel runs from sharing the file.
    const fs::path file = fs::temp_directory_path() / ("kw_small_bmp_" + std::to_string(::getpid()) + ".bmp");
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = SmallBmp(c.stated, c.cut);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        CDibImage fromFile, fromMemory;
        EXPECT_EQ(fromFile.LoadFromFile(file), c.loads) << c.what;
        EXPECT_EQ(fromMemory.LoadFromMemory(bytes.data(), bytes.size()), c.loads) << c.what;
        // Pixel checks only apply to cases that loaded.
        if (!c.loads || !fromFile.IsLoaded()) continue;
        // The first stored row (red, green) is the bottom row, y = 1.
        EXPECT_EQ(PixelOf(fromFile, 0, 1), RGB(255, 0, 0)) << c.what;   // bottom row first
        EXPECT_EQ(PixelOf(fromFile, 1, 1), RGB(0, 255, 0)) << c.what;
        EXPECT_EQ(PixelOf(fromFile, 0, 0), RGB(0, 0, 255)) << c.what;
        EXPECT_EQ(PixelOf(fromFile, 1, 0), RGB(255, 255, 255)) << c.what;
    }
    fs::remove(file);
}

// A FIFO or a device named as a picture is refused at once instead of waiting for a writer.
TEST(CDibImage, RefusesWhatIsNotARegularFile) {
    const fs::path fifo = fs::temp_directory_path() / ("kw_fifo_" + std::to_string(::getpid()) + ".bmp");
    // A named pipe opened for reading would wait for a writer. /dev/zero never ends, and kBmp is a
    // directory; all three must fail at once.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CDibImage picture;
    EXPECT_FALSE(picture.LoadFromFile(fifo));
    EXPECT_FALSE(picture.LoadFromFile("/dev/zero"));
    EXPECT_FALSE(picture.LoadFromFile(kBmp));
    EXPECT_FALSE(picture.IsLoaded());
    fs::remove(fifo);
}

// After the failed load, Draw leaves all 400 pixels of the white 20 by 20 image untouched, so the
// earlier picture is gone.
TEST(CDibImage, AFailedLoadDropsTheOldPicture) {
    kw_test::App();
    CDibImage picture;
    ASSERT_TRUE(picture.LoadFromFile(kBmp / "twenty_four_bit.bmp"));
    EXPECT_FALSE(picture.LoadFromFile(kBmp / "bad/not_bm.bmp"));
    EXPECT_FALSE(picture.IsLoaded());
    kw_test::ImageDC dc(20, 20);
    picture.Draw(&dc.dc(), kw::CRect(0, 0, 20, 20));
    EXPECT_EQ(dc.Count(RGB(255, 255, 255)), 400);
}

// A rectangle of the picture's own size copies pixels one to one at (4,6). A 15 by 6 rectangle
// stretches it three times wide and twice tall. Its bottom-right pixel comes from source (4,2):
// RGB(160, 160, 200).
TEST(CDibImage, DrawsPixelForPixelOrStretched) {
    kw_test::App();
    CDibImage picture;
    ASSERT_TRUE(picture.LoadFromFile(kBmp / "twenty_four_bit.bmp"));

    kw_test::ImageDC exact(20, 20);
    picture.Draw(&exact.dc(), kw::CRect(4, 6, 4 + kW, 6 + kH));
    EXPECT_EQ(exact.InkBox(), kw::CRect(4, 6, 4 + kW, 6 + kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(exact.Pixel(4 + x, 6 + y), RGB(x * 40, y * 80, 200));

    kw_test::ImageDC wider(20, 20);
    picture.Draw(&wider.dc(), kw::CRect(0, 0, kW * 3, kH * 2));
    EXPECT_EQ(wider.InkBox(), kw::CRect(0, 0, kW * 3, kH * 2));
    EXPECT_EQ(wider.Pixel(kW * 3 - 1, kH * 2 - 1), RGB(160, 160, 200));

    // A picture never loaded draws nothing.
    CDibImage none;
    kw_test::ImageDC blank(10, 10);
    none.Draw(&blank.dc(), kw::CRect(0, 0, 10, 10));
    EXPECT_EQ(blank.Count(RGB(255, 255, 255)), 100);
}

class MediaFolder : public ::testing::Test {
protected:
    // Builds bin and media folders under a per-process temporary root and hands root/bin to
    // InitFolders. TearDown calls InitFolders with no argument and deletes the tree.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kw_media_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "media" / "Flags");
        fs::copy_file(kBmp / "one_bit.bmp", root_ / "media" / "Flag On.BMP");
        fs::copy_file(kBmp / "four_bit.bmp", root_ / "media" / "Flags" / "green.bmp");
        fs::copy_file(kBmp / "eight_bit.bmp", root_ / "bin" / "Local.bmp");
        kw::InitFolders(root_ / "bin");
    }
    void TearDown() override {
        kw::InitFolders();
        fs::remove_all(root_);
    }
    fs::path root_;
};

// Names match without regard to case, and each palette size shows which file loaded. "local.BMP"
// finds bin/Local.bmp, "flag on.bmp" falls back to media, and a backslash path reaches
// media/Flags/green.bmp.
TEST_F(MediaFolder, FindsThePictureWhereNamedThenInMedia) {
    CDibImage picture;
    EXPECT_TRUE(picture.LoadFromFileOrMedia("local.BMP"));
    EXPECT_EQ(picture.Colours().size(), 256u);
    EXPECT_TRUE(picture.LoadFromFileOrMedia("flag on.bmp"));
    EXPECT_EQ(picture.Colours().size(), 2u);
    EXPECT_TRUE(picture.LoadFromFileOrMedia("Flags\\GREEN.bmp"));
    EXPECT_EQ(picture.Colours().size(), 16u);
    EXPECT_FALSE(picture.LoadFromFileOrMedia("missing.bmp"));
    // A failed lookup also clears the picture loaded by the previous call.
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_FALSE(picture.LoadFromFileOrMedia(""));
}

// Pictures compiled into a module are found by type and number only, and the
// bytes found are checked like a file's.
TEST(CDibImage, LoadsFromAModulesResources) {
    using kw::plugin::ResourceEntry;
    using kw::plugin::ResourceModule;
    using kw::plugin::ResourceType;
    std::ifstream in(kBmp / "four_bit.bmp", std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // cut is the good four-bit file without its last byte.
    const std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    const ResourceEntry entries[] = {
        {ResourceType::Bitmap, 7, good.data(), good.size()},
        {ResourceType::Bitmap, 8, cut.data(), cut.size()},
    };
    const ResourceModule own("test", entries);

    const struct {
        const char* what;
        int id;
        ResourceType type;
        bool found;
    } cases[] = {
        {"found in the module", 7, ResourceType::Bitmap, true},
        {"not there", 9, ResourceType::Bitmap, false},
        {"an icon of that number is not a bitmap", 7, ResourceType::Icon, false},
        {"found but its bytes cut short", 8, ResourceType::Bitmap, false},
    };
    // Each case first loads good, so a failed lookup must be seen to clear it. Only id 7 as a
    // bitmap matches. 7 as an icon is the wrong type, and id 8 is found but refused because its
    // bytes are short.
    for (const auto& c : cases) {
        CDibImage picture;
        ASSERT_TRUE(picture.LoadFromMemory(good.data(), good.size()));
        EXPECT_EQ(picture.LoadFromResource(own, c.id, c.type), c.found) << c.what;
        // A picture not found leaves nothing to draw, not the picture loaded before.
        EXPECT_EQ(picture.IsLoaded(), c.found) << c.what;
    }
}

} // namespace
