// The intro in a browser page: the application shell on the page's canvas,
// driven by the browser's animation frames. The page (web/intro.html) calls
// startIntro on the user's click and is told through Module.onIntroEnd when
// the exit fade has run out; renderFrame draws one frame of the intro with a
// clock that advances 1/fps s per pass, as build/morvelants-capture does.
//
// The music has no thread here. Animation frames stop in a hidden page and
// wait behind a busy script, so the mixing is not tied to them: the sound
// node asks for it (Module.onAudioPlayed, from the audio thread's messages,
// which a playing page gets hidden or not), and mixAhead keeps a whole ring's
// length of the stream mixed ahead of what the node has played.
#include "app/shell.h"
#include "music/mixer.h"
#include "music/ring.h"
#include "platform/web_audio.h"
#include "platform/web_window.h"

#include <emscripten.h>

#include <cmath>

namespace {

// clang-format off
EM_JS(void, tellIntroEnded, (), {
    if (Module.onIntroEnd)
        Module.onIntroEnd();
});
// clang-format on

// clang-format off
EM_JS(void, askToMixAhead, (), {
    Module.onAudioPlayed = Module._mixAhead;
});
// clang-format on

struct PageMusic {
    // Blocks of the stream mixed since the song started, the primed ring's
    // included; block b went to ring block b % blockCount.
    std::uint64_t mixedBlocks = 0;
};

PageMusic pageMusic;

// One animation frame: the shell's pass.
void livePass()
{
    if (mainLoopPass())
        return;
    emscripten_cancel_main_loop();
    shutDown();
    tellIntroEnded();
}

} // namespace

extern "C" {

// 1 when the intro runs; 0 when it could not start (its message is on the page).
EMSCRIPTEN_KEEPALIVE int startIntro()
{
    resetIntro();
    setWindowOps(webWindowOps());
    setAudioOps(webAudioOps());
    if (!startUp())
        return 0;
    pageMusic.mixedBlocks = static_cast<std::uint64_t>(sound.blockCount);
    askToMixAhead();
    emscripten_set_main_loop(livePass, 0, 0);
    return 1;
}

// Mixes the stream up to a ring's length ahead of the block the node plays.
// Blocks the node has already passed (it played silence: the page was frozen,
// say) are mixed all the same and dropped, so the music goes on in step with
// the output's clock, as the picture does with its own; at most 10 s of them
// a call (about 15 ms of work), so that a page frozen for hours catches up
// over a few seconds of silence instead of stalling once for minutes.
EMSCRIPTEN_KEEPALIVE void mixAhead()
{
    if (!sound.currentSong.load() || sound.stopRequested.load())
        return;
    constexpr int blocksPerCall = 500;
    const auto blockFrames = static_cast<std::uint64_t>(sound.blockFrames);
    const std::uint64_t playing = audioOps().playedBytes() / 4 / blockFrames;
    for (int n = 0; n < blocksPerCall && pageMusic.mixedBlocks < playing + static_cast<std::uint64_t>(sound.blockCount);
         ++n) {
        const std::int32_t ringBlock = sound.mixPosition.load();
        mixBlock();
        if (pageMusic.mixedBlocks >= playing)
            queueWebAudio(&sound.outputRing[static_cast<std::size_t>(ringBlock) * blockFrames * 2], blockFrames,
                          pageMusic.mixedBlocks * blockFrames);
        ++pageMusic.mixedBlocks;
    }
}

// Draws the frame at `seconds` (the first pass at or after it, pass k at k/fps
// seconds) silently, as morvelants-capture does, and leaves it on the canvas; 0 when the intro could not
// start or the request is out of range.
EMSCRIPTEN_KEEPALIVE int renderFrame(double seconds, int framesPerSecond)
{
    if (!(seconds >= 0.0 && seconds <= 86400.0) || framesPerSecond < 1 || framesPerSecond > 10000)
        return 0;
    resetIntro();
    setWindowOps(webFrameWindowOps(framesPerSecond));
    setAudioOps(noSoundDeviceOps());
    if (!startUp())
        return 0;
    // A small tolerance so that a time given in decimals takes the pass it names.
    const auto lastPass = static_cast<long long>(std::ceil(seconds * framesPerSecond - 1e-6));
    // Only the last two passes draw (the one before leaves the OpenGL state the
    // frame starts from); the others take their frame's steps only.
    bool running = true;
    for (long long pass = 0; pass <= lastPass && running; ++pass) {
        setDrawing(pass + 1 >= lastPass);
        running = mainLoopPass();
    }
    setDrawing(true);
    return running ? 1 : 0;
}

} // extern "C"
