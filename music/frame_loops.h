#pragma once
// The mixer's frame loops (used by music/mixer.cpp and its tests only).
//
// One run of one voice: frames at a fixed step, each interpolated in double
// precision and added to the float stereo area. There are two versions of
// each loop: plain C++, and, where the processor has AVX2 and FMA, one that
// takes four or twelve frames per pass (fetched from one 16-byte window when
// the step is below two frames, as for every usual note, else gathered).
// Both give every frame the same IEEE results (a fused
// multiply-add only where its product is exact), so they are identical to
// the bit.
#include <cstdint>

struct FrameRun {
    const std::int16_t* data;
    // position >> 1 of the run's first frame (signed, 31 fractional bits):
    // what the interpolation reads, since the fraction's lowest bit is
    // cleared before every step. It moves by halfStep per frame.
    std::int64_t half;
    std::int64_t halfStep;
};

// Constant gains; an odd last frame takes the ramp levels instead.
void mixConstantFrames(float* out, const FrameRun& run, std::int32_t frames, double gainLeft, double gainRight,
                       double levelLeft, double levelRight);
// Ramp levels that move by their steps after every frame, in single precision.
void mixRampFrames(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
                   float stepLeft, float stepRight);

// Whether the four-frame loops run (by default wherever the processor has AVX2 and FMA).
bool vectorFrameLoopsAvailable();
void useVectorFrameLoops(bool use);
