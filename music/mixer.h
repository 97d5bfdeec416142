#pragma once
// The software mixer, the output ring it fills, and starting and stopping a song.
//
// Offers:
// - Voice and the table voices: 256 software voices, of which the mixer plays
//   0..63 (channel i of the engine drives voice i or its partner i + 32).
// - The ring arithmetic of an output rate (setOutputRate): blockFrames,
//   ringFrames, blockCount, rampFrames, rampScale; outputRing (16-bit stereo,
//   what the sound device loops) and mixArea (its float twin, 16-byte aligned).
// - mixBlock: fills ring block mixPosition from currentSong and advances
//   mixPosition. It mixes the voices in runs and calls the Song's tickHandler
//   (the engine's advanceTick) whenever the Song's tickSamplesLeft has run
//   down to 0, then mixes samplesPerTick frames (read after that call)
//   before the next call. The first block of a song therefore processes row 0
//   before any frame is mixed.
// - mixVoices, convertBlock: the two halves of mixBlock, for tests.
// - playSong / stopSong: the reset and priming order of a song. The sound
//   device and the mixing thread (music/music.cpp) join in through
//   OutputHooks; without hooks the same calls render offline (xm2wav, tests):
//   playSong primes the ring, then each mixBlock call yields the next block.
// - The flags the mixing thread shares with the main thread.
//
// Threads: mixBlock and everything it calls run on the mixing thread, or on
// the thread calling playSong while it primes the ring. Nothing here locks.
#include <atomic>
#include <cstdint>
#include <vector>

struct Sample;
struct Song;

struct Voice {
    std::int32_t index;               // own number 0..255
    std::int32_t volume;              // 0..127 for channel volumes up to 64
    std::int32_t pan;                 // 0..255: 0 fully left, 255 fully right
    const Sample* sample;             // null while idle
    std::int32_t leftVolume;          // trunc(volume * (255 - pan) / 255): target level of the left sample
    std::int32_t rightVolume;         // trunc(volume * pan / 255)
    std::uint32_t position;           // 32.32 play position, integer part (frames)
    std::uint32_t positionFraction;   // in units of 2^-32
    std::uint32_t incrementFraction;  // 32.32 step per output frame, fraction
    std::int32_t increment;           // integer part of the step, below 256
    std::int32_t direction;           // 1 forward, 2 backward (ping-pong only)
    std::int32_t rampLeftGoal;        // the leftVolume the running ramp heads for
    std::int32_t rampRightGoal;
    std::int32_t rampLeft;            // current left level x 256
    std::int32_t rampRight;
    float rampLeftStep;               // change of the left gain per frame
    float rampRightStep;
    std::int32_t rampFramesLeft;      // 0 when no ramp runs
};

inline constexpr int voiceCount = 256;
inline constexpr int mixedVoiceCount = 64;
extern Voice voices[voiceCount];

// Output arithmetic, set by setOutputRate (openOutput calls it once the device is open).
extern std::int32_t outputRate;          // Hz
extern std::int32_t blockFrames;         // (rate * 20 / 1000 + 3) rounded down to a multiple of 4
extern const std::int32_t bufferMilliseconds;  // 1000
extern std::int32_t ringFrames;          // (bufferMilliseconds / 20) * blockFrames * 2
extern std::int32_t blockCount;          // ringFrames / blockFrames (set by playSong), 100
extern std::int32_t rampFrames;          // rate * 128 / 44100
extern float rampScale;                  // 1 / rampFrames

// ringFrames x 2 values, interleaved left, right; block b starts at frame
// b * blockFrames. Allocated (zeroed) by playSong and kept until
// releaseOutputRing, since a device may loop it after stopSong.
extern std::vector<std::int16_t> outputRing;
// ringFrames x 2 floats at the same frame offsets as outputRing, on a 16-byte
// boundary inside mixAreaAllocation (ringFrames * 8 + 256 bytes). Allocated by
// playSong, released by stopSong.
extern float* mixArea;
extern std::vector<unsigned char> mixAreaAllocation;

extern std::atomic<std::int32_t> mixPosition;   // next block to mix, 0..blockCount - 1
extern std::atomic<Song*> currentSong;          // the Song mixBlock plays; null when stopped

// Shared with the mixing thread; each has one writer.
extern std::atomic<bool> stopRequested;   // main thread: ask the thread to end
extern std::atomic<bool> mixing;          // mixing thread: inside mixBlock
extern std::atomic<bool> threadFinished;  // mixing thread: left its loop; true at start

// Voice-frames mixed since the process started (runs of voices 0..63), for the benchmark.
extern std::uint64_t mixedVoiceFrames;

// Sets outputRate and the block, ring and ramp arithmetic for it, and resets
// the voice table: all zero, each with its index and a step of 1.0.
void setOutputRate(std::int32_t rate);
// Releases outputRing (closeOutput calls it once the device no longer plays it).
void releaseOutputRing();

void mixBlock();
// Adds frames frames of voices 0..63 to the stereo floats at destination.
void mixVoices(float* destination, std::int32_t frames);
// 2 x frames floats to 16-bit samples: nearest integer (ties to even), clamped.
void convertBlock(std::int16_t* destination, const float* source, std::int32_t frames);

// What the sound device and mixing thread add to playSong and stopSong.
// Entries left null do nothing.
struct OutputHooks {
    void (*prepareRing)();    // playSong, outputRing just allocated: the device learns of it
    void (*startPlaying)();   // playSong, ring primed and stopRequested false: the device
                              // starts looping the ring, the mixing thread starts
    void (*waitForThread)();  // stopSong, stop requested and no block being mixed:
                              // wait until the thread (if one was started) has ended
    void (*unprepareRing)();  // stopSong, mixArea released: the device is told the ring is done
};
void setOutputHooks(const OutputHooks& hooks);

// playSong's first step: the Song back to its first row at its default speed,
// tempo and global volume, and channel c cleared and given voice c.
void resetPlayback(Song& song);
// Resets the Song's playback position, its channels and voices' assignment,
// makes it currentSong and mixes the whole ring on the calling thread
// (mixPosition ends at 0). False when given none.
bool playSong(Song* song);
// Stops the mixing (waits for a block being mixed and for the thread), frees
// mixArea and makes currentSong none. False when given none; harmless for a
// Song that never played.
bool stopSong(Song* song);
