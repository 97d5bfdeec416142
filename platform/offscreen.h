#pragma once
// An off-screen OpenGL context (Mesa's OSMesa, software rendering), for the
// tools and tests that draw without a window. Main thread only. A program that
// uses it links morv_gl_offscreen and never libGL.
#include <cstdint>

// Creates an RGBA context with a 16-bit depth buffer and makes it current,
// drawing into a width × height buffer. False when Mesa cannot give one.
bool openOffscreenContext(int width, int height);
void closeOffscreenContext();

// The colour buffer, width × height × 4 bytes RGBA, bottom row first; valid
// after glFinish until closeOffscreenContext.
const std::uint8_t* offscreenPixels();
