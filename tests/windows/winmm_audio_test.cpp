// The wave-out device through a double of WinMM: what it is asked to play,
// in which order, and the 64-bit play count across the 32-bit position's wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winmm_audio.h"

namespace {

struct FakeWaveOut {
    std::vector<std::string> calls;
    WAVEFORMATEX format{};
    UINT deviceId = 0;
    DWORD openFlags = 0;
    WAVEHDR written{};
    DWORD position = 0;
    MMRESULT openResult = MMSYSERR_NOERROR;
    HANDLE resetReleased = nullptr; // set: reset waits for it, as for a stuck sound server
};
FakeWaveOut fake;
const HWAVEOUT fakeDevice = reinterpret_cast<HWAVEOUT>(0x1234);

MMRESULT WINAPI fakeOpen(LPHWAVEOUT device, UINT id, LPCWAVEFORMATEX format, DWORD_PTR, DWORD_PTR, DWORD flags)
{
    fake.calls.push_back("open");
    fake.deviceId = id;
    fake.format = *format;
    fake.openFlags = flags;
    if (fake.openResult == MMSYSERR_NOERROR)
        *device = fakeDevice;
    return fake.openResult;
}

MMRESULT WINAPI fakeClose(HWAVEOUT device)
{
    fake.calls.push_back(device == fakeDevice ? "close" : "close ?");
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fakeReset(HWAVEOUT)
{
    if (fake.resetReleased)
        WaitForSingleObject(fake.resetReleased, INFINITE);
    fake.calls.push_back("reset");
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fakePrepare(HWAVEOUT, LPWAVEHDR header, UINT)
{
    fake.calls.push_back("prepare");
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fakeUnprepare(HWAVEOUT, LPWAVEHDR header, UINT)
{
    fake.calls.push_back("unprepare");
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fakeWrite(HWAVEOUT, LPWAVEHDR header, UINT)
{
    fake.calls.push_back("write");
    fake.written = *header;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fakeGetPosition(HWAVEOUT, LPMMTIME time, UINT)
{
    if (time->wType != TIME_BYTES)
        return MMSYSERR_INVALPARAM;
    time->u.cb = fake.position;
    return MMSYSERR_NOERROR;
}

class WaveOutDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = {};
        setWaveOutApi({fakeOpen, fakeClose, fakeReset, fakePrepare, fakeUnprepare, fakeWrite, fakeGetPosition});
    }
    void TearDown() override
    {
        waveOutAudioOps().close();
        setWaveOutApi(winmmWaveOutApi());
    }
    std::vector<std::int16_t> ring = std::vector<std::int16_t>(88'400 * 2);
};

TEST_F(WaveOutDevice, PlaysTheRingAsOneEndlessLoopAndTearsDownInOrder)
{
    const AudioOps& device = waveOutAudioOps();
    ASSERT_TRUE(device.open(44'100));
    EXPECT_EQ(fake.deviceId, WAVE_MAPPER);
    EXPECT_EQ(fake.openFlags, static_cast<DWORD>(CALLBACK_NULL));
    EXPECT_EQ(fake.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(fake.format.nChannels, 2);
    EXPECT_EQ(fake.format.nSamplesPerSec, 44'100u);
    EXPECT_EQ(fake.format.wBitsPerSample, 16);
    EXPECT_EQ(fake.format.nBlockAlign, 4);
    EXPECT_EQ(fake.format.nAvgBytesPerSec, 176'400u);
    EXPECT_EQ(fake.format.cbSize, 0);

    device.play(ring.data(), ring.size() * 2);
    EXPECT_EQ(fake.written.lpData, reinterpret_cast<LPSTR>(ring.data()));
    EXPECT_EQ(fake.written.dwBufferLength, 353'600u);
    EXPECT_EQ(fake.written.dwFlags, static_cast<DWORD>(WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_PREPARED));
    EXPECT_EQ(fake.written.dwLoops, 0xFFFFFFFFu);

    device.close();
    device.close(); // nothing left to close
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"open", "reset", "prepare", "write", "reset", "unprepare", "close"}));
}

TEST_F(WaveOutDevice, PlayCountGoesOnAcrossThePositionsWrap)
{
    const AudioOps& device = waveOutAudioOps();
    ASSERT_TRUE(device.open(44'100));
    device.play(ring.data(), ring.size() * 2);
    struct Step {
        DWORD position;
        std::uint64_t played;
    };
    const Step steps[] = {
        {17'640, 17'640},
        {0x60000000u, 0x60000000u}, // the count moves in steps far below 2^31
        {0xC0000000u, 0xC0000000u},
        {0xFFFFF000u, 0xFFFFF000u},
        {0x00000100u, 0x1'0000'0100u}, // past the wrap
        {0x000000F0u, 0x1'0000'0100u}, // a reading older than the last: no step back
        {0x00010000u, 0x1'0001'0000u},
    };
    for (const Step& step : steps) {
        fake.position = step.position;
        EXPECT_EQ(device.playedBytes(), step.played) << "position " << step.position;
    }

    device.play(ring.data(), ring.size() * 2); // a new start counts from 0
    fake.position = 1'764;
    EXPECT_EQ(device.playedBytes(), 1'764u);
}

TEST_F(WaveOutDevice, NoDeviceMeansNothingHeld)
{
    fake.openResult = MMSYSERR_BADDEVICEID;
    const AudioOps& device = waveOutAudioOps();
    EXPECT_FALSE(device.open(44'100));
    device.play(ring.data(), ring.size() * 2);
    EXPECT_EQ(device.playedBytes(), 0u);
    device.close();
    EXPECT_EQ(fake.calls, std::vector<std::string>{"open"});
}

// The stuck reset holds the device's thread, not the caller: close returns
// (after its 2 s bound), and the stuck device's header is never handed to
// another device.
TEST_F(WaveOutDevice, AStuckDeviceIsLeftAndNoOtherOpened)
{
    const AudioOps& device = waveOutAudioOps();
    ASSERT_TRUE(device.open(44'100));
    device.play(ring.data(), ring.size() * 2);
    fake.resetReleased = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    fake.calls.clear();
    EXPECT_FALSE(device.close()); // it may still read the ring
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(device.open(44'100));
    EXPECT_TRUE(fake.calls.empty());

    SetEvent(fake.resetReleased); // the stuck thread ends: reset, unprepare, close
    for (int waitedMs = 0; fake.calls.size() < 3 && waitedMs < 10'000; waitedMs += 10)
        Sleep(10);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"reset", "unprepare", "close"}));
    CloseHandle(fake.resetReleased);
}

} // namespace
