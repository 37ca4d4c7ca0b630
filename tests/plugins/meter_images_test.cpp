// What the meters look like: each at two sizes (the column and the bar also in
// both orientations) with a value below, inside and above its range, painted
// through the loaded library into a window, one tick later so that an
// indicator shows its on look; and each meter's Select Graphic preview.
// Compared with the reference pictures in tests/data/meters.
#include "tests/plugins/meter_support.h"
#include "tests/plugins/param_builder.h"
#include "tests/support/draw_fixtures.h"

#include <gtest/gtest.h>

using namespace kw_test::meters;

namespace {

struct Shot {
    const char* library;
    MeterDef def;
    int width, height;
    const char* name;
};

MeterDef SmallDial() {
    MeterDef d = Dial(270, 180);
    d.step = "20";
    d.minor = "3";
    d.decimals = "0";
    return d;
}

MeterDef Units(MeterDef d, const char* units, const char* decimals) {
    d.units = units;
    d.decimals = decimals;
    return d;
}

const Shot kShots[] = {
    {"dialmeter", Dial(225, 270), 300, 230, "dialmeter_300x230"},
    {"dialmeter", SmallDial(), 160, 150, "dialmeter_160x150"},
    {"bulbcolumn", Units(Column(0), "deg C", "1"), 200, 300, "bulbcolumn_200x300"},
    {"bulbcolumn", Units(Column(1), "deg C", "0"), 320, 160, "bulbcolumn_320x160"},
    {"levelstrip", Units(Column(0), "%", "1"), 200, 300, "levelstrip_200x300"},
    {"levelstrip", Units(Column(1), "%", "0"), 320, 160, "levelstrip_320x160"},
};

TEST(MeterPictures, EachMeterBelowInsideAndAboveItsRange) {
    struct Value {
        double value;
        const char* name;
    };
    const Value values[] = {{-20, "below"}, {45, "inside"}, {130, "above"}};
    for (const Shot& shot : kShots) {
        MeterLibrary lib(shot.library);
        ASSERT_TRUE(lib.plugin);
        for (const Value& v : values) {
            const std::string definition = Definition(shot.def);
            GraphicHandle handle = lib.create(&definition);
            ASSERT_NE(handle, nullptr) << shot.name;
            CParameter record = kw_test::ParamBuilder().Number(3).Value(v.value).Value(0, VE_LOW_LIMIT)
                                    .Value(100, VE_HIGH_LIMIT).Build();
            lib.assign(handle, &record, 0);
            kw_test::FakeHostWindow window(shot.width, shot.height, "Coolant");
            lib.PaintIn(handle, window);
            lib.tick(handle);
            EXPECT_TRUE(MatchesReference(window.image(), std::string(shot.name) + "_" + v.name));
            lib.destroy(handle);
        }
    }
}

TEST(MeterPictures, Previews) {
    for (const Shot& shot : kShots) {
        MeterLibrary lib(shot.library);
        ASSERT_TRUE(lib.plugin);
        kw_test::ImageDC image(140, 100);
        const std::string definition = Definition(shot.def);
        const kw::RECT item{10, 10, 130, 90};
        lib.preview(&image.dc(), &item, &definition);
        EXPECT_TRUE(MatchesReference(image.image(), std::string(shot.name) + "_preview"));
        // Nothing outside the item.
        const kw::CRect outside(0, 0, 140, 10);
        EXPECT_EQ(image.Count(kWhite, &outside), 140 * 10) << shot.name;
        // A definition that does not parse previews nothing.
        kw_test::ImageDC blank(60, 40);
        const std::string bad = "nothing";
        const kw::RECT all{0, 0, 60, 40};
        lib.preview(&blank.dc(), &all, &bad);
        EXPECT_EQ(blank.Count(kWhite), 60 * 40) << shot.name;
    }
}

} // namespace
