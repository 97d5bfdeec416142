// xm2wav compiled to WebAssembly and run under Node renders exactly the bytes
// the native xm2wav renders: the player's arithmetic is the same in the page.
#include "tests/music/load_xm.h"
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Every way a voice moves through the mixer: 8- and 16-bit data, forward and
// ping-pong loops, a one-shot that ends, panning to both sides, ramps from
// volume changes and note starts, pitch effects that sweep the step, and a
// high note whose step is above two frames.
XmModule workout()
{
    std::vector<std::int16_t> sine(256);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<std::int16_t>(std::lround(20000 * std::sin(i * 2 * M_PI / 64)));
    XmSample forward = XmSample::pcm16(sine);
    forward.loopType = 1;
    forward.loopStart = 64;
    forward.loopLength = 128;
    forward.panning = 0;
    XmSample pingPong = XmSample::pcm8({100, 60, 0, -60, -100, -30, 40, 90, 20, -80});
    pingPong.loopType = 2;
    pingPong.loopStart = 2;
    pingPong.loopLength = 7;
    pingPong.panning = 255;
    pingPong.finetune = -40;
    XmSample oneShot = XmSample::pcm16(std::vector<std::int16_t>(3000, -12000));
    oneShot.relativeNote = 5;

    XmModule m;
    m.channelCount = 4;
    m.flags = 1;
    m.patterns.push_back(XmPattern(32,
                                   {
                                       {0, 0, {49, 1, 0x30, 0x04, 0x47}}, // vibrato
                                       {0, 1, {37, 2, 0, 0x00, 0x37}},    // arpeggio
                                       {0, 2, {61, 3, 0x40, 0, 0}},
                                       {0, 3, {96, 1, 0, 0x0A, 0x04}}, // the highest note, fading
                                       {4, 0, {0, 0, 0, 0x0A, 0x30}},
                                       {6, 1, {0, 0, 0x85, 0x01, 0x08}}, // fine volume slide, portamento up
                                       {8, 2, {25, 3, 0xC8, 0, 0}},
                                       {12, 0, {56, 0, 0, 0x03, 0x10}},    // tone portamento
                                       {16, 1, {97, 0, 0, 0, 0}},          // key off
                                       {20, 3, {13, 2, 0x20, 0x0F, 0x03}}, // speed 3
                                       {24, 2, {0, 0, 0, 0x0C, 0x50}},     // above full volume
                                       {28, 0, {0, 0, 0, 0x06, 0x02}},
                                   }));
    m.instruments.push_back(XmInstrument::single(forward));
    m.instruments.push_back(XmInstrument::single(pingPong));
    m.instruments.push_back(XmInstrument::single(oneShot));
    return m;
}

std::string node(const std::string& script)
{
    return "node --no-experimental-fetch " + quoted(script);
}

TEST(Xm2wavInTheBrowserBuild, RendersTheNativeBytes)
{
    ScratchFolder dir;
    writeBytes(dir / "workout.xm", writeXm(workout()));
    struct Case {
        const char* input;
        const char* options;
    } cases[] = {
        {"--builtin", ""},
        {"--builtin", "--seconds 20 --rate 48000"},
        {"workout.xm", ""},
        {"workout.xm", "--rate 22050"},
    };
    for (const Case& c : cases) {
        const std::string input = std::string(c.input) == "--builtin" ? c.input : dir / c.input;
        const std::string arguments = std::string(" ") + c.options;
        ToolRun native = runTool(quoted(XM2WAV) + " " + input + " " + dir / "native.wav" + arguments);
        ToolRun wasm = runTool(node(XM2WAV_WASM) + " " + input + " " + dir / "wasm.wav" + arguments);
        ASSERT_EQ(native.exitCode, 0) << c.input << c.options << ": " << native.errors;
        ASSERT_EQ(wasm.exitCode, 0) << c.input << c.options << ": " << wasm.errors;
        EXPECT_EQ(wasm.errors, native.errors) << c.input << c.options;
        const std::vector<std::uint8_t> nativeWav = readBytes(dir / "native.wav");
        EXPECT_GT(nativeWav.size(), 44u + 4 * 22050) << c.input << c.options;
        EXPECT_TRUE(readBytes(dir / "wasm.wav") == nativeWav) << c.input << c.options << ": the renders differ";
    }
}

TEST(Xm2wavInTheBrowserBuild, FailsAsTheNativeOneDoes)
{
    ScratchFolder dir;
    writeBytes(dir / "short.xm", {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd'});
    for (const std::string& arguments : {std::string("--check --builtin"), dir / "short.xm " + dir / "out.wav",
                                         dir / "missing.xm " + dir / "out.wav", std::string("--rate 5")}) {
        ToolRun native = runTool(quoted(XM2WAV) + " " + arguments);
        ToolRun wasm = runTool(node(XM2WAV_WASM) + " " + arguments);
        EXPECT_EQ(wasm.exitCode, native.exitCode) << arguments;
        EXPECT_EQ(wasm.errors, native.errors) << arguments;
        EXPECT_EQ(wasm.output, native.output) << arguments;
    }
}

} // namespace
