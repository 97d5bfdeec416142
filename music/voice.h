#pragma once
// A software voice: one sample playing at a 32.32 step with its levels and
// its volume ramp. The engine (music/engine.cpp) sets a voice up, the mixer
// (music/mixer.h) plays it.
#include <cstdint>

struct Sample;

struct Voice {
    std::int32_t index;              // own number 0..255
    std::int32_t volume;             // 0..127 for channel volumes up to 64
    std::int32_t pan;                // 0..255: 0 fully left, 255 fully right
    const Sample* sample;            // null while idle
    std::int32_t leftVolume;         // trunc(volume * (255 - pan) / 255): target level of the left sample
    std::int32_t rightVolume;        // trunc(volume * pan / 255)
    std::uint32_t position;          // 32.32 play position, integer part (frames)
    std::uint32_t positionFraction;  // in units of 2^-32
    std::uint32_t incrementFraction; // 32.32 step per output frame, fraction
    std::int32_t increment;          // integer part of the step, below 256
    std::int32_t direction;          // 1 forward, 2 backward (ping-pong only)
    std::int32_t rampLeftGoal;       // the leftVolume the running ramp heads for
    std::int32_t rampRightGoal;
    std::int32_t rampLeft; // current left level x 256
    std::int32_t rampRight;
    float rampLeftStep; // change of the left gain per frame
    float rampRightStep;
    std::int32_t rampFramesLeft; // 0 when no ramp runs
    bool attack;                 // the next ramp is a note's start (shorter on the full level)
};

// 256 voices, of which the mixer plays 0..63 (channel i of the engine drives
// voice i or its partner i + 32).
inline constexpr int voiceCount = 256;
inline constexpr int mixedVoiceCount = 64;
