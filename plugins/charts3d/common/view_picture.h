// The library-wide picture of the view button, loaded once from the bytes the
// library carries.
#pragma once

#include "plugins/framework/dib_image.h"

#include <cstdint>

const kw::plugin::CDibImage& ViewButtonPicture();
