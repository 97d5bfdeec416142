#pragma once
// The sound device in a browser page: a Web Audio node plays the ring
// (platform/audio.h) from the page's AudioContext, Module.audioContext, which
// the page makes on the click that starts the intro.
#include "platform/audio.h"

const AudioOps& webAudioOps();
