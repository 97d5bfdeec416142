// The sound output through a double of the device that plays the ring: the
// ring arithmetic per rate, priming, the mixing thread's passes, the stop
// handshake, and musicStart / musicStop with and without a device.
#include "music/mixer.h"
#include "music/music.h"
#include "music/output.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/song.h"
#include "music/stream.h"
#include "platform/audio.h"
#include "platform/resources.h"
#include "tests/music/ring_figures.h"
#include "tests/music/load_xm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The device double: opens or refuses as told, and reports the play
// position the test sets.
struct DeviceDouble {
    bool opens = true;
    bool letsGoAtClose = true; // false: stuck at close, left to the system
    int openCalls = 0;
    int playCalls = 0;
    int closeCalls = 0;
    std::size_t playedRingBytes = 0;
    bool ringHeldAtClose = false;
    std::atomic<std::uint64_t> played{0};
};

DeviceDouble device;

const AudioOps deviceDouble{
    [](int) {
        ++device.openCalls;
        return device.opens;
    },
    [](const std::int16_t*, std::size_t bytes) {
        ++device.playCalls;
        device.playedRingBytes = bytes;
    },
    [] { return device.played.load(); },
    [] {},
    [] {
        ++device.closeCalls;
        device.ringHeldAtClose = !sound.outputRing.empty();
        return device.letsGoAtClose;
    },
};

constexpr std::uint64_t bytesPerFrame = 4;

std::uint64_t blockBytes()
{
    return static_cast<std::uint64_t>(sound.blockFrames) * bytesPerFrame;
}

// One channel that plays a new note of a looped saw on every row, so that
// every block holds sound and no two laps of the ring sound alike.
std::vector<std::uint8_t> changingModule()
{
    XmModule m;
    XmPattern pattern(64);
    for (int row = 0; row < 64; ++row)
        pattern.cells.push_back({row, 0, {static_cast<std::uint8_t>(37 + row % 24), 1}});
    m.patterns.push_back(pattern);
    std::vector<std::int16_t> saw;
    for (int i = 0; i < 64; ++i)
        saw.push_back(static_cast<std::int16_t>(i * 1000 - 32000));
    XmSample sample = XmSample::pcm16(saw);
    sample.loopType = 1;
    sample.loopLength = 64;
    m.instruments.push_back(XmInstrument::single(sample));
    return writeXm(m);
}

bool blockHoldsSound(const std::vector<std::int16_t>& ring, int block)
{
    const auto begin = ring.begin() + static_cast<std::ptrdiff_t>(block) * sound.blockFrames * 2;
    return std::any_of(begin, begin + sound.blockFrames * 2, [](std::int16_t v) { return v != 0; });
}

bool sameBlock(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, int block)
{
    const std::size_t at = static_cast<std::size_t>(block) * static_cast<std::size_t>(sound.blockFrames) * 2;
    return std::equal(a.begin() + at, a.begin() + at + sound.blockFrames * 2, b.begin() + at);
}

// Waits (at most 30 s: a loaded machine, a sanitizer build) for the mixing
// thread to reach `block`.
bool mixPositionReaches(std::int32_t block)
{
    for (int i = 0; i < 6000 && sound.mixPosition.load() != block; ++i)
        std::this_thread::sleep_for(5ms);
    return sound.mixPosition.load() == block;
}

class OutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        device.opens = true;
        device.letsGoAtClose = true;
        device.openCalls = device.playCalls = device.closeCalls = 0;
        device.playedRingBytes = 0;
        device.ringHeldAtClose = false;
        device.played = 0;
        setAudioOps(deviceDouble);
        moduleBytes = changingModule();
        registerMemoryStreamOps();
        setMemoryFile(moduleBytes);
    }

    void TearDown() override
    {
        if (song)
            freeSong(song);
        musicStop();
        closeOutput();
        setResourceOps(embeddedResourceOps());
        setAudioOps(sdlAudioOps());
    }

    Song* load()
    {
        song = loadSong("changing.xm");
        return song;
    }

    std::vector<std::uint8_t> moduleBytes;
    Song* song = nullptr;
};

