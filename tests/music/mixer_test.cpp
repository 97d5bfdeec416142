#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"

#include "music/engine.h"
#include "music/frame_loops.h"
#include "music/song.h"
#include "ring_figures.h"
#include "load_xm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

namespace {

// A sample as the loader leaves it for the full level: two zero frames in
// front, the two guard frames and the spare frames behind (the intro's
// level's reads never reach the second guard frame).
struct TestSample {
    Sample sample{};

    TestSample(std::vector<std::int16_t> values, std::uint8_t loopMode, std::uint32_t loopStart,
               std::uint32_t loopLength)
    {
        sample.length = static_cast<std::uint32_t>(values.size());
        sample.loopMode = loopMode;
        sample.loopStart = loopMode == 1 ? 0 : loopStart;
        sample.loopLength = loopMode == 1 ? sample.length : loopLength;
        sample.bits = 16;
        sample.storage.assign(values.size() + 10, 0);
        std::copy(values.begin(), values.end(), sample.storage.begin() + 2);
        sample.data = sample.storage.data() + 2;
        std::uint32_t end = sample.loopStart + sample.loopLength;
        for (std::uint32_t k = 0; k < 2; ++k) {
            if (loopMode == 2)
                sample.data[end + k] = sample.data[sample.loopStart + k % sample.loopLength];
            if (loopMode == 4)
                sample.data[end + k] = sample.data[end - 1 - k % sample.loopLength];
        }
    }
};

std::int64_t stepOf(double frames)
{
    return static_cast<std::int64_t>(std::ldexp(frames, 32));
}

// A voice at rest at its levels (no ramp to run), left level 255 (gain 1.0).
Voice& restingVoice(int index, const Sample& sample, std::int64_t step, std::int32_t left = 255, std::int32_t right = 0)
{
    Voice& v = mixer.voices[index];
    v.sample = &sample;
    v.increment = static_cast<std::int32_t>(step >> 32);
    v.incrementFraction = static_cast<std::uint32_t>(step);
    v.direction = 1;
    v.leftVolume = left;
    v.rightVolume = right;
    v.rampLeft = left * 256;
    v.rampRight = right * 256;
    return v;
}

struct MixerTest : testing::Test {
    void SetUp() override
    {
        setOutputRate(44100);
        mixer.level = PlayLevel::intro;
    }
    void TearDown() override { mixer.level = PlayLevel::intro; }
};

TEST_F(MixerTest, OutputArithmetic)
{
    for (const RingFigures& c : ringFiguresByRate) {
        setOutputRate(c.rate);
        EXPECT_EQ(sound.blockFrames, c.blockFrames) << c.rate;
        EXPECT_EQ(sound.ringFrames, c.ringFrames) << c.rate;
        EXPECT_EQ(sound.rampFrames, c.rampFrames) << c.rate;
        EXPECT_EQ(sound.rampScale, 1.0f / static_cast<float>(c.rampFrames)) << c.rate;
        EXPECT_EQ(mixer.voices[200].index, 200);
        EXPECT_EQ(mixer.voices[200].increment, 1);

        Song song{};
        song.defaultBpm = 125;
        song.tickHandler = [](Song&) {};
        ASSERT_TRUE(playSong(&song));
        EXPECT_EQ(sound.blockCount, 100);
        EXPECT_EQ(sound.mixPosition.load(), 0);
        EXPECT_EQ(sound.outputRing.size() * 2, static_cast<std::size_t>(c.ringFrames) * 4);
        EXPECT_EQ(mixer.mixAreaAllocation.size(), static_cast<std::size_t>(c.ringFrames) * 8 + 256);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mixer.mixArea) % 16, 0u);
        EXPECT_TRUE(stopSong(&song));
        EXPECT_EQ(sound.currentSong.load(), nullptr);
        EXPECT_EQ(mixer.mixArea, nullptr);
    }
    EXPECT_FALSE(playSong(nullptr));
    EXPECT_FALSE(stopSong(nullptr));
}

