// Starting and stopping a song: the playback reset, priming the whole ring,
// and the stop handshake with the mixing thread. The sound device and the
// thread join in through the output hooks; without them the same steps
// render offline.
#include "music/play.h"

#include "music/engine.h"
#include "music/full_level.h"
#include "music/mixer.h"
#include "music/ring.h"
#include "music/song.h"

namespace {

OutputHooks outputHooks;

void call(void (*hook)())
{
    if (hook)
        hook();
}

void allocateMixArea()
{
    mixer.mixAreaAllocation.resize(static_cast<std::size_t>(sound.ringFrames) * 8 + 256);
    auto address = reinterpret_cast<std::uintptr_t>(mixer.mixAreaAllocation.data());
    mixer.mixArea = reinterpret_cast<float*>((address + 15) & ~std::uintptr_t{15});
}

} // namespace

void resetPlayback(Song& song)
{
    song.speed = song.defaultSpeed;
    song.globalVolume = song.defaultGlobalVolume;
    song.nextOrder = -1;
    song.nextRow = -1;
    song.row = 0;
    song.order = 0;
    song.tickSamplesLeft = 0;
    song.tick = 0;
    setBpm(song, song.defaultBpm);
    resetVoices();
    if (song.level == PlayLevel::full) {
        resetFullLevel(song);
        return;
    }
    for (int i = 0; i < song.channelCount; ++i) {
        channels[static_cast<std::size_t>(i)] = Channel{};
        channels[static_cast<std::size_t>(i)].voice = &mixer.voices[i];
    }
}

void setOutputHooks(const OutputHooks& hooks)
{
    outputHooks = hooks;
}

bool playSong(Song* song)
{
    // Without an output rate there is no ring to fill.
    if (sound.blockFrames == 0)
        return false;
    sound.blockCount = sound.ringFrames / sound.blockFrames;
    if (!song)
        return false;
    stopSong(song);
    resetPlayback(*song);
    sound.currentSong.store(song);

    sound.outputRing.assign(static_cast<std::size_t>(sound.ringFrames) * 2, 0);
    call(outputHooks.prepareRing);
    allocateMixArea();

    sound.mixPosition.store(0);
    do
        mixBlock();
    while (sound.mixPosition.load() != 0);

    sound.stopRequested.store(false);
    call(outputHooks.startPlaying);
    return true;
}

bool stopSong(Song* song)
{
    if (!song)
        return false;
    sound.stopRequested.store(true);
    call(outputHooks.waitForThread);
    mixer.mixAreaAllocation.clear();
    mixer.mixAreaAllocation.shrink_to_fit();
    mixer.mixArea = nullptr;
    call(outputHooks.unprepareRing);
    sound.currentSong.store(nullptr);
    return true;
}
