// Random-mutation run of the two readers of outside bytes: the BMP decoder
// (with the logo's and font's images made from what it accepts) and the
// texture script interpreter. The first input byte picks the reader: odd the
// interpreter, even the decoder; the rest is its input. Built only with
// MORVELANTS_FUZZ (see tests/textures/CMakeLists.txt); the sanitizers report
// any read or write outside an array.
#include <cstdint>
#include <memory>
#include <span>

#include "textures/textures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    if (data[0] & 1) {
        static const auto layers = std::make_unique<LayerSet>();
        runTextureScript(input, *layers);
    } else {
        Bitmap bitmap;
        if (decodeBitmap(input, bitmap) == BitmapError::none) {
            logoImage(bitmap);
            fontImage(bitmap);
        }
    }
    return 0;
}
