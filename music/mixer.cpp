// The software mixer.
//
//   output arithmetic   setOutputRate, the ring's state (music/ring.h)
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

#include "music/frame_loops.h"
#include "music/ring.h"
#include "music/song.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

SoundState sound;
MixerState mixer;

void setOutputRate(std::int32_t rate)
{
    sound.outputRate = rate;
    sound.blockFrames = (rate * 20 / 1000 + 3) / 4 * 4;
    sound.ringFrames = bufferMilliseconds / 20 * sound.blockFrames * 2;
    sound.rampFrames = static_cast<std::int32_t>(std::int64_t{rate} * 128 / 44100);
    sound.rampScale = 1.0f / static_cast<float>(sound.rampFrames);
    mixer.styles[static_cast<int>(PlayLevel::intro)] = {Interpolation::linear, sound.rampFrames, sound.rampScale,
                                                        sound.rampFrames, sound.rampScale};
    const std::int32_t attackFrames =
        std::max<std::int32_t>(static_cast<std::int32_t>(std::int64_t{rate} * 16 / 44100), 1);
    const std::int32_t rampFrames =
        std::max<std::int32_t>(static_cast<std::int32_t>(std::int64_t{rate} * 42 / 44100), 1);
    mixer.styles[static_cast<int>(PlayLevel::full)] = {Interpolation::cubic, attackFrames,
                                                       1.0f / static_cast<float>(attackFrames), rampFrames,
                                                       1.0f / static_cast<float>(rampFrames)};
    resetVoices();
}

void resetVoices()
{
    for (int i = 0; i < voiceCount; ++i) {
        mixer.voices[i] = Voice{};
        mixer.voices[i].index = i;
        mixer.voices[i].increment = 1;
    }
}

void releaseOutputRing()
{
    sound.outputRing.clear();
    sound.outputRing.shrink_to_fit();
}

void mixBlock()
{
    Song* song = sound.currentSong.load();
    std::int32_t block = sound.mixPosition.load();
    float* area = mixer.mixArea + std::ptrdiff_t{block} * sound.blockFrames * 2;
    std::fill(area, area + std::ptrdiff_t{sound.blockFrames} * 2, 0.0f);

    if (song) {
        mixer.level = song->level;
        std::int32_t left = song->tickSamplesLeft;
        std::int32_t done = 0;
        while (done < sound.blockFrames) {
            if (left == 0) {
                song->tickHandler(*song);
                // A tick is at least one frame long, so the block always moves on.
                left = std::max(song->samplesPerTick, 1);
            }
            std::int32_t frames = std::min(left, sound.blockFrames - done);
            mixVoices(area + std::ptrdiff_t{done} * 2, frames);
            done += frames;
            left -= frames;
        }
        song->tickSamplesLeft = left;
    }

    convertBlock(sound.outputRing.data() + std::ptrdiff_t{block} * sound.blockFrames * 2, area, sound.blockFrames);
    sound.mixPosition.store(block + 1 == sound.blockCount ? 0 : block + 1);
}

