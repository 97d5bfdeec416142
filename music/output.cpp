// The sound device and the mixing thread.
//
// The device plays the ring from frame 0 in a loop; the thread never writes
// the block the device is in: each pass it mixes the blocks from mixPosition
// up to (not including) the playing block, so each block is mixed one lap
// (blockCount - 1 blocks, about 1.98 s) before it is heard. The two threads
// share only the atomics of music/mixer.h, each with one writer, and no lock.
#include "music/output.h"

#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/stream.h"
#include "platform/audio.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(5);
constexpr auto finishPollInterval = std::chrono::milliseconds(50);
constexpr std::uint64_t bytesPerFrame = 4; // 16-bit stereo

struct Output {
    // The mixing thread, from playSong until stopSong has joined it.
    std::thread mixingThread;
    // Written by the passes only (the mixing thread, or the page's main loop).
    // The primed ring is mixed up to the device's first block.
    std::uint64_t enteredAtLastPass = 0;
    std::atomic<std::uint64_t> lateBlocks{0};
};

Output output;

// playSong: the ring is primed and stopRequested is false.
// In the browser there is no mixing thread: the page's main loop runs mixPass.
void startPlaying()
{
    output.enteredAtLastPass = 0;
    output.lateBlocks.store(0);
    audioOps().play(sound.outputRing.data(), sound.outputRing.size() * sizeof(std::int16_t));
#ifndef __EMSCRIPTEN__
    output.mixingThread = std::thread([] {
        raiseThreadPriority(); // where the system refuses, the thread runs at normal priority
        mixThread();
    });
#endif
}

// stopSong: stop requested. The thread may still be inside mixBlock: it sees
// the request once that block is done, and only the join's return tells the
// caller so (in the browser there is nothing to wait for: the page's mixAhead
// runs on the same thread as stopSong). For a thread that has not yet run,
// threadFinished still reads true from before and the poll does not wait; the
// thread ends at its first look at stopRequested, and the join waits for that,
// so a late start can never touch a later song's flags.
void waitForThread()
{
    if (!output.mixingThread.joinable())
        return;
    while (!sound.threadFinished.load())
        std::this_thread::sleep_for(finishPollInterval);
    output.mixingThread.join();
}

// Blocks the device has entered since it started, counting laps: the one it
// is playing is this modulo blockCount. The count is 64-bit, so it does not
// wrap the way a 32-bit byte position would after 6.8 hours.
std::uint64_t blocksEntered()
{
    const std::uint64_t playedFrames = audioOps().playedBytes() / bytesPerFrame;
    return playedFrames / static_cast<std::uint64_t>(sound.blockFrames);
}

// Each pass leaves every block but the playing one mixed for its next lap, so
// the device may move on blockCount - 1 blocks before the next pass; each
// block beyond that it played before the thread could mix it again.
void countLateBlocks(std::uint64_t entered, std::uint64_t enteredAtLastPass)
{
    const std::uint64_t moved = entered - enteredAtLastPass;
    const auto slack = static_cast<std::uint64_t>(sound.blockCount - 1);
    if (moved > slack)
        output.lateBlocks.fetch_add(moved - slack);
}

} // namespace

bool openOutput(std::int32_t rate)
{
    if (!streamOpsRegistered())
        return false;
    closeOutput();
    sound.outputRate = rate;
    if (!audioOps().open(rate))
        return false;
    setOutputRate(rate);
    setOutputHooks({nullptr, startPlaying, waitForThread, nullptr});
    return true;
}

void closeOutput()
{
    // A song still playing keeps its ring, since its thread may be mixing
    // into it; so does a device left stuck, which may still read it.
    const bool deviceLetGo = audioOps().close();
    if (deviceLetGo && !sound.currentSong.load())
        releaseOutputRing();
}

std::uint64_t lateBlocks()
{
    return output.lateBlocks.load();
}

void mixPass()
{
    const std::uint64_t entered = blocksEntered();
    countLateBlocks(entered, output.enteredAtLastPass);
    output.enteredAtLastPass = entered;
    const auto playing = static_cast<std::int32_t>(entered % static_cast<std::uint64_t>(sound.blockCount));
    while (sound.mixPosition.load() != playing)
        mixBlock();
}

int mixThread()
{
    sound.threadFinished.store(false);
    while (!sound.stopRequested.load()) {
        mixPass();
        std::this_thread::sleep_for(pollInterval);
    }
    sound.threadFinished.store(true);
    return 0;
}
