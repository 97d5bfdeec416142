// The windowing layer on Win32, GDI and WGL. Sections: the process; window
// class, display mode and window; pixel format; buffer swap (vsync, or paced
// to the display's refresh rate); opening and closing; message boxes; the
// window procedure and the message queue; clock; the table.
#include "platform/win32_window.h"

#include <windows.h>
#include <timeapi.h>

#include <cstdio>
#include <deque>

namespace {

struct Win32WindowState {
    HINSTANCE instance = nullptr;
    bool classRegistered = false; // the class stays registered to the end
    bool fullscreen = false;      // the display mode was changed and the cursor hidden
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderContext = nullptr;
    bool pacedSwap = false;   // no vsync: swapBuffers keeps the display's pace
    LONGLONG framePeriod = 0; // in performance-counter ticks
    LONGLONG nextSwap = 0;
    bool vsyncChecked = false;  // the first swap has checked a granted vsync
    bool idleSinceSwap = false; // nextMessage found none since the last swap
    bool minimised = false;     // as the last WM_SIZE told
    // What the window procedure was sent or dispatched, in order, until the
    // shell takes it.
    std::deque<WindowMessage> pending;
};
Win32WindowState win32;

constexpr const char* windowClassName = "OpenGL";

void reportWin32Error(const char* what)
{
    std::fprintf(stderr, "morvelants: %s (error %lu)\n", what, GetLastError());
}

// ---- The process --------------------------------------------------------------

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception)
{
    std::fprintf(stderr, "morvelants: crashed (exception 0x%08lx)\n", exception->ExceptionRecord->ExceptionCode);
    std::fflush(stderr);
    ExitProcess(3);
}

// ---- Window class, display mode and window ----------------------------------

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool registerWindowClass()
{
    if (win32.classRegistered)
        return true;
    win32.instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = win32.instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    win32.classRegistered = RegisterClassA(&windowClass) != 0;
    if (!win32.classRegistered)
        reportWin32Error("RegisterClassA");
    return win32.classRegistered;
}

bool changeDisplayMode(int width, int height, int bits)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// The outer size is width × height as given, borders and caption included.
// An application window, not a tool window: a tool window has no Alt+Tab entry
// and no task-bar button, so a viewer who switches away cannot come back, and
// X window managers never give it the keyboard focus (Wine makes it a utility
// window), so Escape would not reach it.
bool createWindow(const char* title, int width, int height, bool fullscreen)
{
    const DWORD style = (fullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    win32.window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, windowClassName, title, style, 0, 0, width,
                                   height, nullptr, nullptr, win32.instance, nullptr);
    if (win32.window)
        return true;
    reportWin32Error("CreateWindowExA");
    return false;
}

void showWindow()
{
    ShowWindow(win32.window, SW_SHOW);
    SetForegroundWindow(win32.window);
    SetFocus(win32.window);
}

// ---- Pixel format -------------------------------------------------------------

PIXELFORMATDESCRIPTOR descriptorFor(const PixelFormat& request)
{
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (request.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = static_cast<BYTE>(request.colourBits);
    descriptor.cDepthBits = static_cast<BYTE>(request.depthBits);
    descriptor.iLayerType = PFD_MAIN_PLANE;
    return descriptor;
}

// ---- Buffer swap --------------------------------------------------------------

LONGLONG performanceCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG performanceFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// Some drivers grant the swap interval and swap at once all the same (Wine
// over a display without vsync): a burst of swaps at the first present tells.
// The picture is still the black of the first seconds then, and the frame's
// per-frame steps (fly-in, rotation, typewriter) see a single pass, so the
// check runs nothing ahead.
constexpr int vsyncCheckSwaps = 10;

// Vsync through WGL_EXT_swap_control where the driver has it. The frame's
// per-frame quantities (fly-in, rotation, typewriter) were made for a swap
// that waits for the display; without vsync the swap is paced to the
// display's refresh rate (60 Hz where it tells none).
bool enableVsync()
{
    using SwapInterval = BOOL(WINAPI*)(int);
    const auto swapInterval =
        reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    using GetSwapInterval = int(WINAPI*)();
    const auto getSwapInterval =
        reinterpret_cast<GetSwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglGetSwapIntervalEXT")));
    if (!swapInterval || !swapInterval(1))
        return false;
    return !getSwapInterval || getSwapInterval() == 1;
}

void startSwapPacing()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    DWORD hertz = 60;
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        hertz = mode.dmDisplayFrequency;
    win32.framePeriod = performanceFrequency() / hertz;
    win32.nextSwap = performanceCounter();
    win32.pacedSwap = !enableVsync();
    win32.vsyncChecked = win32.pacedSwap;
    win32.idleSinceSwap = false;
}

