// The window, its OpenGL context, the viewport and projection, and the fixed
// render state every frame relies on. Every failure is reported in a message
// box whose text is fixed here.
#include "app/shell_internals.h"

#include "platform/gl.h"

#include "textures/textures.h"

GlWindowState glWindow;

namespace {

constexpr const char* errorCaption = "ERROR";
constexpr const char* shutdownCaption = "SHUTDOWN ERROR";

void reportError(const char* text)
{
    windowOps().messageBox(text, errorCaption, MessageBoxStyle::okExclamation);
}

void reportShutdownError(const char* text)
{
    windowOps().messageBox(text, shutdownCaption, MessageBoxStyle::okInformation);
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

} // namespace

bool openWindow(const char* title, int width, int height, int bits, bool fullscreenRequested)
{
    const WindowOps& os = windowOps();
    glWindow.fullscreen = fullscreenRequested;
    if (!os.registerWindowClass()) {
        reportError("Failed To Register The Window Class.");
        return false;
    }
    if (glWindow.fullscreen && !os.changeDisplayMode(width, height, bits)) {
        if (!acceptWindowedMode())
            return false;
        glWindow.fullscreen = false;
    }
    if (glWindow.fullscreen)
        os.showCursor(false);

    glWindow.pixelFormat = {.colourBits = bits, .depthBits = 16, .doubleBuffer = true};
    if (!os.createWindow(title, width, height, glWindow.fullscreen, glWindow.pixelFormat))
        return failOpening("Window Creation Error.");
    glWindow.window = true;
    if (!os.getDeviceContext())
        return failOpening("Can't Create A GL Device Context.");
    glWindow.deviceContext = true;
    const int format = os.choosePixelFormat(glWindow.pixelFormat);
    if (format == 0)
        return failOpening("Can't Find A Suitable PixelFormat.");
    if (!os.setPixelFormat(format, glWindow.pixelFormat))
        return failOpening("Can't Set The PixelFormat.");
    if (!os.createRenderContext())
        return failOpening("Can't Create A GL Rendering Context.");
    glWindow.renderContext = true;
    if (!os.makeCurrent(true))
        return failOpening("Can't Activate The GL Rendering Context.");

    os.showWindow();
    resizeViewport(width, height);
    if (!initRenderState())
        return failOpening("Initialization Failed.");
    return true;
}

void closeWindow()
{
    const WindowOps& os = windowOps();
    if (glWindow.renderContext) {
        if (!os.makeCurrent(false))
            reportShutdownError("Release Of DC And RC Failed.");
        if (!os.deleteRenderContext())
            reportShutdownError("Release Rendering Context Failed.");
        glWindow.renderContext = false;
    }
    if (glWindow.deviceContext) {
        if (!os.releaseDeviceContext())
            reportShutdownError("Release Device Context Failed.");
        glWindow.deviceContext = false;
    }
    if (glWindow.window) {
        if (!os.destroyWindow())
            reportShutdownError("Could Not Release hWnd.");
        glWindow.window = false;
    }
    if (glWindow.fullscreen) {
        os.restoreDisplayMode();
        os.showCursor(true);
    }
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
