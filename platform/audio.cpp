#include "platform/audio.h"

namespace {

AudioOps ops = sdlAudioOps();

} // namespace

const AudioOps& audioOps()
{
    return ops;
}

void setAudioOps(const AudioOps& newOps)
{
    ops = newOps;
}
