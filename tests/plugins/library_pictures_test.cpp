// Each 3-D library carries its own View button picture compiled in: a library
// finds its own pictures and no other module's, pixel for pixel as in the tree.
#include "platform/gui/dib_image.h"
#include "platform/gui/resource_module.h"

#include "tests/plugins/plugin_test_app.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kw::plugin::CDibImage;
using kw::plugin::ResourceModule;
using kw::plugin::ResourceType;

TEST(LibraryPictures, EachLibraryFindsItsOwnOnly) {
    const struct {
        const char* what;
        const ResourceModule& module;
        int id;
        bool found;
    } cases[] = {
        {"surfacechart's View button", SurfacechartResources(), 131, true},
        {"spacepoint's View button", SpacepointResources(), 131, true},
        {"the canvas bar's bitmap is the program's, not a library's", SurfacechartResources(), 163, false},
        {"nothing else in a library", SpacepointResources(), 7, false},
    };
    for (const auto& c : cases) {
        CDibImage picture;
        EXPECT_EQ(picture.LoadFromResource(c.module, c.id, ResourceType::Bitmap), c.found) << c.what;
    }

    CDibImage fromFile, fromModule;
    ASSERT_TRUE(fromFile.LoadFromFile(std::filesystem::path(KW_SOURCE_DIR) / "resources/pictures/bitmap_131_view.bmp"));
    ASSERT_TRUE(fromModule.LoadFromResource(SpacepointResources(), 131));
    EXPECT_EQ(fromModule.Image(), fromFile.Image());
    EXPECT_EQ(fromModule.Colours(), fromFile.Colours());
}

} // namespace
