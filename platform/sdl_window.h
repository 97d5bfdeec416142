#pragma once
// The live intro's windowing layer: an SDL2 window with Mesa's OpenGL on a
// real windowing system (X11 or Wayland). A program using it links
// morv_platform_sdl (and so libGL, never OSMesa).
#include "platform/window.h"

const WindowOps& sdlWindowOps();

// For measuring the frame rate: from now on swapBuffers presents at once,
// neither synchronised with the display nor paced to it. Needs the window's
// context current.
void unsynchroniseSwap();

// The virtual-key code for an SDL key code, 0 for keys the table lacks.
int virtualKeyFromSdl(int sdlKey);

// An SDL event as a window message; false for events the intro has no use
// for. Focus gained holds the screen saver off, focus lost lets it run again.
union SDL_Event;
bool windowMessageFromSdl(const SDL_Event& event, WindowMessage& message);
