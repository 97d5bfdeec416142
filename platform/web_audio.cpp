// The sound device in the browser: a Web Audio node that copies the ring from
// its play cursor, lap after lap, and counts the bytes it has taken. The page
// makes the AudioContext (Module.audioContext) on the click that starts the
// intro, since a browser lets sound start only from a user's gesture; the
// node runs on the page's own thread, between passes of the main loop.
#include "platform/web_audio.h"

#include <emscripten.h>

namespace {

// A context at another rate than the ring's would play it at the wrong pitch.
// clang-format off
EM_JS(int, openContext, (int rate), {
    var context = Module.audioContext;
    if (!context || context.sampleRate !== rate || context.state === "closed")
        return 0;
    Module.webAudio = {ring: 0, bytes: 0, played: 0, node: null};
    return 1;
});
// clang-format on

// clang-format off
EM_JS(void, playRing, (const void* ring, int bytes), {
    var audio = Module.webAudio;
    audio.ring = ring;
    audio.bytes = bytes;
    audio.played = 0;
    var node = Module.audioContext.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = function(event) {
        var left = event.outputBuffer.getChannelData(0);
        var right = event.outputBuffer.getChannelData(1);
        var frames = audio.bytes / 4;
        var frame = (audio.played / 4) % frames;
        var base = audio.ring >> 1;
        for (var i = 0; i < left.length; ++i) {
            left[i] = HEAP16[base + 2 * frame] / 32768;
            right[i] = HEAP16[base + 2 * frame + 1] / 32768;
            if (++frame === frames)
                frame = 0;
        }
        audio.played += left.length * 4;
    };
    node.connect(Module.audioContext.destination);
    audio.node = node;
});
// clang-format on

// clang-format off
EM_JS(double, bytesPlayed, (), {
    return Module.webAudio ? Module.webAudio.played : 0;
});
// clang-format on

// clang-format off
EM_JS(void, stopRing, (), {
    var audio = Module.webAudio;
    if (audio && audio.node) {
        audio.node.onaudioprocess = null;
        audio.node.disconnect();
        audio.node = null;
    }
});
// clang-format on

// clang-format off
EM_JS(void, closeContext, (), {
    Module.webAudio = null;
});
// clang-format on

bool webOpen(int rate)
{
    return openContext(rate) != 0;
}

void webPlay(const std::int16_t* ring, std::size_t bytes)
{
    playRing(ring, static_cast<int>(bytes));
}

std::uint64_t webPlayedBytes()
{
    return static_cast<std::uint64_t>(bytesPlayed());
}

void webReset()
{
    stopRing();
}

void webClose()
{
    stopRing();
    closeContext();
}

const AudioOps webOps{webOpen, webPlay, webPlayedBytes, webReset, webClose};

} // namespace

const AudioOps& webAudioOps()
{
    return webOps;
}
