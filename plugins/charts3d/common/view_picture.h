// The library-wide picture of the View button of both 3-D kinds: bitmap 131,
// loaded at library entry from the library's own compiled-in resources. Until it
// is loaded (or when loading fails) the button has no picture.
#pragma once

#include "platform/gui/dib_image.h"
#include "platform/gui/resource_module.h"

const kw::plugin::CDibImage& ViewButtonPicture();

// Library entry: loads bitmap 131 of `module` into the library-wide picture.
bool LoadViewButtonPicture(const kw::plugin::ResourceModule& module);
