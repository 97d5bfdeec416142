#pragma once
// The output ring: its arithmetic for an output rate, the 16-bit stereo ring
// the sound device loops, the block mixed next and the song it is mixed from,
// and the flags the mixing thread shares with the main thread.
//
// Threads: set up by setOutputRate and playSong on the main thread; the
// mixing thread (music/output.cpp) writes the ring's blocks and mixPosition.
// Each flag has one writer; nothing locks.
#include <atomic>
#include <cstdint>
#include <vector>

struct Song;

inline constexpr std::int32_t bufferMilliseconds = 1000;

struct SoundState {
    // Set by setOutputRate (openOutput calls it once the device is open).
    std::int32_t outputRate = 0;  // Hz
    std::int32_t blockFrames = 0; // (rate * 20 / 1000 + 3) rounded down to a multiple of 4
    std::int32_t ringFrames = 0;  // (bufferMilliseconds / 20) * blockFrames * 2
    std::int32_t blockCount = 0;  // ringFrames / blockFrames (set by playSong), 100
    std::int32_t rampFrames = 0;  // rate * 128 / 44100
    float rampScale = 0.0f;       // 1 / rampFrames

    // ringFrames x 2 values, interleaved left, right; block b starts at frame
    // b * blockFrames. Allocated (zeroed) by playSong and kept until
    // releaseOutputRing, since a device may loop it after stopSong.
    std::vector<std::int16_t> outputRing;

    std::atomic<std::int32_t> mixPosition{0}; // next block to mix, 0..blockCount - 1
    std::atomic<Song*> currentSong{nullptr};  // the Song mixBlock plays; null when stopped

    std::atomic<bool> stopRequested{false}; // main thread: ask the thread to end
    std::atomic<bool> threadFinished{true}; // mixing thread: left its loop; true at start
};

extern SoundState sound;

// Sets outputRate and the block, ring and ramp arithmetic for it, and resets
// the voice table: all zero, each with its index and a step of 1.0.
void setOutputRate(std::int32_t rate);
// Releases outputRing (closeOutput calls it once the device no longer plays it).
void releaseOutputRing();