TEST_F(MixerTest, ConvertRoundsToEvenAndClips)
{
    const float in[] = {40000.4f, -40000.0f, -0.5f, 1.5f, 2.5f, -1.5f, 32767.4f, -32768.6f, 0.49f, 100.0f};
    const std::int16_t expected[] = {32767, -32768, 0, 2, 2, -2, 32767, -32768, 0, 100};
    std::int16_t out[10] = {};
    convertBlock(out, in, 5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], expected[i]) << in[i];
    std::int16_t untouched = 7;
    convertBlock(&untouched, in, 0);
    convertBlock(nullptr, in, 1);
    EXPECT_EQ(untouched, 7);
}

TEST_F(MixerTest, ForwardLoopOvershotByALargeStep)
{
    // A 4-frame loop at 9.5 frames per output frame: each step passes the end
    // by up to 9.5 frames and the wrap takes the loop length off up to three times.
    TestSample s({1000, 2000, 3000, 4000}, 2, 0, 4);
    restingVoice(0, s.sample, stepOf(9.5));
    float out[8] = {};
    mixVoices(out, 4);
    const float expected[] = {1000, 2500, 4000, 1500}; // positions 0, 1.5, 3, 0.5
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[2 * i], expected[i]) << i;
        EXPECT_EQ(out[2 * i + 1], 0.0f);
    }
    EXPECT_EQ(mixer.voices[0].position, 2u); // 0.5 + 9.5 = 10, wrapped: 2
    EXPECT_EQ(mixer.voices[0].positionFraction, 0u);
    EXPECT_EQ(mixer.voices[0].sample, &s.sample);
}

TEST_F(MixerTest, PingPongReflectsUntilInside)
{
    // A loop of one frame [1, 2) at 3.5 frames per output frame.
    TestSample s({100, 200, 300, 400}, 4, 1, 1);
    Voice& v = restingVoice(0, s.sample, stepOf(3.5));
    v.position = 1;
    float out[4] = {};
    mixVoices(out, 1);
    // 4.5 reflects at the end to -0.5 - 2^-32, at the start to 2.5, at the end to 1.5 - 2^-32.
    EXPECT_EQ(v.position, 1u);
    EXPECT_EQ(v.positionFraction, 0x7fffffffu);
    EXPECT_EQ(v.direction, 2);
    mixVoices(out + 2, 1);
    // Backward from 1.5 - 2^-31 (bit 0 cleared) to -2 - 2^-31, then start, end,
    // start, end: 2 - 2^-31.
    EXPECT_EQ(v.position, 1u);
    EXPECT_EQ(v.positionFraction, 0xfffffffeu);
    EXPECT_EQ(v.direction, 2);
    EXPECT_EQ(out[0], 200.0f);
    EXPECT_EQ(out[2], 200.0f);
}

TEST_F(MixerTest, UnloopedSampleStopsAtItsEnd)
{
    TestSample s({100, 200, 300}, 1, 0, 0);
    restingVoice(0, s.sample, stepOf(1.0));
    float out[10] = {};
    mixVoices(out, 5);
    EXPECT_EQ(out[0], 100.0f);
    EXPECT_EQ(out[4], 300.0f);
    EXPECT_EQ(out[6], 0.0f); // nothing past the end
    EXPECT_EQ(mixer.voices[0].sample, nullptr);
    EXPECT_EQ(mixer.voices[0].position, 0u);

    restingVoice(1, emptySample, stepOf(1.0));
    mixVoices(out, 5); // dropped on its first run, nothing read
    EXPECT_EQ(mixer.voices[1].sample, nullptr);
}

TEST_F(MixerTest, RetriggerRampsOldDownAndNewUp)
{
    std::vector<std::int16_t> flat(64, 10000);
    TestSample s(flat, 2, 0, 64);
    Voice& old = restingVoice(0, s.sample, stepOf(1.0), 200, 100);
    Voice& fresh = restingVoice(32, s.sample, stepOf(1.0), 200, 100);
    old.leftVolume = old.rightVolume = 0; // what updateVoice does to the old voice
    fresh.rampLeft = fresh.rampRight = 0; // and to the new one
    std::vector<float> area(2 * 200, 0.0f);
    mixVoices(area.data(), 200);
    // Old and new cross: their sum holds the level within float rounding all along.
    double full = 10000.0 * 200 / 255;
    for (int k = 0; k < 200; ++k)
        EXPECT_NEAR(area[2 * k], full, 0.25) << k; // the steps add up in single precision
    // Alone, the old voice falls linearly over 128 frames and then stays at 0.
    old.rampLeft = 200 * 256;
    old.rampRight = 100 * 256;
    old.rampLeftGoal = -1;
    std::fill(area.begin(), area.end(), 0.0f);
    fresh.sample = nullptr;
    mixVoices(area.data(), 200);
    for (int k : {0, 64, 127})
        EXPECT_NEAR(area[2 * k], full * (128 - k) / 128, 0.25) << k;
    EXPECT_EQ(area[2 * 128], 0.0f);
    EXPECT_EQ(old.rampFramesLeft, 0);
    EXPECT_EQ(old.rampLeft, 0);
    EXPECT_NE(old.sample, nullptr); // a looping voice goes on at level 0
}

