// The window, its OpenGL context, the viewport and projection, and the fixed
// render state every frame relies on. Every failure is reported in a message
// box whose text is fixed here.
#include "app/shell_internals.h"

#include "platform/gl.h"

#include "textures/textures.h"

namespace {

constexpr const char* errorCaption = "ERROR";
constexpr const char* shutdownCaption = "SHUTDOWN ERROR";

void reportError(const char* text)
{
    windowOps().messageBox(text, errorCaption, MessageBoxStyle::okExclamation);
}

const char* closeFailureText(CloseFailure failure)
{
    switch (failure) {
    case CloseFailure::releaseCurrent:
        return "Release Of DC And RC Failed.";
    case CloseFailure::deleteContext:
        return "Release Rendering Context Failed.";
    case CloseFailure::releaseDeviceContext:
        return "Release Device Context Failed.";
    case CloseFailure::destroyWindow:
        break;
    }
    return "Could Not Release hWnd.";
}

// Shown as the step fails, before closing goes on.
void reportCloseFailure(CloseFailure failure)
{
    windowOps().messageBox(closeFailureText(failure), shutdownCaption, MessageBoxStyle::okInformation);
}

// From window creation on, a failure releases what was obtained first.
bool failOpening(const char* text)
{
    closeWindow();
    reportError(text);
    return false;
}

// Full screen was refused by the display: windowed mode if the user agrees.
bool acceptWindowedMode()
{
    const MessageBoxAnswer answer = windowOps().messageBox(
        "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?", "Tavo GL",
        MessageBoxStyle::yesNoExclamation);
    if (answer == MessageBoxAnswer::yes)
        return true;
    windowOps().messageBox("Program Will Now Close.", errorCaption, MessageBoxStyle::okStop);
    return false;
}

// Each failure's box; only a failure from the window on has something to undo.
bool reportOpenFailure(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::none:
        return true;
    case OpenFailure::windowingSystem:
        reportError("Failed To Register The Window Class.");
        return false;
    case OpenFailure::displayMode: // a windowed request never meets it: no window either way
    case OpenFailure::window:
        break;
    case OpenFailure::deviceContext:
        return failOpening("Can't Create A GL Device Context.");
    case OpenFailure::noPixelFormat:
        return failOpening("Can't Find A Suitable PixelFormat.");
    case OpenFailure::pixelFormat:
        return failOpening("Can't Set The PixelFormat.");
    case OpenFailure::renderContext:
        return failOpening("Can't Create A GL Rendering Context.");
    case OpenFailure::makeCurrent:
        return failOpening("Can't Activate The GL Rendering Context.");
    }
    return failOpening("Window Creation Error.");
}

} // namespace

bool openWindow(const char* title, int width, int height, int bits, bool fullscreenRequested)
{
    const PixelFormat format{.colourBits = bits, .depthBits = 16, .doubleBuffer = true};
    OpenFailure failure = windowOps().openWindow(title, width, height, fullscreenRequested, format);
    if (failure == OpenFailure::displayMode) {
        if (!acceptWindowedMode())
            return false;
        failure = windowOps().openWindow(title, width, height, false, format);
    }
    if (!reportOpenFailure(failure))
        return false;
    resizeViewport(width, height);
    if (!initRenderState())
        return failOpening("Initialization Failed.");
    return true;
}

void closeWindow()
{
    windowOps().closeWindow(reportCloseFailure);
}

void resizeViewport(int width, int height)
{
    if (height == 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool initRenderState()
{
    if (!loadTextures())
        return false;
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    setUpLight1();
    return true;
}

void setUpLight1()
{
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 0.0f};
    const GLfloat position[] = {0.0f, 0.0f, 2.0f, 0.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glEnable(GL_LIGHT1);
}