// Sleep keeps to about a millisecond under the raised timer resolution
// (beginWin32Process); only the last millisecond is waited out yielding.
void waitUntil(LONGLONG deadline)
{
    const LONGLONG ticksPerMs = performanceFrequency() / 1000;
    for (LONGLONG left = deadline - performanceCounter(); left > 0; left = deadline - performanceCounter()) {
        const LONGLONG sleepMs = left / ticksPerMs - 1;
        Sleep(left > ticksPerMs ? static_cast<DWORD>(sleepMs > 1 ? sleepMs : 1) : 0);
    }
}

// Waits for the next refresh deadline; after a stall the deadlines start
// again from now instead of rushing to catch up.
void waitForNextPeriod()
{
    const LONGLONG now = performanceCounter();
    if (win32.nextSwap < now - win32.framePeriod)
        win32.nextSwap = now;
    waitUntil(win32.nextSwap);
    win32.nextSwap += win32.framePeriod;
}

// Swaps that take less than half a refresh period on average were never
// synchronised to the display.
void checkVsync()
{
    win32.vsyncChecked = true;
    const LONGLONG start = performanceCounter();
    for (int i = 0; i < vsyncCheckSwaps; ++i)
        SwapBuffers(win32.deviceContext);
    const LONGLONG now = performanceCounter();
    if ((now - start) / vsyncCheckSwaps < win32.framePeriod / 2) {
        win32.pacedSwap = true;
        win32.nextSwap = now;
    }
}

void swapBuffers()
{
    if (!win32.vsyncChecked)
        checkVsync();
    if (win32.pacedSwap)
        waitForNextPeriod();
    SwapBuffers(win32.deviceContext);
    win32.idleSinceSwap = false;
}

// ---- Opening and closing ----------------------------------------------------

// The steps in this order, each failure telling which step it was; what was
// obtained before it stays for closeWindow. A refused mode leaves nothing to
// undo but the class, which is never unregistered.
OpenFailure openWindow(const char* title, int width, int height, bool fullscreen, const PixelFormat& format)
{
    if (!registerWindowClass())
        return OpenFailure::windowingSystem;
    if (fullscreen) {
        if (!changeDisplayMode(width, height, format.colourBits))
            return OpenFailure::displayMode;
        win32.fullscreen = true;
        ShowCursor(FALSE);
    }
    if (!createWindow(title, width, height, fullscreen))
        return OpenFailure::window;
    win32.deviceContext = GetDC(win32.window);
    if (!win32.deviceContext)
        return OpenFailure::deviceContext;
    const PIXELFORMATDESCRIPTOR descriptor = descriptorFor(format);
    const int chosen = ChoosePixelFormat(win32.deviceContext, &descriptor);
    if (chosen == 0)
        return OpenFailure::noPixelFormat;
    if (!SetPixelFormat(win32.deviceContext, chosen, &descriptor))
        return OpenFailure::pixelFormat;
    win32.renderContext = wglCreateContext(win32.deviceContext);
    if (!win32.renderContext) {
        reportWin32Error("wglCreateContext");
        return OpenFailure::renderContext;
    }
    if (!wglMakeCurrent(win32.deviceContext, win32.renderContext)) {
        reportWin32Error("wglMakeCurrent");
        return OpenFailure::makeCurrent;
    }
    startSwapPacing();
    showWindow();
    return OpenFailure::none;
}

