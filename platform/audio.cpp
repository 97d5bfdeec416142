/*
 * Holds the process-wide device table, which starts as the platform's own device; setAudioOps
 * copies over it in place, so a reference from audioOps sees the replacement.
 */
#include "platform/audio.h"

#ifdef _WIN32
#include "platform/winmm_audio.h"
#elif defined(__EMSCRIPTEN__)
#include "platform/web_audio.h"
#endif

namespace {

#ifdef _WIN32
AudioOps ops = waveOutAudioOps();
#elif defined(__EMSCRIPTEN__)
AudioOps ops = webAudioOps();
#else
AudioOps ops = sdlAudioOps();
#endif

// close gives true because nothing here ever reads the ring.
const AudioOps noSoundDevice{
    [](int) { return false; }, [](const std::int16_t*, std::size_t) {}, [] { return std::uint64_t{0}; }, [] {},
    [] { return true; },
};

} // namespace

const AudioOps& audioOps()
{
    return ops;
}

void setAudioOps(const AudioOps& newOps)
{
    ops = newOps;
}

const AudioOps& noSoundDeviceOps()
{
    return noSoundDevice;
}
