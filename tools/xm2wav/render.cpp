#include "tools/xm2wav/render.h"

#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/song.h"

#include <algorithm>

namespace {

// The song's own tick handler, wrapped to note where the song loops. The
// frame at which a tick starts is the sum of the earlier ticks' lengths,
// exactly as mixBlock counts them.
TickHandler playerTick;
std::int64_t tickStartFrame;
std::int64_t loopFrame;

void watchingTick(Song& song)
{
    bool rowStep = song.tick == 0 && song.nextOrder >= 0;
    if (rowStep && loopFrame < 0 && (song.nextOrder <= song.order || song.order + 1 >= song.songLength))
        loopFrame = tickStartFrame;
    playerTick(song);
    tickStartFrame += std::max(song.samplesPerTick, 1);
}

} // namespace

std::int64_t renderSong(Song& song, std::int32_t rate, std::int64_t frameLimit, bool stopAtLoop, const RenderSink& sink)
{
    playerTick = song.tickHandler;
    tickStartFrame = 0;
    loopFrame = -1;
    song.tickHandler = watchingTick;

    setOutputRate(rate);
    playSong(&song);
    std::int64_t framesOut = 0;
    // A block is passed on once mixed, so a loop inside it is already known.
    auto passOn = [&](std::int32_t block) {
        std::int64_t end = frameLimit;
        if (stopAtLoop && loopFrame >= 0)
            end = std::min(end, loopFrame);
        std::int64_t frames = std::clamp<std::int64_t>(end - framesOut, 0, sound.blockFrames);
        const bool taken =
            frames == 0 || sink(sound.outputRing.data() + std::ptrdiff_t{block} * sound.blockFrames * 2, frames);
        framesOut += frames;
        return taken && frames == sound.blockFrames;
    };
    bool more = true;
    for (std::int32_t block = 0; block < sound.blockCount && more; ++block)
        more = passOn(block);
    while (more) {
        std::int32_t block = sound.mixPosition.load();
        mixBlock();
        more = passOn(block);
    }
    stopSong(&song);
    song.tickHandler = playerTick;
    return framesOut;
}
