#pragma once
// The sound device on Windows: the WinMM wave-out device plays the ring as
// one prepared header looping without end (platform/audio.h), and its 32-bit
// byte position is carried on into the layer's 64-bit count.
//
// The device's functions go through a table so a test can put a double in
// place of WinMM (to report positions around the 32-bit wrap, for instance).
#include "platform/audio.h"

#include <windows.h>
#include <mmsystem.h>

struct WaveOutApi {
    MMRESULT(WINAPI* open)(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI* close)(HWAVEOUT);
    MMRESULT(WINAPI* reset)(HWAVEOUT);
    MMRESULT(WINAPI* prepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* unprepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* write)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* getPosition)(HWAVEOUT, LPMMTIME, UINT);
};

// WinMM's own functions.
const WaveOutApi& winmmWaveOutApi();

// The wave-out device over `api` (the table is copied).
void setWaveOutApi(const WaveOutApi& api);
const AudioOps& waveOutAudioOps();
