// The image flag library, loaded as the program loads it, with its pictures in a
// working folder and a media folder of a temporary tree.
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/plugin_api.h"
#include "tests/plugins/param_builder.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

using kw::COLORREF;
using kw::CRect;
using kw::RGB;
namespace fs = std::filesystem;

namespace {

// This is the background named by "BLUE", the default colour field of Definition. The tests expect
// it wherever no picture is shown.
constexpr COLORREF kBackground = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// kOff fills the first picture of a definition and kOn the second, so the centre pixel tells which
// picture was drawn.
constexpr COLORREF kOff = RGB(200, 0, 0);
constexpr COLORREF kOn = RGB(0, 200, 0);

// A 24-bit BMP file of one colour.
std::vector<uint8_t> SolidBmp(int width, int height, COLORREF colour) {
    // BMP rows are padded to a multiple of 4 bytes. Width 8 gives 24 bytes; width 5 gives 15,
    // rounded up to 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t pixels = static_cast<uint32_t>(rowBytes * height);
    std::vector<uint8_t> out;
    // BMP header fields are little-endian.
    auto put16 = [&](uint32_t v) { out.push_back(v & 0xFF); out.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    // A 14-byte file header ("BM", file size, reserved word, pixel offset 54) is followed by a
    // 40-byte info header.
    out.push_back('B');
    out.push_back('M');
    put32(14 + 40 + pixels);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(static_cast<uint32_t>(width));
    // A positive height marks rows stored bottom-up. With a single colour the row order does not
    // matter.
    put32(static_cast<uint32_t>(height));
    put16(1);
    // The fields are 24 bits per pixel, compression 0 (none), the pixel data size, the resolution
    // in pixels per metre, and two zero colour counts.
    put16(24);
    put32(0);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 24-bit BMP pixels are stored blue, green, red.
            out.push_back(static_cast<uint8_t>(kw::GetBValue(colour)));
            out.push_back(static_cast<uint8_t>(kw::GetGValue(colour)));
            out.push_back(static_cast<uint8_t>(kw::GetRValue(colour)));
        }
        for (int p = width * 3; p < rowBytes; ++p) out.push_back(0);
    }
    return out;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Missing folders are created so that nested names such as pics/inner.bmp can be written.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Fields are joined by the byte 0xFF. Every '|' in the arguments becomes that separator, including
// those inside a colour such as "RGB(0|0|255)".
std::string Definition(const std::string& first, const std::string& second, const std::string& colour = "BLUE") {
    std::string d = first + "|" + second + "|" + colour + "|ignored";
    for (char& c : d)
        if (c == '|') c = '\xFF';
    return d;
}

struct FillLog : kw_test::DrawRecorder {
    void OnDraw(const kw_test::DrawCall& call) override {
        // Only solid fills are counted. Update returns this count as the sign that the graphic
        // redrew.
        if (call.name == "FillSolidRect") ++fills;
    }
    int fills = 0;
};

class ImageFlag : public ::testing::Test, protected kw_test::PluginExports {
protected:
    void SetUp() override {
        kw_test::PluginApp();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/kw_imageflag_XXXXXX";
        root = mkdtemp(pattern);
        // InitFolders changes the folders for the whole process, so the old working folder is kept
        // and restored in TearDown.
        previousBin = kw::Folders().bin;
        fs::create_directories(root / "bin");
        fs::create_directories(root / "media");
        kw::InitFolders(root / "bin");
        // The first picture in the working folder, the second only in the media folder.
        WriteFile(root / "bin" / "off.bmp", SolidBmp(8, 8, kOff));
        WriteFile(root / "media" / "on.bmp", SolidBmp(8, 8, kOn));

        // The ASSERT stops SetUp early. The next check makes sure every export the tests call is
        // present.
        ASSERT_TRUE(Load("imageflag.dll"));
        ASSERT_TRUE(create && destroy && paint && assign && update && used && print && preview);
    }
    void TearDown() override {
        // Tests that destroy their own graphic set handle back to nullptr so it is not destroyed
        // twice.
        if (handle) destroy(handle);
        kw::InitFolders(previousBin);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void Make(const std::string& definition) {
        handle = create(&definition);
        ASSERT_NE(handle, nullptr);
    }
    // An update for the record; the number of fills it made.
    int Update(CParameter& record) {
        FillLog log;
        UpdateIn(handle, window, record, &log);
        return log.fills;
    }
    // The window is 60 by 40, so this reads pixel (30, 20).
    COLORREF Centre() const {
        return kw_test::PixelOf(window.image(), window.image().width() / 2, window.image().height() / 2);
    }

    fs::path root;
    fs::path previousBin;
    GraphicHandle handle = nullptr;
    kw_test::FakeHostWindow window{60, 40, "Lamp"};
};

TEST_F(ImageFlag, PicturesFollowTheSignOfTheRawValue) {
    struct Step {
        uint32_t raw;
        COLORREF shown;
        bool drawn;
    };
    // The second picture shows only when the 32-bit raw value, read as signed, is above zero:
    // 0x7FFFFFFF shows it, while 0 and 0x80000000 show the first. Drawn is true only when the
    // picture changes, so 7 after 5 and -3 after 0 draw nothing.
    const std::vector<Step> steps = {
        {5, kOn, true}, {7, kOn, false}, {0, kOff, true}, {static_cast<uint32_t>(-3), kOff, false}, {1, kOn, true},
        {0x80000000u, kOff, true},   // 2 to the 31st and more count as negative
        {0xFFFFFFFFu, kOff, false}, {0x7FFFFFFFu, kOn, true},
    };
    // Both blocks get the same bits, so one table holds whichever block the signed flag picks.
    for (bool isSigned : {true, false}) {
        Make(Definition("off.bmp", "ON.BMP"));  // names match without regard to case
        CParameter record = kw_test::ParamBuilder().Number(40).Signed(isSigned).Value(0).Build();
        assign(handle, &record, 0);
        for (const Step& s : steps) {
            record.m_rawUnsigned[0] = s.raw;
            record.m_rawSigned[0] = static_cast<int32_t>(s.raw);
            EXPECT_EQ(Update(record) > 0, s.drawn) << s.raw << (isSigned ? " signed" : " unsigned");
            EXPECT_EQ(Centre(), s.shown) << s.raw << (isSigned ? " signed" : " unsigned");
        }
        // Reset so TearDown does not destroy it again. The next pass makes a new graphic.
        destroy(handle);
        handle = nullptr;
    }
}

TEST_F(ImageFlag, TheSignedFlagPicksTheBlock) {
    Make(Definition("off.bmp", "on.bmp"));
    CParameter record = kw_test::ParamBuilder().Number(40).Value(0).Build();
    assign(handle, &record, 0);
    struct Case {
        int isSigned;
        uint32_t rawUnsigned;
        int32_t rawSigned;
        COLORREF shown;
    };
    // With m_signed 1 the signed block decides: -3 gives the first picture and 9 the second. With
    // 0 the unsigned block decides: 3 gives the second and 0 the first.
    const Case cases[] = {{1, 3, -3, kOff}, {0, 3, -3, kOn}, {1, 0, 9, kOn}, {0, 0, 9, kOff}};
    for (const Case& c : cases) {
        record.m_signed = c.isSigned;
        record.m_rawUnsigned[0] = c.rawUnsigned;
        record.m_rawSigned[0] = c.rawSigned;
        record.m_value[0] = 12345;  // the scaled value is never used
        auto dc = window.PaintDC();
        // This paints rather than updates, so each case is drawn whatever picture came before.
        paint(handle, dc.get());
        EXPECT_EQ(Centre(), c.shown) << c.isSigned << " " << c.rawUnsigned << " " << c.rawSigned;
    }
}

TEST_F(ImageFlag, EveryHostPaintRedrawsAndOtherParametersAreIgnored) {
    Make(Definition("off.bmp", "on.bmp"));
    CParameter record = kw_test::ParamBuilder().Number(40).Raw(4).Value(4).Build();
    CParameter other = kw_test::ParamBuilder().Number(41).Raw(0).Value(0).Build();
    // The record is not used until it is assigned. Afterwards only the assigned record counts, not
    // the one with number 41.
    EXPECT_EQ(used(handle, &record), 0);
    assign(handle, &record, VE_HIGH_LIMIT);  // element 0 decides whatever is asked
    EXPECT_EQ(used(handle, &record), 1);
    EXPECT_EQ(used(handle, &other), 0);
    for (int i = 0; i < 2; ++i) {
        auto dc = window.PaintDC();
        FillLog log;
        dc->SetRecorder(&log);
        paint(handle, dc.get());
        // Every paint fills once, even the second paint with the same value.
        EXPECT_EQ(log.fills, 1);
        EXPECT_EQ(Centre(), kOn);
    }
    // An update for a record never assigned draws nothing. The assigned record's unchanged value 4
    // also draws nothing after the paint.
    EXPECT_EQ(Update(other), 0);
    EXPECT_EQ(Update(record), 0);
}

TEST_F(ImageFlag, WithoutAValueTheBackgroundThenThePicture) {
    Make(Definition("off.bmp", "on.bmp"));
    CParameter record = kw_test::ParamBuilder().Number(40).NoValue().Build();
    assign(handle, &record, 0);
    auto dc = window.PaintDC();
    paint(handle, dc.get());
    EXPECT_EQ(Centre(), kBackground);
    EXPECT_EQ(Update(record), 1);  // still no value: the background again
    record.m_noValue[0] = 0;
    record.m_rawUnsigned[0] = record.m_rawSigned[0] = 0;
    // The first real value, 0, switches from the background to the first picture with one fill.
    EXPECT_EQ(Update(record), 1);
    EXPECT_EQ(Centre(), kOff);
}

TEST_F(ImageFlag, PictureNamesStayInsideTheWorkingAndMediaFolders) {
    // Real files outside both folders, which must not be reachable.
    WriteFile(root / "outside.bmp", SolidBmp(4, 4, kOff));
    WriteFile(root / "bin" / "pics" / "inner.bmp", SolidBmp(4, 4, kOn));
    std::vector<uint8_t> notBm = SolidBmp(4, 4, kOn);
    // Breaks the 'B' of the signature, so the file exists but is not a bitmap.
    notBm[0] = 'X';
    WriteFile(root / "bin" / "bad.bmp", notBm);
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"off.bmp", true},
        {"OFF.Bmp", true},
        {"on.bmp", true},                              // from the media folder
        {"pics/inner.bmp", true},
        {"pics\\INNER.bmp", true},
        {"../outside.bmp", false},
        {"..\\outside.bmp", false},
        {"pics/../../outside.bmp", false},
        {(root / "outside.bmp").string(), false},      // absolute
        {"\\outside.bmp", false},
        {"C:\\outside.bmp", false},
        {"c:outside.bmp", false},
        {"missing.bmp", false},
        {"bad.bmp", false},                            // not a bitmap file
        {"", false},
    };
    for (const Case& c : cases) {
        // Each name is tried in both picture fields. destroy is called even when creation returned
        // null.
        for (bool asSecond : {false, true}) {
            const std::string d = asSecond ? Definition("off.bmp", c.name) : Definition(c.name, "on.bmp");
            GraphicHandle h = create(&d);
            EXPECT_EQ(h != nullptr, c.accepted) << c.name << (asSecond ? " as second" : " as first");
            destroy(h);
        }
    }
    // The definition itself: a missing colour or field, a bad colour word.
    for (const std::string& d : {Definition("off.bmp", "on.bmp", "blue"), std::string("off.bmp\xFFon.bmp"),
                                 std::string("off.bmp")})
        EXPECT_EQ(create(&d), nullptr);
}

