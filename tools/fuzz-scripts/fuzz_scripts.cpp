// fuzz-scripts: libFuzzer over the texture script interpreter. Every input is
// a script: checked, and run on the four Layers when it passes the check.
// Each record works on whole 256×256 Layers, so keep inputs short
// (tools/fuzz.sh: -max_len=200, about 22 records).
#include "textures/textures.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static LayerSet layers;
    runTextureScript(std::span<const std::uint8_t>(data, size), layers);
    return 0;
}
