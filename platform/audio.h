#pragma once
// The sound device: plays one looping buffer (the ring) of 16-bit signed
// stereo PCM and tells how many bytes of it it has played. The music player
// (music/output.cpp) is its only user.
//
// The operations go through a table of functions so a test can put a double
// in its place (one that reports a chosen play position, for instance). The
// system's device (SDL2 audio; WinMM wave-out on Windows, platform/winmm_audio.h)
// is the one in force unless a test sets another.
//
// All operations but `playedBytes` are called on the main thread only;
// `playedBytes` is also called by the mixing thread while the ring plays.
#include <cstddef>
#include <cstdint>

struct AudioOps {
    // Opens the default device for `rate` Hz, 16-bit signed stereo
    // (interleaved left, right). False when there is no device or it will
    // not play that format; no device is held open then (`close` still
    // ends what the attempt set up).
    bool (*open)(int rate);
    // Starts playing `bytes` bytes at `ring` from its first frame, looping
    // without end. The ring must stay valid until `reset` or `close`.
    void (*play)(const std::int16_t* ring, std::size_t bytes);
    // Bytes of the ring the device has taken since `play`, counted across
    // laps in 64 bits, so the count never wraps in practice. Its reading
    // also makes the ring's contents written before it visible to the device.
    std::uint64_t (*playedBytes)();
    // Stops playing and lets go of the ring; the device stays open. Bounded
    // in time as close is.
    void (*reset)();
    // Resets and closes the device. Harmless when none is open. Returns
    // within a bounded time (2 s) even when the device is stuck; such a
    // device is left to the system, which releases it when the process ends.
    // True when the device reads the ring no more; false when a stuck device
    // was left and may still read it, so the ring must outlive the process.
    bool (*close)();
};

// The operations in force.
const AudioOps& audioOps();
void setAudioOps(const AudioOps& ops);
// The SDL2 audio device (not on Windows).
const AudioOps& sdlAudioOps();
// A device that never opens: a program given it runs silently, as the intro
// does on a machine without a sound card (the capture, the page's frames).
const AudioOps& noSoundDeviceOps();

// Raises the calling thread to time-critical priority, or as high as the
// system grants; false (and normal priority) where it refuses.
bool raiseThreadPriority();

// Ends the process with exitCode as a return from main does; but where close
// left a stuck device open, at once, without the exit handlers and buffered
// output that would wait for that device.
[[noreturn]] void endProcess(int exitCode);
