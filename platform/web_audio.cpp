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
// over before the node exists wait in a list that the node is made with. A
// page that is not a secure context is offered no worklet: buffer sources
// stand in for the node there (startSources). The page makes the
// AudioContext (Module.audioContext) on the click that starts the intro,
// since a browser lets sound start only from a user's gesture.
#include "platform/web_audio.h"

#include <emscripten.h>

namespace {

// A context at another rate than the ring's would play it at the wrong pitch.
// clang-format off
EM_JS(int, openContext, (int rate), {
    var context = Module.audioContext;
    if (!context || context.sampleRate !== rate || context.state === "closed")
        return 0;
    if (context.audioWorklet && !context.morvelantsFeed) {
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
    else if (audio.schedule)
        audio.schedule(run);
    else
        audio.waiting.push(run);
});
// clang-format on

// Without a worklet (a page that is not a secure context), each run becomes
// a buffer source started at its own frame of the context's clock, and a
// timer stands in for the node's messages: runs whose start has passed are
// dropped, and where the context stood still the sources are stopped and
// the stream skips the time lost, as the node does.
// clang-format off
EM_JS(void, startSources, (), {
    var audio = Module.webAudio;
    var context = Module.audioContext;
    var rate = context.sampleRate;
    // The context's frame at which the stream's frame 0 plays, a little ahead.
    var origin = Math.ceil(context.currentTime * rate) + Math.round(rate / 10);
    var sources = new Set();
    audio.schedule = function(run) {
        var frames = run.samples.length / 2;
        var startFrame = origin + run.start;
        if (startFrame < Math.ceil(context.currentTime * rate))
            return;
        var buffer = context.createBuffer(2, frames, rate);
        var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
        for (var i = 0; i < frames; ++i) {
            left[i] = run.samples[2 * i] / 32768;
            right[i] = run.samples[2 * i + 1] / 32768;
        }
        var source = context.createBufferSource();
        source.buffer = buffer;
        source.connect(context.destination);
        source.onended = function() { sources.delete(source); };
        sources.add(source);
        source.start(startFrame / rate);
    };
    audio.stopSources = function() {
        clearInterval(audio.timer);
        for (var source of sources)
            source.stop();
        sources.clear();
    };
    audio.timer = setInterval(function() {
        var behind = performance.now() / 1000 - context.currentTime;
        if (audio.behind === undefined || behind < audio.behind) {
            audio.behind = behind;
        } else if (behind - audio.behind > 0.25) {
            var lost = Math.round((behind - audio.behind) * rate);
            for (var source of sources)
                source.stop();
            sources.clear();
            origin -= lost;
            audio.skipped += lost;
            audio.behind = behind;
        }
        audio.played = Math.max(0, Math.floor(context.currentTime * rate) - origin);
        if (Module.onAudioPlayed)
            Module.onAudioPlayed();
    }, 50);
    for (var run of audio.waiting)
        audio.schedule(run);
    audio.waiting = [];
});
// clang-format on

// clang-format off
// 0 where there is no worklet to make the node from.
EM_JS(int, startNode, (), {
    var audio = Module.webAudio;
    var context = Module.audioContext;
    if (!context.morvelantsFeed)
        return 0;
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
    return 1;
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
    if (audio.stopSources)
        audio.stopSources();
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
    if (startNode() == 0)
        startSources();
}

std::uint64_t webPlayedBytes()
{
    return static_cast<std::uint64_t>(framesPlayed()) * 4;
}

void webReset()
{
    stopNode();
}

bool webClose()
{
    stopNode();
    closeContext();
    return true;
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
