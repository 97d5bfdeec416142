// fuzz-bitmap: libFuzzer over the BMP decoder. Every input is a file; what it
// accepts also goes through the logo's and the font's alpha rules, which read
// every pixel.
#include "textures/textures.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bitmap bitmap;
    if (decodeBitmap(std::span<const std::uint8_t>(data, size), bitmap) != BitmapError::none)
        return 0;
    logoImage(bitmap);
    fontImage(bitmap);
    return 0;
}
