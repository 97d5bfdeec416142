// The sound device on WinMM wave-out. The whole ring is one header with
// WHDR_BEGINLOOP | WHDR_ENDLOOP and the largest loop count, written once: the
// device plays it lap after lap from frame 0 until it is reset, and its
// position (TIME_BYTES) counts on across the laps.
#include "platform/winmm_audio.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// How long opening, resetting or closing waits for a device that is stuck.
constexpr DWORD finishTimeoutMs = 2000;

struct WaveOut {
    WaveOutApi api = winmmWaveOutApi();
    HWAVEOUT device = nullptr;
    WAVEHDR header{};
    bool headerPrepared = false;
    // A device that did not reset or close in time keeps the header: the
    // layer then opens no other.
    bool deviceLeftOpen = false;
    // The device's 32-bit byte position carried on in 64 bits (it wraps
    // after about 6 h 46 min at 176,400 bytes per second). Both threads read
    // the position; each keeps the count only moving forward.
    std::atomic<std::uint64_t> played{0};
};

WaveOut waveOut;

// Runs routine(parameter) on a thread of its own and waits for it at most
// finishTimeoutMs; true when it finished. Where no thread can be made it runs
// here. A thread still running is abandoned, with its parameter.
bool runWithin(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (!thread) {
        routine(parameter);
        return true;
    }
    const bool finished = WaitForSingleObject(thread, finishTimeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return finished;
}

// What a device's reset or close does, given to a thread of its own.
struct Finish {
    HWAVEOUT device;
    bool headerPrepared;
    bool close;
};

DWORD WINAPI finishDevice(void* parameter)
{
    const Finish* finish = static_cast<const Finish*>(parameter);
    waveOut.api.reset(finish->device);
    if (finish->headerPrepared)
        waveOut.api.unprepareHeader(finish->device, &waveOut.header, sizeof(waveOut.header));
    if (finish->close)
        waveOut.api.close(finish->device);
    delete finish;
    return 0;
}

// waveOutReset and waveOutClose wait for the device's driver, which may be
// stuck for as long as it likes (a sound server that stopped answering holds
// them for good). So they run on a thread of their own and are waited for a
// bounded time; a device still stuck after that is left to the system, which
// releases it when the process ends (endProcess does not wait for it).
void finishDeviceWithin(bool close)
{
    if (!runWithin(finishDevice, new Finish{waveOut.device, waveOut.headerPrepared, close})) {
        std::fprintf(stderr, "morvelants: the sound device did not close within %lu s; left to the system\n",
                     finishTimeoutMs / 1000);
        std::fflush(stderr);
        waveOut.deviceLeftOpen = true;
        waveOut.device = nullptr;
        waveOut.headerPrepared = false;
        return;
    }
    waveOut.header = {};
    waveOut.headerPrepared = false;
    if (close)
        waveOut.device = nullptr;
}

// An open, given to a thread of its own; the thread's once abandoned.
struct Open {
    WAVEFORMATEX format;
    HWAVEOUT device;
    MMRESULT result;
};

DWORD WINAPI openOnThread(void* parameter)
{
    Open* open = static_cast<Open*>(parameter);
    open->result = waveOut.api.open(&open->device, WAVE_MAPPER, &open->format, 0, 0, CALLBACK_NULL);
    return 0;
}

// waveOutOpen waits for the driver too (a sound server that stopped answering
// holds it for good): it is waited for as long as a close. A device that
// opens after that is left to the system with the abandoned open, and the
// intro runs silently as with no device.
bool openDevice(int rate)
{
    auto* open = new Open{};
    open->format.wFormatTag = WAVE_FORMAT_PCM;
    open->format.nChannels = 2;
    open->format.nSamplesPerSec = static_cast<DWORD>(rate);
    open->format.wBitsPerSample = 16;
    open->format.nBlockAlign = 4;
    open->format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    if (!runWithin(openOnThread, open)) {
        std::fprintf(stderr, "morvelants: the sound device did not open within %lu s; no sound\n",
                     finishTimeoutMs / 1000);
        std::fflush(stderr);
        waveOut.deviceLeftOpen = true;
        return false;
    }
    const bool opened = open->result == MMSYSERR_NOERROR;
    if (opened)
        waveOut.device = open->device;
    delete open;
    return opened;
}

void resetDevice()
{
    if (waveOut.device)
        finishDeviceWithin(false);
}

bool closeAudio()
{
    if (waveOut.device)
        finishDeviceWithin(true);
    return !waveOut.deviceLeftOpen;
}

bool openAudio(int rate)
{
    closeAudio();
    waveOut.played.store(0);
    return !waveOut.deviceLeftOpen && openDevice(rate);
}

void playRing(const std::int16_t* ring, std::size_t bytes)
{
    if (!waveOut.device)
        return;
    resetDevice();
    if (!waveOut.device)
        return;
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

// Exit handlers would unload the sound driver, which waits for a stuck device.
void endProcess(int exitCode)
{
    if (waveOut.deviceLeftOpen) {
        std::fflush(stdout);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    }
    std::exit(exitCode);
}