// The left channel of the first frames a module plays through playSong.
std::vector<int> playedLeft(const XmModule& module, PlayLevel level, int frames)
{
    SongPtr song(loadXm(writeXm(module), level));
    std::vector<int> left;
    if (!song || !playSong(song.get()))
        return left;
    for (int k = 0; k < frames; ++k)
        left.push_back(sound.outputRing[std::size_t(2 * k)]);
    stopSong(song.get());
    return left;
}

// One channel at speed 1 (882 frames a row), four rows, a 1,024-frame
// looped 16-bit sample; C-4 (49) plays it at 8,363 / 44,100 frames a frame.
XmModule toneModule(std::vector<std::int16_t> values, std::vector<XmPlacedCell> cells)
{
    XmModule m;
    m.flags = 1; // linear periods: C-4 plays 8,363 Hz on either level
    m.defaultSpeed = 1;
    XmSample s = XmSample::pcm16(std::move(values));
    s.loopType = 1;
    s.loopLength = 1024;
    m.instruments.push_back(XmInstrument::single(s));
    m.patterns.push_back(XmPattern{4, std::move(cells)});
    return m;
}

// Volume 64 at pan 128: voice volume 127, left level trunc(127 x 127 / 255) = 63.
constexpr double leftGain = 63.0 / 255.0;

// A note's attack from silence and a cut (C00 on row 1) ramp linearly:
// 128 frames each on the intro's level, 16 and 42 on the full level. The
// note starts at offset 256 (901), so that the cubic's reads lie inside the
// sample's level; the intro's level ignores 9xx, and its linear reads from 0
// are the same level.
TEST_F(MixerTest, EachLevelRampsANotesStartAndCutOverItsOwnLength)
{
    struct Case {
        PlayLevel level;
        int attackFrames, cutFrames;
    };
    for (const Case c : {Case{PlayLevel::intro, 128, 128}, Case{PlayLevel::full, 16, 42}}) {
        SCOPED_TRACE(c.attackFrames);
        const std::vector<int> left =
            playedLeft(toneModule(std::vector<std::int16_t>(1024, 16000),
                                  {{0, 0, {49, 1, 0, 0x9, 0x01}}, {1, 0, {0, 0, 0, 0xC, 0x00}}}),
                       c.level, 882 + 200);
        ASSERT_EQ(left.size(), 882u + 200);
        const double full = 16000 * leftGain;
        for (int k = 0; k <= c.attackFrames; ++k)
            EXPECT_NEAR(left[std::size_t(k)], full * k / c.attackFrames, 1.0) << "attack frame " << k;
        EXPECT_NEAR(left[881], full, 1.0);
        for (int k = 0; k <= c.cutFrames; ++k)
            EXPECT_NEAR(left[std::size_t(882 + k)], full * (c.cutFrames - k) / c.cutFrames, 1.0) << "cut frame " << k;
        EXPECT_EQ(left[std::size_t(882 + c.cutFrames + 1)], 0);
    }
}

