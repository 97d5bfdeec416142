// The intro on Windows: the application shell on the Win32 window.
#include <windows.h>

#include "app/shell.h"
#include "platform/audio.h"
#include "platform/win32_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    beginWin32Process();
    setWindowOps(win32WindowOps());
    const int exitCode = runIntro();
    endWin32Process();
    endProcess(exitCode); // not waiting for a sound device that is stuck
}
