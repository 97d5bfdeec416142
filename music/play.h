#pragma once
// Starting and stopping a song: the reset and priming order of a song. The
// sound device and the mixing thread (music/output.cpp) join in through
// OutputHooks; without hooks the same calls render offline (xm2wav, tests):
// playSong primes the ring, then each mixBlock call yields the next block.
// Main thread only.

struct Song;

// What the sound device and mixing thread add to playSong and stopSong.
// Entries left null do nothing.
struct OutputHooks {
    void (*prepareRing)();   // playSong, outputRing just allocated: the device learns of it
    void (*startPlaying)();  // playSong, ring primed and stopRequested false: the device
                             // starts looping the ring, the mixing thread starts
    void (*waitForThread)(); // stopSong, stop requested: wait until the thread (if one
                             // was started) has ended, its last block mixed
    void (*unprepareRing)(); // stopSong, mixArea released: the device is told the ring is done
};
void setOutputHooks(const OutputHooks& hooks);

// playSong's first step: the Song back to its first row at its default speed,
// tempo and global volume, every voice at rest, and channel c cleared and
// given voice c.
void resetPlayback(Song& song);
// Resets the Song's playback position, its channels and the voices, makes it
// currentSong and mixes the whole ring on the calling thread
// (mixPosition ends at 0). False when given none.
bool playSong(Song* song);
// Stops the mixing (waits for the thread, and so for a block being mixed), frees
// mixArea and makes currentSong none. False when given none; harmless for a
// Song that never played.
bool stopSong(Song* song);