// Each step goes on after a failure of the one before.
void closeWindow(void (*report)(CloseFailure))
{
    if (win32.renderContext) {
        if (!wglMakeCurrent(nullptr, nullptr))
            report(CloseFailure::releaseCurrent);
        if (!wglDeleteContext(win32.renderContext))
            report(CloseFailure::deleteContext);
        win32.renderContext = nullptr;
    }
    if (win32.deviceContext) {
        if (!ReleaseDC(win32.window, win32.deviceContext))
            report(CloseFailure::releaseDeviceContext);
        win32.deviceContext = nullptr;
    }
    if (win32.window) {
        if (!DestroyWindow(win32.window))
            report(CloseFailure::destroyWindow);
        win32.window = nullptr;
        win32.minimised = false;
        win32.pending.clear();
    }
    if (win32.fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
        win32.fullscreen = false;
    }
}

// ---- Message boxes ----------------------------------------------------------

UINT messageBoxFlags(MessageBoxStyle style)
{
    switch (style) {
    case MessageBoxStyle::okExclamation:
        return MB_OK | MB_ICONEXCLAMATION;
    case MessageBoxStyle::yesNoExclamation:
        return MB_YESNO | MB_ICONEXCLAMATION;
    case MessageBoxStyle::okStop:
        return MB_OK | MB_ICONSTOP;
    case MessageBoxStyle::okInformation:
        break;
    }
    return MB_OK | MB_ICONINFORMATION;
}

// Also written to standard error first, where a console or a test sees it.
MessageBoxAnswer messageBox(const char* text, const char* caption, MessageBoxStyle style)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    const int pressed = MessageBoxA(nullptr, text, caption, messageBoxFlags(style));
    if (style != MessageBoxStyle::yesNoExclamation)
        return MessageBoxAnswer::ok;
    return pressed == IDYES ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
}

// ---- Window procedure and message queue -------------------------------------

void post(const WindowMessage& message)
{
    win32.pending.push_back(message);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        post({.type = MessageType::activate,
              .minimised = HIWORD(wParam) != 0,
              .focusLost = LOWORD(wParam) == WA_INACTIVE});
        return 0;
    case WM_SYSCOMMAND:
        // Neither the screen saver nor monitor power-down while the intro runs.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        break;
    case WM_CLOSE: // the window itself is destroyed at shut-down
        post({.type = MessageType::close});
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        post({.type = message == WM_KEYDOWN ? MessageType::keyDown : MessageType::keyUp,
              .virtualKey = static_cast<int>(wParam)});
        return 0;
    case WM_SIZE:
        // Wine tells a minimised or restored window only this, no WM_ACTIVATE.
        if ((wParam == SIZE_MINIMIZED) != win32.minimised) {
            win32.minimised = wParam == SIZE_MINIMIZED;
            post({.type = MessageType::activate, .minimised = win32.minimised, .focusLost = win32.minimised});
        }
        post({.type = MessageType::size, .width = LOWORD(lParam), .height = HIWORD(lParam)});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A pass with no message draws and presents. One that presented nothing
// (Escape held: the picture stands still) would let the next run unpaced,
// hundreds a second: that one waits for the next refresh deadline instead.
void waitIfNothingPresented()
{
    if (win32.idleSinceSwap)
        waitForNextPeriod();
    win32.idleSinceSwap = true;
}

// Messages sent to the window (while it was made, or by the system) have
// already reached the window procedure; the queue's are dispatched to it
// until one of them gives the shell a message. A quit message posted by
// anyone else closes the intro like WM_CLOSE.
bool nextMessage(WindowMessage& out)
{
    MSG message;
    while (win32.pending.empty() && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            post({.type = MessageType::close});
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (win32.pending.empty()) {
        waitIfNothingPresented();
        return false;
    }
    out = win32.pending.front();
    win32.pending.pop_front();
    return true;
}

// ---- Clock ------------------------------------------------------------------

std::int64_t counter()
{
    return performanceCounter();
}

std::int64_t counterFrequency()
{
    return performanceFrequency();
}

const WindowOps win32Ops{
    .openWindow = openWindow,
    .closeWindow = closeWindow,
    .messageBox = messageBox,
    .nextMessage = nextMessage,
    .swapBuffers = swapBuffers,
    .counter = counter,
    .counterFrequency = counterFrequency,
};

} // namespace

const WindowOps& win32WindowOps()
{
    return win32Ops;
}

void beginWin32Process()
{
    SetUnhandledExceptionFilter(endOnCrash);
    SetProcessDPIAware();
    timeBeginPeriod(1);
}

void endWin32Process()
{
    timeEndPeriod(1);
}
