// The intro's two entry points into the music player.
#include "music/music.h"

#include "music/output.h"
#include "music/play.h"
#include "music/song.h"
#include "music/stream.h"

namespace {

constexpr std::int32_t introRate = 44100;

// The Song musicStart loaded; freed by musicStop.
Song* loadedSong = nullptr;

} // namespace

bool musicStart()
{
    registerResourceStreamOps();
    if (!openOutput(introRate))
        return false;
    loadedSong = loadSong("XM");
    if (!loadedSong)
        return false;
    playSong(loadedSong);
    return true;
}

void musicStop()
{
    if (loadedSong)
        freeSong(loadedSong); // stops the song first
    loadedSong = nullptr;
    closeOutput();
}
