#pragma once
// The output arithmetic worked out by hand for three rates: blocks of
// (rate x 20 / 1000 + 3) frames rounded down to a multiple of 4, a ring of 100
// of them, and ramps of rate x 128 / 44,100 frames.
#include <cstdint>

struct RingFigures {
    std::int32_t rate, blockFrames, ringFrames, rampFrames;
};

inline constexpr RingFigures ringFiguresByRate[] = {
    {22050, 444, 44400, 64},
    {44100, 884, 88400, 128},
    {48000, 960, 96000, 139},
};
