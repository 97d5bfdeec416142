// The software mixer.
//
//   output arithmetic   setOutputRate, the ring globals
//   mixBlock            ticks interleaved with runs of mixing, then conversion
//   mixVoices           per voice: runs that end at the play range's end or a
//                       ramp's end; the frame loops; loop wraps and reflections
//   convertBlock        float to clipped 16-bit
//
// Positions are 32.32 fixed point. Within a run they are held as signed
// 64-bit numbers, so that a wrap or reflection is exact and a position a
// fraction of a frame before the data (which the run-length rounding allows)
// reads the zero frame every sample keeps in front of its data.
#include "music/mixer.h"

#include "music/song.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Voice voices[voiceCount];

std::int32_t outputRate;
std::int32_t blockFrames;
const std::int32_t bufferMilliseconds = 1000;
std::int32_t ringFrames;
std::int32_t blockCount;
std::int32_t rampFrames;
float rampScale;

std::vector<std::int16_t> outputRing;
float* mixArea;
std::vector<unsigned char> mixAreaAllocation;

std::atomic<std::int32_t> mixPosition;
std::atomic<Song*> currentSong;
std::atomic<bool> stopRequested;
std::atomic<bool> mixing;
std::atomic<bool> threadFinished{true};

std::uint64_t mixedVoiceFrames;

void setOutputRate(std::int32_t rate)
{
    outputRate = rate;
    blockFrames = (rate * 20 / 1000 + 3) / 4 * 4;
    ringFrames = bufferMilliseconds / 20 * blockFrames * 2;
    rampFrames = static_cast<std::int32_t>(std::int64_t{rate} * 128 / 44100);
    rampScale = 1.0f / static_cast<float>(rampFrames);
    for (int i = 0; i < voiceCount; ++i) {
        voices[i] = Voice{};
        voices[i].index = i;
        voices[i].increment = 1;
    }
}

void releaseOutputRing()
{
    outputRing.clear();
    outputRing.shrink_to_fit();
}

void mixBlock()
{
    Song* song = currentSong.load();
    std::int32_t block = mixPosition.load();
    float* area = mixArea + std::ptrdiff_t{block} * blockFrames * 2;
    std::fill(area, area + std::ptrdiff_t{blockFrames} * 2, 0.0f);

    if (song) {
        std::int32_t left = song->tickSamplesLeft;
        std::int32_t done = 0;
        while (done < blockFrames) {
            if (left == 0) {
                song->tickHandler(*song);
                // A tick is at least one frame long, so the block always moves on.
                left = std::max(song->samplesPerTick, 1);
            }
            std::int32_t frames = std::min(left, blockFrames - done);
            mixVoices(area + std::ptrdiff_t{done} * 2, frames);
            done += frames;
            left -= frames;
        }
        song->tickSamplesLeft = left;
    }

    convertBlock(outputRing.data() + std::ptrdiff_t{block} * blockFrames * 2, area, blockFrames);
    mixPosition.store(block + 1 == blockCount ? 0 : block + 1);
}

