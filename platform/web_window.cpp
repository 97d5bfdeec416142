// The windowing layer in a browser page; see platform/web_window.h.
//
// The canvas's drawing buffer is always 640 × 480; the page scales it with
// CSS, so the viewport never changes. There is no display mode to change: the
// page goes full screen when the user asks, and leaving it is the user
// closing the window. Keys arrive as key codes, which for the keys the intro
// reads (Escape) are the virtual-key codes.
#include "platform/web_window.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <deque>

namespace {

struct WebWindow {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    std::deque<WindowMessage> messages;
    bool wasFullscreen = false;
    bool cursorHidden = false; // asked for full screen
    // The frame clock: passes of the main loop at framesPerSecond; 0 for real time.
    int framesPerSecond = 0;
    long long passes = 0;
};

WebWindow webWindow;

constexpr const char* canvas = "#canvas";

// The page's own message line: the box's caption and text, no buttons.
// clang-format off
EM_JS(void, showInPage, (const char* text, const char* caption), {
    if (Module.showMessage)
        Module.showMessage(UTF8ToString(caption), UTF8ToString(text));
});
// clang-format on

// clang-format off
EM_JS(int, askInPage, (const char* text), {
    return window.confirm(UTF8ToString(text)) ? 1 : 0;
});
// clang-format on

// clang-format off
EM_JS(void, setCursorShown, (int shown), {
    var canvas = document.getElementById("canvas");
    if (canvas)
        canvas.style.cursor = shown ? "" : "none";
});
// clang-format on

// clang-format off
EM_JS(void, focusCanvas, (), {
    var canvas = document.getElementById("canvas");
    if (canvas)
        canvas.focus();
});
// clang-format on

void post(const WindowMessage& message)
{
    webWindow.messages.push_back(message);
}

EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* event, void*)
{
    WindowMessage message;
    message.type = eventType == EMSCRIPTEN_EVENT_KEYDOWN ? MessageType::keyDown : MessageType::keyUp;
    message.virtualKey = static_cast<int>(event->keyCode);
    post(message);
    return message.virtualKey == virtualKeyEscape; // the page does nothing else with Escape
}

EM_BOOL onFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*)
{
    if (webWindow.wasFullscreen && !event->isFullscreen) {
        WindowMessage message;
        message.type = MessageType::close;
        post(message);
    }
    webWindow.wasFullscreen = event->isFullscreen;
    return EM_FALSE;
}

// A touch screen has no Escape: a tap on the picture ends the intro as
// closing the window does.
EM_BOOL onTouchEnd(int, const EmscriptenTouchEvent*, void*)
{
    WindowMessage message;
    message.type = MessageType::close;
    post(message);
    return EM_TRUE;
}

EM_BOOL onVisibilityChange(int, const EmscriptenVisibilityChangeEvent* event, void*)
{
    WindowMessage message;
    message.type = MessageType::activate;
    message.minimised = event->hidden;
    post(message);
    return EM_FALSE;
}

// The window and its context are one in a page: a canvas without WebGL 2 is
// a window that could not be made. There is no display mode to change: full
// screen only hides the pointer over the canvas (the page itself asks the
// browser for full screen).
bool createCanvasContext(int width, int height, const PixelFormat& format)
{
    if (emscripten_set_canvas_element_size(canvas, width, height) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.alpha = EM_FALSE;
    attributes.depth = format.depthBits > 0;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_TRUE; // a frame stays as drawn while messages are handled
    webWindow.context = emscripten_webgl_create_context(canvas, &attributes);
    if (webWindow.context <= 0) {
        webWindow.context = 0;
        return false;
    }
    return true;
}

// The page's events reach the window only while it is open.
void listen(bool on)
{
    const auto key = on ? onKey : nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, key);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                             on ? onFullscreenChange : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on ? onVisibilityChange : nullptr);
    emscripten_set_touchend_callback(canvas, nullptr, EM_FALSE, on ? onTouchEnd : nullptr);
}

OpenFailure openWindow(const char*, int width, int height, bool fullscreen, const PixelFormat& format)
{
    if (fullscreen) {
        setCursorShown(0);
        webWindow.cursorHidden = true;
    }
    if (!createCanvasContext(width, height, format))
        return OpenFailure::window;
    webWindow.messages.clear();
    webWindow.wasFullscreen = false;
    listen(true);
    if (emscripten_webgl_make_context_current(webWindow.context) != EMSCRIPTEN_RESULT_SUCCESS)
        return OpenFailure::makeCurrent;
    focusCanvas();
    return OpenFailure::none;
}

void closeWindow(void (*report)(CloseFailure))
{
    if (webWindow.context) {
        if (emscripten_webgl_make_context_current(0) != EMSCRIPTEN_RESULT_SUCCESS)
            report(CloseFailure::releaseCurrent);
        listen(false);
        if (emscripten_webgl_destroy_context(webWindow.context) != EMSCRIPTEN_RESULT_SUCCESS)
            report(CloseFailure::destroyWindow);
        webWindow.context = 0;
    }
    if (webWindow.cursorHidden) {
        setCursorShown(1);
        webWindow.cursorHidden = false;
    }
}

MessageBoxAnswer messageBox(const char* text, const char* caption, MessageBoxStyle style)
{
    if (style == MessageBoxStyle::yesNoExclamation)
        return askInPage(text) ? MessageBoxAnswer::yes : MessageBoxAnswer::no;
    showInPage(text, caption);
    return MessageBoxAnswer::ok;
}

bool nextMessage(WindowMessage& message)
{
    ++webWindow.passes;
    if (webWindow.messages.empty())
        return false;
    message = webWindow.messages.front();
    webWindow.messages.pop_front();
    return true;
}

std::int64_t counter()
{
    if (webWindow.framesPerSecond > 0)
        return webWindow.passes;
    return static_cast<std::int64_t>(emscripten_get_now() * 1000.0);
}

std::int64_t counterFrequency()
{
    return webWindow.framesPerSecond > 0 ? webWindow.framesPerSecond : 1000000;
}

} // namespace

WindowOps webWindowOps()
{
    return webFrameWindowOps(0);
}

WindowOps webFrameWindowOps(int framesPerSecond)
{
    webWindow.framesPerSecond = framesPerSecond;
    webWindow.passes = 0;
    // No swapBuffers: the browser presents the canvas when the main loop's
    // callback returns.
    WindowOps ops{};
    ops.openWindow = openWindow;
    ops.closeWindow = closeWindow;
    ops.messageBox = messageBox;
    ops.nextMessage = nextMessage;
    ops.counter = counter;
    ops.counterFrequency = counterFrequency;
    return ops;
}
