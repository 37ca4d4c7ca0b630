// Any bytes as a BMP file: refused or decoded, never read past.
#include "platform/gui/dib_image.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kw::plugin::CDibImage picture;
    if (picture.LoadFromMemory(data, size)) {
        (void)picture.Image().pixel(picture.Width() - 1, picture.Height() - 1);
    }
    return 0;
}
