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
