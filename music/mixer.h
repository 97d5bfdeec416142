#pragma once
// The software mixer: the voice table and the float mix area, filled block by
// block into the output ring (music/ring.h).
//
// - mixBlock: fills ring block mixPosition from currentSong and advances
//   mixPosition. It mixes the voices in runs and calls the Song's tickHandler
//   (the engine's advanceTick) whenever the Song's tickSamplesLeft has run
//   down to 0, then mixes samplesPerTick frames (read after that call)
//   before the next call. The first block of a song therefore processes row 0
//   before any frame is mixed.
// - mixVoices, convertBlock: the two halves of mixBlock, for tests.
//
// Threads: mixBlock and everything it calls run on the mixing thread, or on
// the thread calling playSong while it primes the ring. Nothing here locks.
#include "music/frame_loops.h"
#include "music/song.h"
#include "music/voice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// An allocator whose resize leaves the new elements as they come: zeroing
// the 700 KB mix area before mixBlock zeroes it block by block would be a
// second pass over it for nothing, a tenth of the ring's priming.
template <class T>
struct UninitialisedAllocator {
    using value_type = T;
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>{}.deallocate(p, n); }
    template <class U>
    void construct(U*) noexcept
    {}
    bool operator==(const UninitialisedAllocator&) const = default;
};

// How one level's voices sound: how a run reads between sample frames and
// how many frames a change of a voice's levels ramps over (a note's start
// from silence, and any other change). The intro's level ramps 128 frames at
// 44.1 kHz either way. The full level starts a note over 16 frames and ramps
// any other change, a cut too, over 42, as a full tracker is heard to (the
// level of a constant sample, frame by frame); setOutputRate scales both to the
// output rate. mixBlock takes the level of the song it plays.
struct MixStyle {
    Interpolation interpolation;
    std::int32_t attackFrames;
    float attackScale; // 1 / attackFrames
    std::int32_t rampFrames;
    float rampScale; // 1 / rampFrames
};

struct MixerState {
    Voice voices[voiceCount]{};
    // Per PlayLevel, set by setOutputRate; mixBlock plays its song's.
    MixStyle styles[2]{};
    PlayLevel level = PlayLevel::intro;
    // ringFrames x 2 floats at the same frame offsets as outputRing, on a
    // 16-byte boundary inside mixAreaAllocation (ringFrames * 8 + 256 bytes,
    // not zeroed: mixBlock zeroes each block before mixing into it).
    // Allocated by playSong, released by stopSong.
    float* mixArea = nullptr;
    std::vector<unsigned char, UninitialisedAllocator<unsigned char>> mixAreaAllocation;
    // Voice-frames mixed since the process started (runs of voices 0..63), for
    // the benchmark: those that added to the area, and those of silent runs,
    // which only moved the position.
    std::uint64_t audibleVoiceFrames = 0;
    std::uint64_t silentVoiceFrames = 0;
};

extern MixerState mixer;

// Every voice at rest: all zero, each with its index and a step of 1.0
// (setOutputRate's and playSong's reset).
void resetVoices();
void mixBlock();
// Adds frames frames of voices 0..63 to the stereo floats at destination,
// in the style of mixer.level.
void mixVoices(float* destination, std::int32_t frames);
// 2 x frames floats to 16-bit samples: nearest integer (ties to even), clamped.
void convertBlock(std::int16_t* destination, const float* source, std::int32_t frames);
