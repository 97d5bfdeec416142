#pragma once
// The sound output: the device that loops the output ring (platform/audio.h)
// and the mixing thread that keeps the ring filled.
//
// Offers openOutput, closeOutput and mixThread. playSong and stopSong
// (music/play.h) reach the device and the thread through the output hooks
// that openOutput installs: playSong starts the device looping the primed
// ring and starts the thread; stopSong waits for the thread to end.
//
// Threads: openOutput, closeOutput and the hooks run on the main thread;
// mixThread is the mixing thread's body, at the highest priority granted.
#include <cstdint>

// Opens the device for `rate` Hz 16-bit stereo and sets the ring arithmetic
// and the voice table for that rate. False when the stream operations are not
// registered (the device is then not touched) or the device does not open.
bool openOutput(std::int32_t rate);
// Resets and closes the device, then releases the ring it played. Harmless
// when nothing is open.
void closeOutput();
// Re-mixes each ring block the device has finished playing since the last
// pass: one pass of mixThread. Where there are no threads (the browser), the
// main loop runs it while a song plays.
void mixPass();
// Polls the device every 5 ms and re-mixes each ring block it has finished
// playing, until stopRequested; returns 0.
int mixThread();
// Blocks the device played, since the song started, before the mixing thread
// had mixed them again since their last lap (the thread fell behind by more
// than the ring). 0 in a healthy run.
std::uint64_t lateBlocks();
