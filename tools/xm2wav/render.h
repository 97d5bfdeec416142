#pragma once
// Offline rendering of a loaded Song through the player's own path, as the
// sound device would be given it: setOutputRate, playSong (reset, then the
// whole ring primed), the ring's blocks in order, then mixBlock after
// mixBlock, each new block passed on. Used by xm2wav and the music benchmark.
#include <cstdint>
#include <functional>

struct Song;

// Takes the next frames of 16-bit stereo, interleaved left, right; false
// stops the render there (the output failed, or the user gave up).
using RenderSink = std::function<bool(const std::int16_t* samples, std::int64_t frames)>;

// Renders at most frameLimit frames into the sink; with stopAtLoop, stops at
// the tick at which the song first goes back to its restart position or to
// an earlier order. Returns the frames rendered, those of a block the sink
// stopped at included. The Song is played and
// stopped; its tick handler is left as it was.
std::int64_t renderSong(Song& song, std::int32_t rate, std::int64_t frameLimit, bool stopAtLoop,
                        const RenderSink& sink);