TEST_F(OutputTest, RingArithmeticFollowsTheRate)
{
    for (const RingFigures& c : ringFiguresByRate) {
        SCOPED_TRACE(c.rate);
        ASSERT_TRUE(openOutput(c.rate));
        EXPECT_EQ(sound.outputRate, c.rate);
        EXPECT_EQ(sound.blockFrames, c.blockFrames);
        EXPECT_EQ(sound.ringFrames, c.ringFrames);
        EXPECT_EQ(sound.rampFrames, c.rampFrames);
        EXPECT_FLOAT_EQ(sound.rampScale, 1.0f / static_cast<float>(c.rampFrames));
        ASSERT_NE(load(), nullptr);
        ASSERT_TRUE(playSong(song));
        EXPECT_EQ(sound.blockCount, 100);
        EXPECT_EQ(device.playedRingBytes, static_cast<std::size_t>(c.ringFrames) * 4);
        freeSong(song);
        song = nullptr;
        closeOutput();
    }
}

TEST_F(OutputTest, WithoutStreamOperationsTheDeviceIsNotOpened)
{
    registerStreamOps(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(openOutput(44100));
    EXPECT_EQ(device.openCalls, 0);
}

TEST_F(OutputTest, ThreadRemixesTheBlocksTheDeviceHasLeft)
{
    ASSERT_TRUE(openOutput(44100));
    ASSERT_NE(load(), nullptr);
    ASSERT_TRUE(playSong(song));

    // Primed: the whole ring is mixed before the device starts.
    EXPECT_EQ(sound.mixPosition.load(), 0);
    EXPECT_EQ(sound.outputRing.size() * sizeof(std::int16_t), 353'600u);
    EXPECT_EQ(mixer.mixAreaAllocation.size(), 707'456u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mixer.mixArea) % 16, 0u);
    EXPECT_FLOAT_EQ(sound.rampScale, 0.0078125f);
    EXPECT_EQ(device.playCalls, 1);
    for (int b = 0; b < sound.blockCount; ++b)
        EXPECT_TRUE(blockHoldsSound(sound.outputRing, b)) << "block " << b;
    const std::vector<std::int16_t> primed = sound.outputRing;

    // The device is inside block 37: blocks 0..36 are mixed again, 37 is not touched.
    device.played = 37 * blockBytes() + 100;
    ASSERT_TRUE(mixPositionReaches(37));
    std::this_thread::sleep_for(30ms); // several more passes
    EXPECT_EQ(sound.mixPosition.load(), 37);
    EXPECT_EQ(lateBlocks(), 0u);

    // Thousands of laps later, past the 32-bit byte count: block 60 (a
    // 32-bit count would point into block 19).
    const std::uint64_t ringBytes = static_cast<std::uint64_t>(sound.ringFrames) * bytesPerFrame;
    device.played = 20'000 * ringBytes + 60 * blockBytes();
    ASSERT_TRUE(mixPositionReaches(60));
    ASSERT_TRUE(stopSong(song));

    for (int b = 0; b < 60; ++b)
        EXPECT_FALSE(sameBlock(sound.outputRing, primed, b)) << "block " << b << " was not mixed again";
    for (int b = 60; b < sound.blockCount; ++b)
        EXPECT_TRUE(sameBlock(sound.outputRing, primed, b)) << "block " << b << " was mixed while ahead of the device";
}

// Run under ThreadSanitizer in CI: no report and no hang.
// Between two passes the device may move on 99 blocks: the thread has mixed
// all of them. Each block beyond was played before it was mixed again.
TEST_F(OutputTest, BlocksThePassesFellBehindOnAreCountedLate)
{
    ASSERT_TRUE(openOutput(44100));
    ASSERT_NE(load(), nullptr);
    ASSERT_TRUE(playSong(song));
    device.played = 99 * blockBytes();
    ASSERT_TRUE(mixPositionReaches(99));
    EXPECT_EQ(lateBlocks(), 0u);
    device.played = (99 + 99 + 3) * blockBytes(); // three blocks beyond the ring's slack
    ASSERT_TRUE(mixPositionReaches(1));
    EXPECT_EQ(lateBlocks(), 3u);
    ASSERT_TRUE(stopSong(song));
}

TEST_F(OutputTest, StopHandshakeHoldsEveryTime)
{
    ASSERT_TRUE(openOutput(44100));
    ASSERT_NE(load(), nullptr);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(playSong(song));
        // Every third stop comes before the thread has had time to run; the
        // others while it is mixing the blocks the device has just left.
        if (i % 3 != 0) {
            device.played += 30 * blockBytes();
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
        }
        ASSERT_TRUE(stopSong(song));
        EXPECT_EQ(sound.currentSong.load(), nullptr);
        EXPECT_EQ(mixer.mixArea, nullptr);
    }
    // Once stopSong has returned, no block is mixed, whatever the device does.
    const std::int32_t stoppedAt = sound.mixPosition.load();
    device.played += 40 * blockBytes();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(sound.mixPosition.load(), stoppedAt);
}

TEST_F(OutputTest, StopSongOnASongThatNeverPlayed)
{
    ASSERT_TRUE(openOutput(44100));
    ASSERT_NE(load(), nullptr);
    // No thread was started, so none is waited for, even with the finished
    // flag reading false (a wait would never end).
    sound.threadFinished.store(false);
    EXPECT_TRUE(stopSong(song));
    sound.threadFinished.store(true);
    EXPECT_FALSE(stopSong(nullptr));
}

TEST_F(OutputTest, MusicStartPlaysTheBuiltInModuleAndMusicStopReleasesAll)
{
    ASSERT_TRUE(musicStart());
    EXPECT_EQ(device.playCalls, 1);
    EXPECT_EQ(device.playedRingBytes, 353'600u);
    ASSERT_NE(sound.currentSong.load(), nullptr);
    EXPECT_EQ(sound.currentSong.load()->channelCount, 4);
    const int closesBefore = device.closeCalls;
    musicStop();
    EXPECT_EQ(sound.currentSong.load(), nullptr);
    EXPECT_EQ(device.closeCalls, closesBefore + 1);
    EXPECT_TRUE(device.ringHeldAtClose); // the ring outlives the device that plays it
    EXPECT_TRUE(sound.outputRing.empty());
}

TEST_F(OutputTest, ADeviceLeftStuckAtCloseKeepsTheRingItMayStillRead)
{
    ASSERT_TRUE(musicStart());
    const std::int16_t* ring = sound.outputRing.data();
    device.letsGoAtClose = false;
    musicStop();
    EXPECT_EQ(sound.outputRing.data(), ring);
    EXPECT_EQ(sound.outputRing.size(), 353'600u / sizeof(std::int16_t));
}

TEST_F(OutputTest, MusicStartWithoutADeviceLoadsNothing)
{
    device.opens = false;
    EXPECT_FALSE(musicStart());
    EXPECT_EQ(device.openCalls, 1);
    EXPECT_EQ(device.playCalls, 0);
    EXPECT_EQ(sound.currentSong.load(), nullptr);
    musicStop();
}

TEST_F(OutputTest, MusicStartWithABadModuleKeepsTheDeviceUntilMusicStop)
{
    setResourceOps({[](const char*, const char*) {
        static const std::uint8_t notAModule[] = "Extended Mud";
        return std::span<const std::uint8_t>(notAModule, sizeof notAModule);
    }});
    EXPECT_FALSE(musicStart());
    EXPECT_EQ(device.openCalls, 1);
    EXPECT_EQ(device.playCalls, 0);
    const int closesBefore = device.closeCalls;
    musicStop();
    EXPECT_EQ(device.closeCalls, closesBefore + 1);
}

} // namespace