// One value of 16,000 at frame 300 of a silent sample, passed at 8,363 /
// 44,100 frames a frame: linear reads give a triangle over frames 299..301;
// the cubic's kernel also has its two negative lobes, in [298, 299) and
// [301, 302): 16,000 x (t^3 - t^2) / 2 with t the position's fraction there.
TEST_F(MixerTest, TheFullLevelReadsACubicBetweenFrames)
{
    std::vector<std::int16_t> impulse(1024, 0);
    impulse[300] = 16000;
    const XmModule m = toneModule(impulse, {{0, 0, {49, 1}}});
    // The kernel's weight of the frame d frames before the position's frame
    // (d = -1: the one after), t the fraction.
    auto weight = [](PlayLevel level, int d, double t) {
        if (level == PlayLevel::intro)
            return d == 0 ? 1 - t : d == -1 ? t : 0.0;
        switch (d) {
        case 1:
            return (-t * t * t + 2 * t * t - t) / 2;
        case 0:
            return (3 * t * t * t - 5 * t * t + 2) / 2;
        case -1:
            return (-3 * t * t * t + 4 * t * t + t) / 2;
        case -2:
            return (t * t * t - t * t) / 2;
        default:
            return 0.0;
        }
    };
    const double step = 8363.0 / 44100;
    for (PlayLevel level : {PlayLevel::intro, PlayLevel::full}) {
        SCOPED_TRACE(level == PlayLevel::full ? "full" : "intro");
        const std::vector<int> left = playedLeft(m, level, 1700);
        ASSERT_EQ(left.size(), 1700u);
        int lobes = 0;
        for (int k = 0; k < 1700; ++k) {
            double position = k * step;
            int frame = int(position);
            double expected = 16000 * leftGain * weight(level, frame - 300, position - frame);
            EXPECT_NEAR(left[std::size_t(k)], expected, 1.0) << "frame " << k << " at " << position;
            lobes += expected < -100;
        }
        EXPECT_EQ(lobes > 0, level == PlayLevel::full);
    }
}

int tickCalls;

TEST_F(MixerTest, TicksFallInsideBlocks)
{
    Song song{};
    song.defaultBpm = 125; // 882 frames per tick
    song.tickHandler = [](Song&) { ++tickCalls; };
    tickCalls = 0;
    ASSERT_TRUE(playSong(&song));
    EXPECT_EQ(song.samplesPerTick, 882);
    // Ticks at 0, 882, .., 88200 in the 88,400 primed frames; the first block
    // holds two, the second 2 frames before its end.
    EXPECT_EQ(tickCalls, 101);
    EXPECT_EQ(song.tickSamplesLeft, 88200 + 882 - 88400);
    mixBlock();
    EXPECT_EQ(tickCalls, 102);
    EXPECT_EQ(sound.mixPosition.load(), 1);
    stopSong(&song);

    // A handler that changes the tempo counts at once.
    song.tickHandler = [](Song& s) {
        ++tickCalls;
        s.samplesPerTick = 100;
    };
    tickCalls = 0;
    ASSERT_TRUE(playSong(&song));
    EXPECT_EQ(tickCalls, 884);
    EXPECT_EQ(song.tickSamplesLeft, 0);
    stopSong(&song);
}

