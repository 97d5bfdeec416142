#pragma once
// The mixer's frame loops (used by music/mixer.cpp and its tests only).
//
// One run of one voice: frames at a fixed step, each interpolated and added
// to the float stereo area. The intro's level interpolates linearly between
// two frames, in double precision; the full level reads a cubic over four
// (the frame before, the two around the position, the one after), which
// leaves far less of the sample's images above its pitch, as a full
// tracker's resampling does, in single precision (eight frames a pass in
// AVX2). There are two versions of each loop: plain C++, and, where the
// processor has AVX2 and FMA, one that takes four, eight or twelve frames
// per pass (fetched from one 16-byte window when the step is below two
// frames, as for every usual note, else gathered). Both give every frame
// the same IEEE results (a fused multiply-add only where its product is
// exact), so they are identical to the bit.
#include <cstdint>

enum class Interpolation : std::uint8_t {
    linear, // s0 + t (s1 - s0)
    // Catmull-Rom through s-1, s0, s1, s2: s0 + t/2 (a + t (b + t c)) with
    // a = s1 - s-1, b = 2 s-1 - 5 s0 + 4 s1 - s2, c = 3 (s0 - s1) + s2 - s-1
    // (integers, exact); it passes through every frame, and reads one
    // frame either side beyond linear's two.
    cubic,
};

struct FrameRun {
    const std::int16_t* data;
    // position >> 1 of the run's first frame (signed, 31 fractional bits):
    // what the interpolation reads, since the fraction's lowest bit is
    // cleared before every step. It moves by halfStep per frame.
    std::int64_t half;
    std::int64_t halfStep;
    Interpolation interpolation;
};

// Constant gains; an odd last frame takes the ramp levels instead. The gains
// and levels are single-precision values (the cubic takes them as floats).
void mixConstantFrames(float* out, const FrameRun& run, std::int32_t frames, double gainLeft, double gainRight,
                       double levelLeft, double levelRight);
// Ramp levels that move by their steps after every frame, in single precision.
void mixRampFrames(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
                   float stepLeft, float stepRight);

// Whether the four-frame loops run (by default wherever the processor has AVX2 and FMA).
bool vectorFrameLoopsAvailable();
void useVectorFrameLoops(bool use);
