// The sound device on WinMM wave-out. The whole ring is one header with
// WHDR_BEGINLOOP | WHDR_ENDLOOP and the largest loop count, written once: the
// device plays it lap after lap from frame 0 until it is reset, and its
// position (TIME_BYTES) counts on across the laps.
#include "platform/winmm_audio.h"

#include <atomic>

namespace {

struct WaveOut {
    WaveOutApi api = winmmWaveOutApi();
    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    bool headerPrepared = false;
    // The device's 32-bit byte position carried on in 64 bits (it wraps
    // after about 6 h 46 min at 176,400 bytes per second). Both threads read
    // the position; each keeps the count only moving forward.
    std::atomic<std::uint64_t> played{0};
};

WaveOut waveOut;

void releaseHeader()
{
    if (waveOut.headerPrepared)
        waveOut.api.unprepareHeader(waveOut.device, &waveOut.header, sizeof(waveOut.header));
    waveOut.header = {};
    waveOut.headerPrepared = false;
}

bool openDevice(int rate)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    HWAVEOUT device = nullptr;
    if (waveOut.api.open(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    waveOut.device = device;
    return true;
}

void resetDevice()
{
    if (!waveOut.device)
        return;
    waveOut.api.reset(waveOut.device);
    releaseHeader();
}

bool openAudio(int rate)
{
    if (waveOut.device) {
        resetDevice();
        waveOut.api.close(waveOut.device);
        waveOut.device = nullptr;
    }
    return openDevice(rate);
}

void playRing(const std::int16_t* ring, std::size_t bytes)
{
    if (!waveOut.device)
        return;
    resetDevice();
    waveOut.header.lpData = reinterpret_cast<LPSTR>(const_cast<std::int16_t*>(ring));
    waveOut.header.dwBufferLength = static_cast<DWORD>(bytes);
    waveOut.header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    waveOut.header.dwLoops = 0xFFFFFFFF;
    waveOut.played.store(0);
    waveOut.headerPrepared =
        waveOut.api.prepareHeader(waveOut.device, &waveOut.header, sizeof(waveOut.header)) == MMSYSERR_NOERROR;
    if (waveOut.headerPrepared)
        waveOut.api.write(waveOut.device, &waveOut.header, sizeof(waveOut.header));
}

// The reading is taken as the step forward from the count's low 32 bits; a
// reading behind the count (the other thread got in first with a later one)
// leaves the count alone. The exchange is also the barrier that makes the
// ring blocks written before the call visible to the device.
std::uint64_t playedBytes()
{
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (!waveOut.device || waveOut.api.getPosition(waveOut.device, &time, sizeof(time)) != MMSYSERR_NOERROR ||
        time.wType != TIME_BYTES) {
        return waveOut.played.fetch_add(0, std::memory_order_acq_rel);
    }
    std::uint64_t count = waveOut.played.load(std::memory_order_acquire);
    for (;;) {
        const auto step = static_cast<std::int32_t>(time.u.cb - static_cast<std::uint32_t>(count));
        if (step <= 0)
            return waveOut.played.fetch_add(0, std::memory_order_acq_rel);
        if (waveOut.played.compare_exchange_weak(count, count + static_cast<std::uint64_t>(step),
                                                 std::memory_order_acq_rel)) {
            return count + static_cast<std::uint64_t>(step);
        }
    }
}

void closeAudio()
{
    if (!waveOut.device)
        return;
    resetDevice();
    waveOut.api.close(waveOut.device);
    waveOut.device = nullptr;
}

constexpr AudioOps waveOutOps{openAudio, playRing, playedBytes, resetDevice, closeAudio};

} // namespace

const WaveOutApi& winmmWaveOutApi()
{
    static const WaveOutApi api{waveOutOpen,          waveOutClose,           waveOutReset,
                                waveOutPrepareHeader, waveOutUnprepareHeader, waveOutWrite,
                                waveOutGetPosition};
    return api;
}

void setWaveOutApi(const WaveOutApi& api)
{
    waveOut.api = api;
}

const AudioOps& waveOutAudioOps()
{
    return waveOutOps;
}

bool raiseThreadPriority()
{
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}
