#pragma once
// Drives the playback engine tick by tick for the engine and command tests:
// a module built with the XM writer, loaded, reset the way playSong starts
// a song, then advanceTick by hand, with no mixing in between.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "music/engine.h"
#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/song.h"
#include "load_xm.h"

// Cell notes are 1-based: C-4 is the engine's note 48.
inline constexpr std::uint8_t noteC4 = 49;
inline constexpr std::uint8_t noteD4 = 51;
inline constexpr std::uint8_t cellKeyOff = 97;
inline constexpr int testRate = 44100;

inline XmPlacedCell at(int row, XmCell cell, int channel = 0)
{
    return XmPlacedCell{row, channel, cell};
}

// A forward-looped tone, so a voice keeps its sample for as long as a test runs.
inline XmSample loopedTone()
{
    XmSample sample = XmSample::pcm8({0, 64, 0, -64});
    sample.loopType = 1;
    sample.loopLength = 4;
    return sample;
}

// One pattern holding the cells, one instrument playing loopedTone.
inline XmModule moduleWith(std::vector<XmPlacedCell> cells, int rowCount = 4, int channelCount = 1)
{
    XmModule module;
    module.channelCount = channelCount;
    module.patterns.push_back(XmPattern{rowCount, std::move(cells)});
    module.instruments.push_back(XmInstrument::single(loopedTone()));
    return module;
}

struct TickPlayer {
    explicit TickPlayer(const XmModule& module) : song(loadXm(writeXm(module)))
    {
        setOutputRate(testRate);
        if (song)
            resetPlayback(*song);
    }

    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            advanceTick(*song);
    }

    SongPtr song;
};

// The 32.32 step of a frequency at the test rate.
inline std::uint64_t stepOf(std::uint64_t hz)
{
    return (hz << 32) / testRate;
}

inline std::uint64_t stepOf(const Voice& voice)
{
    return (std::uint64_t(std::uint32_t(voice.increment)) << 32) | voice.incrementFraction;
}
