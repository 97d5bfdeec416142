#pragma once
// Loads the modules the music tests build with the XM writer
// (tools/xm-writer/xm_writer.h) through the memory-file stream.
//
// Example: one channel, a C-4 of instrument 1 on row 0.
//   XmModule m;
//   m.patterns.push_back(XmPattern{4, {{0, 0, {49, 1}}}});
//   m.instruments.push_back(XmInstrument::single(XmSample::pcm8({64, 64, -64, -64})));
//   SongPtr song(loadXm(writeXm(m)));
#include "music/song.h"
#include "music/stream.h"
#include "tools/xm-writer/xm_writer.h"

#include <cstdint>
#include <memory>
#include <vector>

// Loads module bytes through the memory-file stream. The bytes must stay
// alive while loading, which ends before this returns.
inline Song* loadXm(const std::vector<std::uint8_t>& bytes, PlayLevel level = PlayLevel::intro)
{
    registerMemoryStreamOps();
    setMemoryFile(bytes);
    return loadSong("test.xm", level);
}

// A loaded Song that is freed with freeSong when it goes.
struct SongDeleter {
    void operator()(Song* song) const { freeSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;
