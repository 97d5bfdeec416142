// The intro: the application shell on the SDL2 window.
#include "app/shell.h"
#include "platform/sdl_window.h"

int main()
{
    setWindowOps(sdlWindowOps());
    return runIntro();
}
