// The off-screen OpenGL context on Windows: a WGL context on a window that is
// never shown, for the tests that draw without the intro's window. Its pixels
// are read back from the colour buffer when asked for.
#include "platform/offscreen.h"

#include <windows.h>
#include "platform/gl.h"

#include <vector>

namespace {

// Null handles and zero sizes mean closed. A half-finished open leaves only some handles set,
// which closeOffscreenContext copes with.
struct OffscreenState {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
    int width = 0;
    int height = 0;
    // Backs the pointer offscreenPixels returns, which therefore holds only until the next read or
    // close.
    std::vector<std::uint8_t> pixels;
};
OffscreenState offscreen;

constexpr const char* offscreenClassName = "OffscreenOpenGL";

// The class is never unregistered, so a second open finds it already there; that counts as
// success.
bool registerOffscreenClass()
{
    WNDCLASSA windowClass{};
    // The window keeps one device context for life, so the pixel format and the GL context stay
    // tied to it.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = offscreenClassName;
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool choosePixelFormat()
{
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cAlphaBits = 8;
    descriptor.cDepthBits = 16;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(offscreen.deviceContext, &descriptor);
    // Windows lets a window's pixel format be set only once, hence a new window for each open.
    return format != 0 && SetPixelFormat(offscreen.deviceContext, format, &descriptor);
}

} // namespace

bool openOffscreenContext(int width, int height)
{
    closeOffscreenContext();
    if (!registerOffscreenClass())
        return false;
    // A popup has no border or caption, so the client area is the full width × height.
    offscreen.window = CreateWindowExA(0, offscreenClassName, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
    offscreen.deviceContext = offscreen.window ? GetDC(offscreen.window) : nullptr;
    if (!offscreen.deviceContext || !choosePixelFormat()) {
        closeOffscreenContext();
        return false;
    }
    offscreen.context = wglCreateContext(offscreen.deviceContext);
    if (!offscreen.context || !wglMakeCurrent(offscreen.deviceContext, offscreen.context)) {
        closeOffscreenContext();
        return false;
    }
    offscreen.width = width;
    offscreen.height = height;
    glViewport(0, 0, width, height);
    return true;
}

// Runs in reverse order of opening: the context is released before it is deleted, and the device
// context goes before its window.
void closeOffscreenContext()
{
    if (offscreen.context) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(offscreen.context);
    }
    if (offscreen.deviceContext)
        ReleaseDC(offscreen.window, offscreen.deviceContext);
    if (offscreen.window)
        DestroyWindow(offscreen.window);
    offscreen = {};
}

const std::uint8_t* offscreenPixels()
{
    // Four bytes per RGBA pixel: 640 × 480 takes 1,228,800. Rows are multiples of four bytes, so
    // GL's default pack alignment adds no padding; the bottom row comes first.
    offscreen.pixels.assign(static_cast<std::size_t>(offscreen.width) * offscreen.height * 4, 0);
    glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_UNSIGNED_BYTE, offscreen.pixels.data());
    return offscreen.pixels.data();
}
