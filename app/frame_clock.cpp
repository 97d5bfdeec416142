/*
 * Holds the one clock instance that the main-loop passes advance.
 */
#include "app/frame_clock.h"

FrameClock frameClock;
