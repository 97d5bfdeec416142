// fuzz-xm: libFuzzer over the module loader and a short render of what it
// accepts, on both levels of the engine. Every input is a module: loaded
// through the memory-file stream for the intro's level and again for the
// full level, each played (the ring primed) and mixed for 200 more blocks at
// 8,000 Hz, then freed. Run under the address and undefined-behaviour sanitizers, e.g.
//   build-fuzz/fuzz-xm -max_total_time=300 -max_len=4096 CORPUS_DIR
// with a few real or hand-made modules in CORPUS_DIR.
#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/song.h"
#include "music/stream.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        setOutputRate(8000);
        registerMemoryStreamOps();
        return true;
    }();
    (void)ready;
    for (PlayLevel level : {PlayLevel::intro, PlayLevel::full}) {
        setMemoryFile(std::span<const std::uint8_t>(data, size));
        Song* song = loadSong("XM", level);
        if (!song)
            continue;
        playSong(song);
        for (int i = 0; i < 200; ++i)
            mixBlock();
        freeSong(song);
    }
    return 0;
}
