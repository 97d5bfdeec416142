// The intro in a browser page: the application shell on the page's canvas,
// driven by the browser's animation frames. The page (web/intro.html) calls
// startIntro on the user's click and is told through Module.onIntroEnd when
// the exit fade has run out; renderFrame draws one frame of the intro with a
// clock that advances 1/fps s per pass, as build/morvelants-capture does.
#include "app/shell.h"
#include "music/output.h"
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

// One animation frame: the mixing thread's pass, then the shell's.
void livePass()
{
    if (sound.currentSong.load() && !sound.stopRequested.load())
        mixPass();
    if (mainLoopPass())
        return;
    emscripten_cancel_main_loop();
    shutDown();
    tellIntroEnded();
}

const AudioOps noSoundDevice{
    [](int) { return false; }, [](const std::int16_t*, std::size_t) {}, [] { return std::uint64_t{0}; }, [] {}, [] {},
};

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
    emscripten_set_main_loop(livePass, 0, 0);
    return 1;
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
    setAudioOps(noSoundDevice);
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
