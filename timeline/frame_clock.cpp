/*
 * Defines the one shared frame clock, starting from the header's defaults.
 */
#include "timeline/frame_clock.h"

FrameClock frameClock;
