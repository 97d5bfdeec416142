#include "platform/offscreen.h"

#include <GL/osmesa.h>

#include <vector>

namespace {

struct OffscreenState {
    OSMesaContext context = nullptr;
    std::vector<std::uint8_t> pixels;
};
OffscreenState offscreen;

} // namespace

// Mesa's OSMesa keeps about 160 bytes per context and 320 of its own after
// OSMesaDestroyContext, whatever the order of release (current or not,
// before or after the destroy), and the leak checker of a sanitizer build
// would fail every program that draws off-screen for it. The sanitizer's
// runtime asks for this list; by library name only, so a leak of ours is
// still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libOSMesa.so\n";
}

bool openOffscreenContext(int width, int height)
{
    closeOffscreenContext();
    offscreen.context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!offscreen.context)
        return false;
    offscreen.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (!OSMesaMakeCurrent(offscreen.context, offscreen.pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
        closeOffscreenContext();
        return false;
    }
    return true;
}

void closeOffscreenContext()
{
    if (offscreen.context)
        OSMesaDestroyContext(offscreen.context);
    offscreen.context = nullptr;
    offscreen.pixels.clear();
}

const std::uint8_t* offscreenPixels()
{
    return offscreen.pixels.data();
}
