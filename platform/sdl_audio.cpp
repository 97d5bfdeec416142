// The sound device on SDL2 audio. SDL's callback is the device: it copies the
// ring from its play cursor, lap after lap, and counts the bytes it has handed
// over. SDL converts to whatever the hardware plays, so the caller always
// writes 16-bit stereo at the rate it asked for.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

namespace {

// How long opening or closing waits for a device that is stuck.
constexpr auto closeTimeout = std::chrono::seconds(2);
constexpr auto openTimeout = std::chrono::seconds(2);

struct SdlAudio {
    bool subsystemUp = false;
    // A device that did not open or close in time was left to the system:
    // SDL's audio would wait for it again on quitting, so the subsystem is
    // never quit then, and no device is opened again.
    bool deviceLeftOpen = false;
    int rate = 0;
    SDL_AudioDeviceID device = 0;
    // Set while no device is open; SDL's audio thread starts after that.
    const std::uint8_t* ring = nullptr;
    std::size_t ringBytes = 0;
    // Written by the callback (SDL's audio thread); see playedBytes.
    std::atomic<std::uint64_t> played{0};
};

SdlAudio audio;

// Runs on SDL's audio thread.
void SDLCALL fillDevice(void*, Uint8* out, int length)
{
    std::size_t at = audio.played.load(std::memory_order_acquire) % audio.ringBytes;
    std::size_t left = static_cast<std::size_t>(length);
    while (left > 0) {
        const std::size_t run = std::min(left, audio.ringBytes - at);
        std::memcpy(out, audio.ring + at, run);
        out += run;
        left -= run;
        at = 0;
    }
    audio.played.fetch_add(static_cast<std::uint64_t>(length), std::memory_order_release);
}

SDL_AudioDeviceID openDevice(int rate)
{
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512; // under one ring block, so the play cursor moves in small steps
    want.callback = fillDevice;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to the hardware's format itself.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// SDL_CloseAudioDevice stops the callback at once, then waits for SDL's audio
// thread, which may be stuck in the driver for as long as the driver likes (a
// hung sound server, a device that vanished, a pipe nobody reads). So the
// close runs on a thread of its own and is waited for a bounded time; a
// device still stuck after that is left to the system, which releases it when
// the process ends. The callback never runs again either way, so the ring is
// free to go. SDL keeps per-thread data (its error text) for any thread that
// calls it, and frees it itself only for threads it made: these threads free
// theirs before they end.
void closeDevice()
{
    if (audio.device != 0) {
        std::promise<void> closing;
        std::future<void> closed = closing.get_future();
        std::thread([device = audio.device, closing = std::move(closing)]() mutable {
            SDL_CloseAudioDevice(device);
            SDL_TLSCleanup();
            closing.set_value();
        }).detach();
        if (closed.wait_for(closeTimeout) != std::future_status::ready) {
            std::fprintf(stderr, "morvelants: the sound device did not close within %lld s; left to the system\n",
                         static_cast<long long>(closeTimeout.count()));
            audio.deviceLeftOpen = true;
        }
    }
    audio.device = 0;
    audio.ring = nullptr;
    audio.ringBytes = 0;
}

// Opening waits for the driver as closing does (a sound server that does not
// answer, a pipe nobody reads): the first open runs on a thread of its own and
// is waited for a bounded time; a device still opening after that is left to
// the system, and the intro runs silently as with no device.
SDL_AudioDeviceID openDeviceWithin(int rate)
{
    std::promise<SDL_AudioDeviceID> opening;
    std::future<SDL_AudioDeviceID> opened = opening.get_future();
    std::thread([rate, opening = std::move(opening)]() mutable {
        const SDL_AudioDeviceID device = openDevice(rate);
        SDL_TLSCleanup();
        opening.set_value(device);
    }).detach();
    if (opened.wait_for(openTimeout) == std::future_status::ready)
        return opened.get();
    std::fprintf(stderr, "morvelants: the sound device did not open within %lld s; no sound\n",
                 static_cast<long long>(openTimeout.count()));
    audio.deviceLeftOpen = true;
    return 0;
}

bool sdlClose()
{
    closeDevice();
    if (audio.subsystemUp && !audio.deviceLeftOpen)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio.subsystemUp = false;
    return true; // the callback stops before the close waits for the driver
}

// The device is opened here only to learn whether it exists and takes the
// format, and closed again: an open SDL device plays from the moment it is
// opened (silence while paused), and the first bytes it plays must be the
// ring's. `sdlPlay` opens it for good.
bool sdlOpen(int rate)
{
    sdlClose();
    // Audio alone: the window's video subsystem must not fail with it.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    audio.subsystemUp = true;
    const SDL_AudioDeviceID probe = audio.deviceLeftOpen ? 0 : openDeviceWithin(rate);
    // Without a device the subsystem stays up until `close`: quitting it
    // here would wait up to 100 ms for SDL's device-watching thread, in the
    // middle of the launch.
    if (probe == 0)
        return false;
    SDL_CloseAudioDevice(probe);
    audio.rate = rate;
    return true;
}

void sdlPlay(const std::int16_t* ring, std::size_t bytes)
{
    closeDevice();
    if (!audio.subsystemUp || bytes == 0)
        return;
    audio.ring = reinterpret_cast<const std::uint8_t*>(ring);
    audio.ringBytes = bytes;
    audio.played.store(0, std::memory_order_relaxed); // SDL's thread starts after this
    audio.device = audio.deviceLeftOpen ? 0 : openDeviceWithin(audio.rate);
    if (audio.device == 0) {
        closeDevice(); // a device that went away since open: no sound
        return;
    }
    SDL_PauseAudioDevice(audio.device, 0);
}

// A read-modify-write, not a plain load: the callback acquires the count
// before each copy, so the ring blocks the mixing thread wrote before this
// call are what the callback then copies (no lock between the two threads).
std::uint64_t sdlPlayedBytes()
{
    return audio.played.fetch_add(0, std::memory_order_acq_rel);
}

void sdlReset()
{
    closeDevice();
}

} // namespace

const AudioOps& sdlAudioOps()
{
    static const AudioOps ops{sdlOpen, sdlPlay, sdlPlayedBytes, sdlReset, sdlClose};
    return ops;
}

bool raiseThreadPriority()
{
    return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0;
}

// A stuck device's driver may hold buffered output of its own (the disk
// driver writes through stdio), which exit would flush into the stuck device.
void endProcess(int exitCode)
{
    if (audio.deviceLeftOpen) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(exitCode);
    }
    std::exit(exitCode);
}
