// The intro: the application shell on the SDL2 window.
#include "app/shell.h"
#include "platform/audio.h"
#include "platform/sdl_window.h"

int main()
{
    setWindowOps(sdlWindowOps());
    endProcess(runIntro()); // not waiting for a sound device that is stuck
}