namespace {

// Single-precision constants of the gain arithmetic.
constexpr float inverse255 = 1.0f / 255.0f;  // 0.003921568859368563
constexpr float inverse256 = 1.0f / 256.0f;

constexpr std::int64_t oneFrame = std::int64_t{1} << 32;
constexpr int forward = 1;
constexpr int backward = 2;

// One run's frame loop. The position is carried as h = position >> 1, which
// is what the interpolation reads (the fraction's lowest bit is cleared before
// every step), so that h moves by a fixed amount per frame: step >> 1
// forward, -((step + 1) >> 1) backward.
struct Run {
    const std::int16_t* data;
    std::int64_t half;       // position >> 1 of the run's first frame
    std::int64_t halfStep;   // change of half per frame
};

inline double sampleAt(const Run& run, std::int64_t half)
{
    std::int64_t frame = half >> 31;
    double t = static_cast<double>(static_cast<std::uint32_t>(half & 0x7fffffff)) * 0x1p-31;
    double s0 = run.data[frame];
    double s1 = run.data[frame + 1];
    return s0 + t * (s1 - s0);
}

// Constant gains, two frames per pass; an odd last frame takes the ramp
// levels cL, cR (equal to the gains once a ramp has completed).
void mixConstant(float* out, const Run& run, std::int32_t frames, double gainLeft, double gainRight,
                 double levelLeft, double levelRight)
{
    std::int64_t half = run.half;
    std::int32_t pairs = frames / 2;
    for (std::int32_t k = 0; k < pairs; ++k) {
        double s = sampleAt(run, half);
        double u = sampleAt(run, half + run.halfStep);
        out[0] = static_cast<float>(out[0] + s * gainLeft);
        out[1] = static_cast<float>(out[1] + s * gainRight);
        out[2] = static_cast<float>(out[2] + u * gainLeft);
        out[3] = static_cast<float>(out[3] + u * gainRight);
        out += 4;
        half += 2 * run.halfStep;
    }
    if (frames & 1) {
        double s = sampleAt(run, half);
        out[0] = static_cast<float>(out[0] + s * levelLeft);
        out[1] = static_cast<float>(out[1] + s * levelRight);
    }
}

// A ramp: the levels move by their steps after every frame, in single precision.
void mixRamp(float* out, const Run& run, std::int32_t frames, float& levelLeft, float& levelRight,
             float stepLeft, float stepRight)
{
    std::int64_t half = run.half;
    float cl = levelLeft;
    float cr = levelRight;
    for (std::int32_t k = 0; k < frames; ++k) {
        double s = sampleAt(run, half);
        out[0] = static_cast<float>(out[0] + s * static_cast<double>(cl));
        out[1] = static_cast<float>(out[1] + s * static_cast<double>(cr));
        cl += stepLeft;
        cr += stepRight;
        out += 2;
        half += run.halfStep;
    }
    levelLeft = cl;
    levelRight = cr;
}

// Frames of the run until the play range's end: ceil((D >> 8) / (step >> 8)),
// 0 when the position is already at or past the end in its direction.
std::int64_t framesToRangeEnd(std::int64_t distance, std::int64_t step)
{
    if (distance <= 0)
        return 0;
    std::uint64_t d = static_cast<std::uint64_t>(distance) >> 8;
    std::uint64_t s = std::max<std::uint64_t>(static_cast<std::uint64_t>(step) >> 8, 1);
    return static_cast<std::int64_t>((d + s - 1) / s);
}

// Sets up a new ramp unless the running one still heads for the voice's levels.
void setUpRamp(Voice& voice)
{
    if (voice.rampFramesLeft > 0 && voice.leftVolume == voice.rampLeftGoal &&
        voice.rightVolume == voice.rampRightGoal)
        return;
    voice.rampLeftGoal = voice.leftVolume;
    voice.rampRightGoal = voice.rightVolume;
    std::int32_t dl = voice.leftVolume - (voice.rampLeft >> 8);
    std::int32_t dr = voice.rightVolume - (voice.rampRight >> 8);
    voice.rampLeftStep = dl == 0 ? 0.0f : static_cast<float>(dl * double{inverse255} * double{rampScale});
    voice.rampRightStep = dr == 0 ? 0.0f : static_cast<float>(dr * double{inverse255} * double{rampScale});
    voice.rampFramesLeft = dl != 0 || dr != 0 ? rampFrames : 0;
}

// At the play range's end: wrap, reflect or stop. False when the voice stopped.
bool passRangeEnd(Voice& voice, std::int64_t& position)
{
    const Sample& sample = *voice.sample;
    const std::int64_t start = std::int64_t{sample.loopStart} << 32;
    const std::int64_t end = start + (std::int64_t{sample.loopLength} << 32);
    const std::int64_t length = end - start;
    if (sample.loopMode & 2) {
        position -= length;
        if (position >= end)
            position -= (position - end) / length * length + length;
        return true;
    }
    if (sample.loopMode & 4) {
        if (voice.direction != backward) {
            position = 2 * end - 1 - position;
            voice.direction = backward;
        } else {
            position = 2 * start - 1 - position;
            voice.direction = forward;
        }
        while (position < start || position >= end) {
            if (position >= end) {
                position = 2 * end - 1 - position;
                voice.direction = backward;
            } else {
                position = 2 * start - 1 - position;
                voice.direction = forward;
            }
        }
        return true;
    }
    voice.sample = nullptr;
    position = 0;
    return false;
}

void mixVoice(Voice& voice, float* out, std::int32_t frames)
{
    const Sample& sample = *voice.sample;
    const std::int64_t step = std::int64_t{voice.increment} << 32 | voice.incrementFraction;
    const std::int64_t start = std::int64_t{sample.loopStart} << 32;
    const std::int64_t end = start + (std::int64_t{sample.loopLength} << 32);
    // The stored integer part is below 2^24 or a frame before 0: read it signed.
    std::int64_t position = std::int64_t{static_cast<std::int32_t>(voice.position)} << 32 | voice.positionFraction;

    while (frames > 0) {
        bool backwardRun = voice.direction == backward;
        std::int64_t distance = backwardRun ? position - start : end - position;
        std::int64_t toEnd = framesToRangeEnd(distance, step);
        std::int32_t count = frames;
        bool reachesEnd = toEnd <= count;
        if (reachesEnd)
            count = static_cast<std::int32_t>(toEnd);

        setUpRamp(voice);
        bool ramping = voice.rampFramesLeft > 0;
        if (ramping && voice.rampFramesLeft < count) {
            count = voice.rampFramesLeft;
            reachesEnd = false;
        }

        float levelLeft = static_cast<float>(voice.rampLeft * double{inverse256} * double{inverse255});
        float levelRight = static_cast<float>(voice.rampRight * double{inverse256} * double{inverse255});
        Run run{sample.data, position >> 1, backwardRun ? -((step + 1) >> 1) : step >> 1};
        if (count > 0) {
            if (ramping) {
                mixRamp(out, run, count, levelLeft, levelRight, voice.rampLeftStep, voice.rampRightStep);
            } else {
                float gainLeft = static_cast<float>(voice.leftVolume * double{inverse255});
                float gainRight = static_cast<float>(voice.rightVolume * double{inverse255});
                mixConstant(out, run, count, gainLeft, gainRight, levelLeft, levelRight);
            }
            std::int64_t lastHalf = run.half + std::int64_t{count - 1} * run.halfStep;
            position = 2 * lastHalf + (backwardRun ? -step : step);
            out += std::ptrdiff_t{count} * 2;
            frames -= count;
            mixedVoiceFrames += static_cast<std::uint64_t>(count);
        }

        if (ramping) {
            voice.rampLeft = static_cast<std::int32_t>(std::nearbyint(double{levelLeft} * 255.0 * 256.0));
            voice.rampRight = static_cast<std::int32_t>(std::nearbyint(double{levelRight} * 255.0 * 256.0));
            voice.rampFramesLeft -= count;
            if (voice.rampFramesLeft == 0) {
                voice.rampLeftStep = 0.0f;
                voice.rampRightStep = 0.0f;
                voice.rampLeft = voice.leftVolume * 256;
                voice.rampRight = voice.rightVolume * 256;
            }
        }
        if (reachesEnd && !passRangeEnd(voice, position))
            break;
    }
    voice.position = static_cast<std::uint32_t>(static_cast<std::uint64_t>(position) >> 32);
    voice.positionFraction = static_cast<std::uint32_t>(position);
}

} // namespace

void mixVoices(float* destination, std::int32_t frames)
{
    if (frames < 1)
        return;
    for (int i = 0; i < mixedVoiceCount; ++i)
        if (voices[i].sample)
            mixVoice(voices[i], destination, frames);
}

void convertBlock(std::int16_t* destination, const float* source, std::int32_t frames)
{
    if (frames < 1 || !destination || !source)
        return;
    for (std::int32_t i = 0; i < frames * 2; ++i) {
        // Clamping first gives the same result as rounding first, for every float.
        float value = std::clamp(source[i], -32768.0f, 32767.0f);
        destination[i] = static_cast<std::int16_t>(std::nearbyint(value));
    }
}
