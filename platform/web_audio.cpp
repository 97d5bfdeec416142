// The sound device in the browser: an AudioWorklet node that plays runs of
// frames the page hands it, each tagged with the frame of the stream it
// starts at, and tells the page every 1,024 frames how far it has played.
// The node plays on the browser's audio thread, so a busy or hidden page
// reaches the output only if it stops feeding the node for longer than what
// the node holds; where it holds nothing for a frame it plays silence and
// counts on, so the stream's clock stays the output's clock and a late run is
// dropped, never played late or twice. Where the context itself stood still
// (a frozen page's does), the stream skips the time lost, so the music goes
// on in step with the page's clock.
//
// The worklet's code is made into a module from a Blob, so the page stays
// three files for any static server; loading it is asynchronous: runs handed
// over before the node exists wait in a list that the node is made with. The page makes the AudioContext (Module.audioContext) on the click
// that starts the intro, since a browser lets sound start only from a user's
// gesture.
#include "platform/web_audio.h"

#include <emscripten.h>

namespace {

// A context at another rate than the ring's would play it at the wrong pitch.
// clang-format off
EM_JS(int, openContext, (int rate), {
    var context = Module.audioContext;
    if (!context || context.sampleRate !== rate || context.state === "closed" || !context.audioWorklet)
        return 0;
    if (!context.morvelantsFeed) {
        var processor = function() {
            class Feed extends AudioWorkletProcessor {
                constructor(options) {
                    super();
                    this.runs = options.processorOptions.runs;
                    this.played = 0;
                    this.silent = 0;
                    this.reported = 0;
                    this.stopped = false;
                    this.port.onmessage = (event) => {
                        if (!event.data)
                            this.stopped = true;
                        else if (event.data.skip)
                            this.played += event.data.skip;
                        else
                            this.runs.push(event.data);
                    };
                }
                process(inputs, outputs) {
                    if (this.stopped)
                        return false;
                    var left = outputs[0][0], right = outputs[0][1];
                    for (var i = 0; i < left.length; ++i) {
                        var frame = this.played + i;
                        var runs = this.runs;
                        while (runs.length && runs[0].start + runs[0].samples.length / 2 <= frame)
                            runs.shift();
                        if (runs.length && runs[0].start <= frame) {
                            var k = 2 * (frame - runs[0].start);
                            left[i] = runs[0].samples[k] / 32768;
                            right[i] = runs[0].samples[k + 1] / 32768;
                        } else {
                            left[i] = right[i] = 0;
                            ++this.silent;
                        }
                    }
                    this.played += left.length;
                    if (this.played - this.reported >= 1024) {
                        this.reported = this.played;
                        this.port.postMessage([this.played, this.silent]);
                    }
                    return true;
                }
            }
            registerProcessor("morvelants-feed", Feed);
        };
        var url = URL.createObjectURL(new Blob(["(" + processor + ")()"], {type: "text/javascript"}));
        context.morvelantsFeed = context.audioWorklet.addModule(url);
    }
    Module.webAudio = {played: 0, silent: 0, skipped: 0, behind: undefined, node: null, waiting: [], stopped: false};
    return 1;
});
// clang-format on

// clang-format off
EM_JS(void, queueFrames, (const void* frames, int frameCount, double firstFrame), {
    var audio = Module.webAudio;
    if (!audio || audio.stopped)
        return;
    var base = frames >> 1;
    var samples = HEAP16.slice(base, base + 2 * frameCount);
    var run = {start: firstFrame, samples: samples};
    if (audio.node)
        audio.node.port.postMessage(run, [samples.buffer]);
    else
        audio.waiting.push(run);
});
// clang-format on

// clang-format off
EM_JS(void, startNode, (), {
    var audio = Module.webAudio;
    var context = Module.audioContext;
    context.morvelantsFeed.then(function() {
        if (audio.stopped || Module.webAudio !== audio)
            return;
        // The runs handed over so far (the primed ring) go with the node, so
        // that it has them from its first frame on.
        var node = new AudioWorkletNode(context, "morvelants-feed", {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
            processorOptions: {runs: audio.waiting}
        });
        node.port.onmessage = function(event) {
            audio.played = event.data[0];
            audio.silent = event.data[1];
            // How far the context's clock is behind the page's: steady while
            // both run, it grows by the time the context stood still.
            var behind = performance.now() / 1000 - context.currentTime;
            if (audio.behind === undefined || behind < audio.behind) {
                audio.behind = behind;
            } else if (behind - audio.behind > 0.25) {
                var frames = Math.round((behind - audio.behind) * context.sampleRate);
                node.port.postMessage({skip: frames});
                audio.skipped += frames;
                audio.behind = behind;
            }
            if (Module.onAudioPlayed)
                Module.onAudioPlayed();
        };
        audio.waiting = [];
        node.connect(context.destination);
        audio.node = node;
    }, function(error) {
        console.error("the sound's worklet did not load: " + error);
    });
});
// clang-format on

// clang-format off
EM_JS(double, framesPlayed, (), {
    return Module.webAudio ? Module.webAudio.played : 0;
});
// clang-format on

// clang-format off
EM_JS(void, stopNode, (), {
    var audio = Module.webAudio;
    if (!audio)
        return;
    audio.stopped = true;
    audio.waiting = [];
    if (audio.node) {
        audio.node.port.onmessage = null;
        audio.node.port.postMessage(null);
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

// The primed ring is the stream's first lap; what follows comes through
// queueWebAudio.
void webPlay(const std::int16_t* ring, std::size_t bytes)
{
    queueFrames(ring, static_cast<int>(bytes / 4), 0.0);
    startNode();
}

std::uint64_t webPlayedBytes()
{
    return static_cast<std::uint64_t>(framesPlayed()) * 4;
}

void webReset()
{
    stopNode();
}

void webClose()
{
    stopNode();
    closeContext();
}

const AudioOps webOps{webOpen, webPlay, webPlayedBytes, webReset, webClose};

} // namespace

const AudioOps& webAudioOps()
{
    return webOps;
}

void queueWebAudio(const std::int16_t* frames, std::size_t frameCount, std::uint64_t firstFrame)
{
    queueFrames(frames, static_cast<int>(frameCount), static_cast<double>(firstFrame));
}
