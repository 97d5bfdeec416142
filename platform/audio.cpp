#include "platform/audio.h"

#ifdef _WIN32
#include "platform/winmm_audio.h"
#endif

namespace {

#ifdef _WIN32
AudioOps ops = waveOutAudioOps();
#else
AudioOps ops = sdlAudioOps();
#endif

} // namespace

const AudioOps& audioOps()
{
    return ops;
}

void setAudioOps(const AudioOps& newOps)
{
    ops = newOps;
}
