#include "platform/audio.h"

namespace {

#ifdef __EMSCRIPTEN__
AudioOps ops = webAudioOps();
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
