#include "plugins/charts3d/common/view_picture.h"

namespace {

constexpr int kViewButtonBitmap = 131;

// Built on first use, so library entry may fill it whatever the order of the
// library's static initialisers.
kw::plugin::CDibImage& Picture() {
    static kw::plugin::CDibImage picture;
    return picture;
}

} // namespace

const kw::plugin::CDibImage& ViewButtonPicture() { return Picture(); }

bool LoadViewButtonPicture(const kw::plugin::ResourceModule& module) {
    return Picture().LoadFromResource(module, kViewButtonBitmap);
}
