#pragma once
// The sound device in a browser page: an AudioWorklet node on the page's
// AudioContext, Module.audioContext, which the page makes on the click that
// starts the intro. It does not loop the ring (platform/audio.h): `play`
// hands it the primed ring as the stream's first frames, and every later run
// of frames comes through queueWebAudio. `playedBytes` counts the stream's
// frames the node has played, silent ones included, so it keeps the output's
// clock; after each 1,024 frames played the node calls Module.onAudioPlayed
// when the page has set it. Where the page is offered no AudioWorklet (it is
// not a secure context), buffer sources scheduled on the context's clock and
// a 50 ms timer do the same.
#include "platform/audio.h"

#include <cstddef>
#include <cstdint>

const AudioOps& webAudioOps();
// Hands the playing node `frameCount` frames (16-bit stereo) for the stream
// from `firstFrame` on. Runs go in the order they are played; one whose
// frames have passed by the time it arrives is dropped.
void queueWebAudio(const std::int16_t* frames, std::size_t frameCount, std::uint64_t firstFrame);