namespace {

// Single-precision constants of the gain arithmetic.
constexpr float inverse255 = 1.0f / 255.0f; // 0.003921568859368563
constexpr float inverse256 = 1.0f / 256.0f;

constexpr int forward = 1;
constexpr int backward = 2;

// The frames of a run of at most count frames: fewer where the play range
// ends first, E = ceil((D >> 8) / (step >> 8)), 0 when the position is
// already at or past the end in its direction. E <= count exactly when
// (D >> 8) <= count x (step >> 8), so a run that cannot reach the end needs
// no division.
struct RunLength {
    std::int32_t frames;
    bool reachesEnd;
};

RunLength runLength(std::int64_t distance, std::int64_t step, std::int32_t count)
{
    if (distance <= 0)
        return {0, true};
    std::uint64_t d = static_cast<std::uint64_t>(distance) >> 8;
    std::uint64_t s = std::max<std::uint64_t>(static_cast<std::uint64_t>(step) >> 8, 1);
    if (d > static_cast<std::uint64_t>(count) * s)
        return {count, false};
    if (d <= UINT32_MAX && s <= UINT32_MAX) { // the common short distance: a 32-bit division is quicker
        auto d32 = static_cast<std::uint32_t>(d);
        auto s32 = static_cast<std::uint32_t>(s);
        return {static_cast<std::int32_t>(d32 / s32 + (d32 % s32 != 0)), true};
    }
    return {static_cast<std::int32_t>(d / s + (d % s != 0)), true};
}

const MixStyle& style()
{
    return mixer.styles[static_cast<int>(mixer.level)];
}

// Sets up a new ramp unless the running one still heads for the voice's
// levels. The first one after a note's start is its attack.
void setUpRamp(Voice& voice)
{
    if (voice.rampFramesLeft > 0 && voice.leftVolume == voice.rampLeftGoal && voice.rightVolume == voice.rampRightGoal)
        return;
    const bool attack = voice.attack;
    voice.attack = false;
    const std::int32_t frames = attack ? style().attackFrames : style().rampFrames;
    const double scale = attack ? style().attackScale : style().rampScale;
    voice.rampLeftGoal = voice.leftVolume;
    voice.rampRightGoal = voice.rightVolume;
    std::int32_t dl = voice.leftVolume - (voice.rampLeft >> 8);
    std::int32_t dr = voice.rightVolume - (voice.rampRight >> 8);
    voice.rampLeftStep = dl == 0 ? 0.0f : static_cast<float>(dl * double{inverse255} * scale);
    voice.rampRightStep = dr == 0 ? 0.0f : static_cast<float>(dr * double{inverse255} * scale);
    voice.rampFramesLeft = dl != 0 || dr != 0 ? frames : 0;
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

// A run at constant gains of 0 (and, for an odd last frame, levels of 0)
// adds s x 0 to every value, which leaves the float area as it was to the
// bit: the area starts at +0 and no sum of ours makes -0. Only the position
// moves, and that is computed for the whole run.
bool silent(const Voice& voice, std::int32_t count)
{
    return voice.leftVolume == 0 && voice.rightVolume == 0 &&
        (count % 2 == 0 || (voice.rampLeft == 0 && voice.rampRight == 0));
}

// The interpolation reads position >> 1; it moves by step >> 1 forward and
// -((step + 1) >> 1) backward, the fraction's lowest bit being cleared
// before each step.
FrameRun runFrom(const std::int16_t* data, std::int64_t position, std::int64_t step, bool backwardRun)
{
    return {data, position >> 1, backwardRun ? -((step + 1) >> 1) : step >> 1, style().interpolation};
}

// The position after a run of count frames (at least one).
std::int64_t positionAfter(const FrameRun& run, std::int32_t count, std::int64_t step, bool backwardRun)
{
    std::int64_t lastHalf = run.half + std::int64_t{count - 1} * run.halfStep;
    return 2 * lastHalf + (backwardRun ? -step : step);
}

void storePosition(Voice& voice, std::int64_t position)
{
    voice.position = static_cast<std::uint32_t>(static_cast<std::uint64_t>(position) >> 32);
    voice.positionFraction = static_cast<std::uint32_t>(position);
}

// A voice at volume 0 with no ramp under way and none to start (its ramp
// levels 0 too) adds nothing for the whole call: only its position moves,
// run by run as in mixVoice, since each run's start clears the fraction's
// lowest bit and the run lengths decide where the loop wraps.
bool silentForCall(const Voice& voice)
{
    return voice.leftVolume == 0 && voice.rightVolume == 0 && voice.rampFramesLeft == 0 && voice.rampLeft == 0 &&
        voice.rampRight == 0;
}

void advanceSilentVoice(Voice& voice, std::int64_t& position, std::int64_t step, std::int64_t start, std::int64_t end,
                        std::int32_t frames)
{
    setUpRamp(voice); // sets the goals to 0 and starts no ramp
    while (frames > 0) {
        bool backwardRun = voice.direction == backward;
        auto [count, reachesEnd] = runLength(backwardRun ? position - start : end - position, step, frames);
        if (count > 0) {
            position = positionAfter(runFrom(nullptr, position, step, backwardRun), count, step, backwardRun);
            frames -= count;
            mixer.silentVoiceFrames += static_cast<std::uint64_t>(count);
        }
        if (reachesEnd && !passRangeEnd(voice, position))
            break;
    }
}

void mixVoice(Voice& voice, float* out, std::int32_t frames)
{
    const Sample& sample = *voice.sample;
    const std::int64_t step = std::int64_t{voice.increment} << 32 | voice.incrementFraction;
    const std::int64_t start = std::int64_t{sample.loopStart} << 32;
    const std::int64_t end = start + (std::int64_t{sample.loopLength} << 32);
    // The stored integer part is below 2^24 or a frame before 0: read it signed.
    std::int64_t position = std::int64_t{static_cast<std::int32_t>(voice.position)} << 32 | voice.positionFraction;
    if (silentForCall(voice)) {
        advanceSilentVoice(voice, position, step, start, end, frames);
        storePosition(voice, position);
        return;
    }
    // The volumes stay as they are for the whole call.
    const float gainLeft = static_cast<float>(voice.leftVolume * double{inverse255});
    const float gainRight = static_cast<float>(voice.rightVolume * double{inverse255});

    while (frames > 0) {
        bool backwardRun = voice.direction == backward;
        std::int64_t distance = backwardRun ? position - start : end - position;
        auto [count, reachesEnd] = runLength(distance, step, frames);

        setUpRamp(voice);
        bool ramping = voice.rampFramesLeft > 0;
        if (ramping && voice.rampFramesLeft < count) {
            count = voice.rampFramesLeft;
            reachesEnd = false;
        }

        float levelLeft = static_cast<float>(voice.rampLeft * double{inverse256} * double{inverse255});
        float levelRight = static_cast<float>(voice.rampRight * double{inverse256} * double{inverse255});
        FrameRun run = runFrom(sample.data, position, step, backwardRun);
        if (count > 0) {
            if (ramping) {
                mixRampFrames(out, run, count, levelLeft, levelRight, voice.rampLeftStep, voice.rampRightStep);
                mixer.audibleVoiceFrames += static_cast<std::uint64_t>(count);
            } else if (!silent(voice, count)) {
                mixConstantFrames(out, run, count, gainLeft, gainRight, levelLeft, levelRight);
                mixer.audibleVoiceFrames += static_cast<std::uint64_t>(count);
            } else {
                mixer.silentVoiceFrames += static_cast<std::uint64_t>(count);
            }
            position = positionAfter(run, count, step, backwardRun);
            out += std::ptrdiff_t{count} * 2;
            frames -= count;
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
    storePosition(voice, position);
}

} // namespace

void mixVoices(float* destination, std::int32_t frames)
{
    if (frames < 1)
        return;
    for (int i = 0; i < mixedVoiceCount; ++i)
        if (mixer.voices[i].sample)
            mixVoice(mixer.voices[i], destination, frames);
}

void convertBlock(std::int16_t* destination, const float* source, std::int32_t frames)
{
    if (frames < 1 || !destination || !source)
        return;
    std::int32_t count = frames * 2;
    std::int32_t i = 0;
#ifdef __SSE2__
    // Clamping before rounding gives the same result as after it, for every
    // float. The conversion rounds to nearest, ties to even (the default mode),
    // as the plain loop below does, which converts the rest and, off x86, all.
    const __m128 lowest = _mm_set1_ps(-32768.0f);
    const __m128 highest = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        __m128i a = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i), lowest), highest));
        __m128i b = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(source + i + 4), lowest), highest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packs_epi32(a, b));
    }
#endif
    for (; i < count; ++i)
        destination[i] = static_cast<std::int16_t>(std::nearbyint(std::clamp(source[i], -32768.0f, 32767.0f)));
}