// Runs at and past the edges of the play range, worked out by hand: where a
// run's distance to the end is 0 or negative, a backward run whose last frame
// lies before loop start 0 (its rounded run length overshoots, so that frame
// reads the zero frame in front of the data), and a step of many loop lengths
// wrapped in 32.32 arithmetic. Gain 1.0 on the left, 0 on the right.
TEST_F(MixerTest, RunsAtThePlayRangesEdges)
{
    struct Case {
        const char* name;
        std::vector<std::int16_t> values;
        std::uint8_t loopMode;
        std::uint32_t loopStart, loopLength;
        std::uint32_t position, positionFraction;
        std::int32_t direction;
        std::int64_t step;
        std::vector<float> left; // what each frame adds
        std::uint32_t endPosition, endFraction;
        std::int32_t endDirection;
        bool stopped;
    };
    const Case cases[] = {
        // clang-format off
        // Distance 0: the wrap comes first, then 0, 1, 2 are read.
        {"forward loop exactly at its end", {1000, 2000, 3000, 4000}, 2, 0, 4, 4, 0, 1, stepOf(1.0),
         {1000, 2000, 3000}, 3, 0, 1, false},
        // Distance 0 on a sample without a loop: it stops and adds nothing.
        {"unlooped sample exactly at its end", {100, 200, 300}, 1, 0, 0, 3, 0, 1, stepOf(1.0), {0, 0}, 0, 0,
         1, true},
        // Distance -0.5 backward: reflected at the start to 1.5 - 2^-32, forward;
        // 2.5 - 2^-31 next, then 3.5 - 2^-31 reflects at the end to 2.5 + 2^-32.
        // The ping-pong guard frame repeats 300. After the third frame: 1.5, backward.
        {"ping-pong loop behind its start going backward", {100, 200, 300, 400}, 4, 1, 2, 0, 0x80000000u,
         2, stepOf(1.0), {250, 300, 300}, 1, 0x80000000u, 2, false},
        // From 1 + 256 units back by 0.5 + 255 units: the run length
        // ceil((2^24 + 1) / 2^23) = 3 where 2 frames reach the start. The third
        // frame reads at -256 units, between the zero frame and 100:
        // (1 - 2^-24) x 100. The run ends at -(2^31 + 511) units, reflected to
        // 2^31 + 510 units, forward.
        {"backward past loop start 0", {100, 200, 300, 400}, 4, 0, 4, 1, 256, 2, (std::int64_t{1} << 31) + 255,
         {200, 150, 99.99999237060547f}, 0, 0x800001feu, 1, false},
        // Loop [1, 4) at 200.25 frames a frame: 1 + 200.25 = 201.25 is 64 loop
        // lengths and one more past the end, wrapped to 3.25; then 2.5, 1.75
        // and 1. The guard frame behind the loop repeats 1000.
        {"forward loop stepped over by many lengths", {0, 1000, 2000, 3000}, 2, 1, 3, 1, 0, 1, stepOf(200.25),
         {1000, 2500, 2500, 1750}, 1, 0, 1, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSample s(c.values, c.loopMode, c.loopStart, c.loopLength);
        Voice& v = restingVoice(0, s.sample, c.step);
        v.position = c.position;
        v.positionFraction = c.positionFraction;
        v.direction = c.direction;
        std::vector<float> out(2 * c.left.size(), 0.0f);
        mixVoices(out.data(), static_cast<std::int32_t>(c.left.size()));
        for (std::size_t k = 0; k < c.left.size(); ++k) {
            EXPECT_EQ(out[2 * k], c.left[k]) << "frame " << k;
            EXPECT_EQ(out[2 * k + 1], 0.0f) << "frame " << k;
        }
        EXPECT_EQ(v.position, c.endPosition);
        EXPECT_EQ(v.positionFraction, c.endFraction);
        EXPECT_EQ(v.direction, c.endDirection);
        EXPECT_EQ(v.sample == nullptr, c.stopped);
        v.sample = nullptr;
    }
}

// The mix written plainly, one frame at a time: the position moves by the
// step after every frame, its lowest fraction bit cleared first. It reads run
// lengths and wraps as the mixer does, so it checks the fast frame loops, not
// those readings: RunsAtThePlayRangesEdges pins them with figures. On the
// full level it reads a Catmull-Rom cubic, adds in single precision and
// ramps 16 frames for a note's attack, 42 for any other change (at 44.1 kHz).
// Kept out of line: inlined into FrameByFrame, GCC 12 at -O3 (or -O2 with
// -funswitch-loops) unswitches this loop and then vectorises it wrongly, and
// the reference comes out one float step off the mixer (trial 0, frame 805).
// Out of line, and under clang at any level, it agrees with the mixer.
[[gnu::noinline]] void referenceMix(Voice& v, float* out, std::int32_t frames, PlayLevel level)
{
    const bool full = level == PlayLevel::full;
    const Sample& s = *v.sample;
    const std::int64_t step = std::int64_t{v.increment} << 32 | v.incrementFraction;
    const std::int64_t start = std::int64_t{s.loopStart} << 32;
    const std::int64_t end = start + (std::int64_t{s.loopLength} << 32);
    std::int64_t pos = std::int64_t{static_cast<std::int32_t>(v.position)} << 32 | v.positionFraction;
    const float k255 = 1.0f / 255.0f;
    const float k256 = 1.0f / 256.0f;
    while (frames > 0 && v.sample) {
        bool back = v.direction == 2;
        std::int64_t d = back ? pos - start : end - pos;
        std::int64_t e =
            d <= 0 ? 0 : ((std::uint64_t(d) >> 8) + (std::uint64_t(step) >> 8) - 1) / (std::uint64_t(step) >> 8);
        std::int32_t count = frames;
        bool atEnd = e <= count;
        if (atEnd)
            count = static_cast<std::int32_t>(e);
        if (!(v.rampFramesLeft > 0 && v.leftVolume == v.rampLeftGoal && v.rightVolume == v.rampRightGoal)) {
            v.rampLeftGoal = v.leftVolume;
            v.rampRightGoal = v.rightVolume;
            int dl = v.leftVolume - (v.rampLeft >> 8), dr = v.rightVolume - (v.rampRight >> 8);
            std::int32_t rampFrames = !full ? 128 : v.attack ? 16 : 42;
            float rampScale = 1.0f / float(rampFrames);
            v.attack = false;
            v.rampLeftStep = dl ? float(dl * double(k255) * double(rampScale)) : 0.0f;
            v.rampRightStep = dr ? float(dr * double(k255) * double(rampScale)) : 0.0f;
            v.rampFramesLeft = dl || dr ? rampFrames : 0;
        }
        bool ramp = v.rampFramesLeft > 0;
        if (ramp && v.rampFramesLeft < count) {
            count = v.rampFramesLeft;
            atEnd = false;
        }
        float gl = float(v.leftVolume * double(k255)), gr = float(v.rightVolume * double(k255));
        float cl = float(v.rampLeft * double(k256) * double(k255)),
              cr = float(v.rampRight * double(k256) * double(k255));
        for (std::int32_t f = 0; f < count; ++f) {
            std::int64_t i = pos >> 32;
            double t = double(std::uint32_t(pos) >> 1) * 0x1p-31;
            bool levels = ramp || (f == count - 1 && count % 2 == 1);
            if (full) {
                int before = s.data[i - 1], s0 = s.data[i], s1 = s.data[i + 1], after = s.data[i + 2];
                int a = s1 - before, b = 2 * before - 5 * s0 + 4 * s1 - after, c = 3 * (s0 - s1) + after - before;
                float tf = float(std::int32_t((std::uint32_t(pos) >> 1))) * 0x1p-31f;
                float x = float(s0) + tf / 2 * (float(a) + tf * (float(b) + tf * float(c)));
                out[0] = out[0] + x * (levels ? cl : gl);
                out[1] = out[1] + x * (levels ? cr : gr);
            } else {
                double s0 = s.data[i], s1 = s.data[i + 1];
                double x = s0 + t * (s1 - s0);
                out[0] = float(out[0] + x * double(levels ? cl : gl));
                out[1] = float(out[1] + x * double(levels ? cr : gr));
            }
            out += 2;
            if (ramp) {
                cl += v.rampLeftStep;
                cr += v.rampRightStep;
            }
            pos = (pos & ~std::int64_t{1}) + (back ? -step : step);
        }
        frames -= count;
        if (ramp) {
            v.rampLeft = int(std::nearbyint(double(cl) * 255 * 256));
            v.rampRight = int(std::nearbyint(double(cr) * 255 * 256));
            v.rampFramesLeft -= count;
            if (v.rampFramesLeft == 0) {
                v.rampLeftStep = v.rampRightStep = 0;
                v.rampLeft = v.leftVolume * 256;
                v.rampRight = v.rightVolume * 256;
            }
        }
        if (!atEnd)
            continue;
        if (s.loopMode & 2) {
            do
                pos -= end - start;
            while (pos >= end);
        } else if (s.loopMode & 4) {
            bool first = true;
            while (first || pos < start || pos >= end) {
                bool atTheEnd = first ? !back : pos >= end;
                pos = atTheEnd ? 2 * end - 1 - pos : 2 * start - 1 - pos;
                v.direction = atTheEnd ? 2 : 1;
                first = false;
            }
        } else {
            v.sample = nullptr;
            pos = 0;
        }
    }
    v.position = std::uint32_t(std::uint64_t(pos) >> 32);
    v.positionFraction = std::uint32_t(pos);
}

// Random voices over random loops, steps, levels and run lengths, mixed by
// the mixer and by referenceMix: the floats must agree bit for bit, with the
// four-frame loops and with the plain ones, on either level.
class FrameByFrame : public MixerTest, public testing::WithParamInterface<std::tuple<bool, PlayLevel>> {};

INSTANTIATE_TEST_SUITE_P(Loops, FrameByFrame,
                         testing::Combine(testing::Values(false, true),
                                          testing::Values(PlayLevel::intro, PlayLevel::full)),
                         [](const testing::TestParamInfo<std::tuple<bool, PlayLevel>>& info) {
                             return std::string(std::get<0>(info.param) ? "vector" : "plain") +
                                 (std::get<1>(info.param) == PlayLevel::full ? "Full" : "Intro");
                         });

TEST_P(FrameByFrame, MatchesTheMixOneFrameAtATime)
{
    const auto [vector, level] = GetParam();
    if (vector && !vectorFrameLoopsAvailable())
        GTEST_SKIP() << "no AVX2 here";
    useVectorFrameLoops(vector);
    mixer.level = level;
    std::mt19937 random(1234);
    auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    for (int trial = 0; trial < 600; ++trial) {
        std::vector<std::int16_t> values(1 + below(300));
        for (std::int16_t& x : values)
            x = static_cast<std::int16_t>(below(65536) - 32768);
        std::uint8_t mode = std::uint8_t(1) << below(3);
        std::uint32_t loopStart = below(static_cast<std::uint32_t>(values.size()));
        std::uint32_t loopLength = 1 + below(static_cast<std::uint32_t>(values.size()) - loopStart);
        TestSample s(values, mode, loopStart, loopLength);
        // Mostly below two frames (the common notes), some up to the largest step.
        std::int64_t step = static_cast<std::int64_t>(below(1u << 31)) << (below(4) == 0 ? below(9) : below(2));
        step = std::clamp<std::int64_t>(step | below(1u << 20), std::int64_t{1} << 24,
                                        (std::int64_t{255} << 32) | 0xffffffff);

        // A third of the voices silent, as the engine leaves an old voice.
        bool silentVoice = below(3) == 0;
        Voice& v = restingVoice(0, s.sample, step, silentVoice ? 0 : static_cast<std::int32_t>(below(256)),
                                silentVoice ? 0 : static_cast<std::int32_t>(below(256)));
        switch (below(3)) {
        case 0: // at rest at its levels
            break;
        case 1: // at its levels but for a fraction of a level, left by a ramp cut short
            v.rampLeft += static_cast<std::int32_t>(below(256));
            v.rampRight += static_cast<std::int32_t>(below(256));
            break;
        default: // anywhere, maybe inside a ramp
            v.rampLeft = static_cast<std::int32_t>(below(255 * 256));
            v.rampRight = static_cast<std::int32_t>(below(255 * 256));
            v.rampFramesLeft = static_cast<std::int32_t>(below(2) * below(128));
            v.rampLeftStep = v.rampFramesLeft ? 0.001f : 0.0f;
        }
        v.rampLeftGoal = v.leftVolume;
        v.rampRightGoal = v.rightVolume;
        v.attack = level == PlayLevel::full && below(2) == 0;
        if (mode != 1) {
            v.position = s.sample.loopStart + below(s.sample.loopLength);
            v.positionFraction = below(0xffffffffu);
            v.direction = mode == 4 ? 1 + static_cast<std::int32_t>(below(2)) : 1;
        }
        Voice copy = v;

        std::vector<float> mixed(2 * 1000), expected(2 * 1000);
        for (std::size_t i = 0; i < mixed.size(); ++i)
            mixed[i] = expected[i] = static_cast<float>(below(2000)) - 1000.0f;
        std::int32_t done = 0;
        while (done < 1000) {
            std::int32_t frames = std::min<std::int32_t>(1 + static_cast<std::int32_t>(below(400)), 1000 - done);
            mixVoices(mixed.data() + 2 * done, frames);
            if (copy.sample)
                referenceMix(copy, expected.data() + 2 * done, frames, level);
            if (trial % 7 == 0 && v.sample) { // the engine changes the levels mid-way
                v.leftVolume = copy.leftVolume = static_cast<std::int32_t>(below(256));
            }
            done += frames;
        }
        ASSERT_EQ(std::memcmp(mixed.data(), expected.data(), mixed.size() * sizeof(float)), 0) << trial;
        EXPECT_EQ(v.position, copy.position) << trial;
        EXPECT_EQ(v.positionFraction, copy.positionFraction) << trial;
        EXPECT_EQ(v.direction, copy.direction) << trial;
        EXPECT_EQ(v.rampLeft, copy.rampLeft) << trial;
        EXPECT_EQ(v.sample, copy.sample) << trial;
        v.sample = nullptr;
    }
    useVectorFrameLoops(true);
}

} // namespace