TEST_F(ImageFlag, PreviewAndPrintStretchTheirPicture) {
    kw_test::ImageDC dc(100, 60);
    const std::string d = Definition("off.bmp", "on.bmp", "RGB(0|0|255)");
    const kw::RECT item{10, 10, 90, 50};
    preview(&dc.dc(), &item, &d);
    const CRect inside(10, 10, 90, 50);
    // The second picture is stretched over the whole 80-by-40 item rectangle, and nothing outside
    // it is touched.
    EXPECT_EQ(dc.Count(kOn, &inside), 80 * 40);
    EXPECT_EQ(dc.Count(kWhite), 100 * 60 - 80 * 40);

    // A preview whose second picture is missing shows the background alone.
    kw_test::ImageDC empty(100, 60);
    const std::string missing = Definition("off.bmp", "gone.bmp");
    preview(&empty.dc(), &item, &missing);
    // Creation would refuse this definition, but the preview fills the item with the background
    // instead.
    EXPECT_EQ(empty.Count(kBackground, &inside), 80 * 40);

    Make(d);
    CParameter record = kw_test::ParamBuilder().Number(40).Raw(0).Value(0).Build();
    assign(handle, &record, 0);
    auto screen = window.PaintDC();
    paint(handle, screen.get());
    const kw::DeviceCaps printerCaps{2400, 1800, 288, 288};
    kw_test::ImageDC printer(300, 200, kWhite, &printerCaps);
    kw::CPrintInfo info;
    // Raw 0 selects the first picture, stretched over the 200-by-100 area given in printer
    // coordinates.
    print(handle, &printer.dc(), &info, 20, 30, 220, 130);
    const CRect area(20, 30, 220, 130);
    EXPECT_EQ(printer.Count(kOff, &area), 200 * 100);
    EXPECT_EQ(printer.Count(kWhite), 300 * 200 - 200 * 100);
    // The screen is untouched by printing, and the next update there draws nothing new.
    EXPECT_EQ(Update(record), 0);
}

TEST_F(ImageFlag, ShippedLampPicturesAtTwoSizes) {
    for (const char* name : {"lamp_off.bmp", "lamp_on.bmp"})
        fs::copy_file(fs::path(KW_SOURCE_DIR) / "resources" / "media" / name, root / "media" / name);
    Make(Definition("lamp_off.bmp", "Lamp_On.BMP", "BLACK"));
    CParameter record = kw_test::ParamBuilder().Number(12).Raw(2).Value(2).Build();
    assign(handle, &record, 0);
    struct Size {
        int width, height;
        int32_t raw;
        const char* name;
    };
    for (const Size s : {Size{32, 32, 2, "lamp_on_32x32"}, Size{120, 80, 0, "lamp_off_120x80"}}) {
        // Each size gets a fresh paint. Raw 2 shows the second picture and 0 the first, matching
        // the reference names.
        window.surface.Resize(s.width, s.height);
        record.m_rawUnsigned[0] = static_cast<uint32_t>(s.raw);
        record.m_rawSigned[0] = s.raw;
        auto dc = window.PaintDC();
        paint(handle, dc.get());
        EXPECT_TRUE(kw_test::MatchesReference(window.image(), "imageflag", s.name));
    }
}

} // namespace
