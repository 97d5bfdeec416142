// The frame loops: plain versions, four-frame AVX2 versions, and the choice
// between them, for each interpolation. The AVX2 code is compiled for that
// target only here and runs only where the processor reports it.
#include "music/frame_loops.h"

#include "platform/cpu.h"

#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#define FRAME_LOOPS_X86 1
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------- plain

inline double sampleAt(const std::int16_t* data, std::int64_t half)
{
    std::int64_t frame = half >> 31;
    double t = static_cast<double>(static_cast<std::uint32_t>(half & 0x7fffffff)) * 0x1p-31;
    double s0 = data[frame];
    double s1 = data[frame + 1];
    return s0 + t * (s1 - s0);
}

// The cubic in single precision, as the full level mixes it: the
// coefficients are exact, every product and sum is rounded on its own.
inline float cubicAt(const std::int16_t* data, std::int64_t half)
{
    std::int64_t frame = half >> 31;
    float t = static_cast<float>(static_cast<std::int32_t>(half & 0x7fffffff)) * 0x1p-31f;
    std::int32_t before = data[frame - 1];
    std::int32_t s0 = data[frame];
    std::int32_t s1 = data[frame + 1];
    std::int32_t after = data[frame + 2];
    auto a = static_cast<float>(s1 - before);
    auto b = static_cast<float>(2 * before - 5 * s0 + 4 * s1 - after);
    auto c = static_cast<float>(3 * (s0 - s1) + after - before);
    return static_cast<float>(s0) + t * 0.5f * (a + t * (b + t * c));
}

// The linear reads mix in double (sampleAt, Value double), the cubics in
// float (cubicAt): each sum is rounded to the area's float once.
template <typename Value>
inline void addFrame(float* out, Value s, Value left, Value right)
{
    out[0] = static_cast<float>(out[0] + s * left);
    out[1] = static_cast<float>(out[1] + s * right);
}

// Two frames per pass at constant gains.
template <typename Value, Value (*valueAt)(const std::int16_t*, std::int64_t)>
void constantPlain(float* out, const FrameRun& run, std::int32_t frames, Value gainLeft, Value gainRight,
                   Value levelLeft, Value levelRight)
{
    std::int64_t half = run.half;
    for (std::int32_t k = 0; k < frames / 2; ++k) {
        addFrame(out, valueAt(run.data, half), gainLeft, gainRight);
        addFrame(out + 2, valueAt(run.data, half + run.halfStep), gainLeft, gainRight);
        out += 4;
        half += 2 * run.halfStep;
    }
    if (frames & 1)
        addFrame(out, valueAt(run.data, half), levelLeft, levelRight);
}

template <typename Value, Value (*valueAt)(const std::int16_t*, std::int64_t)>
void rampPlain(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
               float stepLeft, float stepRight)
{
    std::int64_t half = run.half;
    float cl = levelLeft;
    float cr = levelRight;
    for (std::int32_t k = 0; k < frames; ++k) {
        addFrame<Value>(out, valueAt(run.data, half), cl, cr);
        cl += stepLeft;
        cr += stepRight;
        out += 2;
        half += run.halfStep;
    }
    levelLeft = cl;
    levelRight = cr;
}

// ---------------------------------------------------------------- AVX2

#ifdef FRAME_LOOPS_X86

#define AVX2 __attribute__((target("avx2,fma")))
#define AVX2_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

// Four consecutive frames of a run: their frame indices (a frame may be -1)
// and 31-bit fractions, in 32-bit lanes, in the order 0, 2, 1, 3. Widened to
// double, frames 0 and 1 are then the first elements of the two 128-bit
// halves, frames 2 and 3 the second ones, so that one unpack pairs a frame's
// left and right values. Moving on by four frames adds the whole and
// fraction parts of four half-steps and carries.
struct FourFrames {
    __m128i frame;
    __m128i fraction;
};

struct FourSteps {
    __m128i frame;
    __m128i fraction;
};

AVX2_INLINE FourFrames firstFour(const FrameRun& run, std::int64_t half)
{
    std::int32_t frame[4];
    std::int32_t fraction[4];
    constexpr int lane[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k) {
        std::int64_t h = half + k * run.halfStep;
        frame[lane[k]] = static_cast<std::int32_t>(h >> 31);
        fraction[lane[k]] = static_cast<std::int32_t>(h & 0x7fffffff);
    }
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(frame)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(fraction))};
}

// The whole and fraction parts of `frames` half-steps (floor division: the
// fraction part is never negative).
AVX2_INLINE FourSteps stepsOf(const FrameRun& run, int frames)
{
    std::int64_t steps = frames * run.halfStep;
    return {_mm_set1_epi32(static_cast<std::int32_t>(steps >> 31)),
            _mm_set1_epi32(static_cast<std::int32_t>(steps & 0x7fffffff))};
}

AVX2_INLINE FourFrames nextFour(FourFrames f, FourSteps step)
{
    __m128i fraction = _mm_add_epi32(f.fraction, step.fraction);
    __m128i frame = _mm_add_epi32(_mm_add_epi32(f.frame, step.frame), _mm_srli_epi32(fraction, 31));
    return {frame, _mm_and_si128(fraction, _mm_set1_epi32(0x7fffffff))};
}

// How a loop fetches each frame's value and the next one's. A step below two
// frames keeps four frames and their successors within eight values from the
// lowest frame (the first forward, the last backward), so one 16-byte load
// and a byte shuffle fetch all eight; a longer step gathers them, one 32-bit
// load per frame.
enum class Fetch { forwardWindow, backwardWindow, gather };

// Per lane, data[frame] in the low half and data[frame + 1] in the high half.
template <Fetch fetch>
AVX2_INLINE __m128i framePairs(const std::int16_t* data, FourFrames f)
{
    if constexpr (fetch == Fetch::gather) {
        return _mm_i32gather_epi32(reinterpret_cast<const int*>(data), f.frame, 2);
    } else {
        __m128i lowest = _mm_shuffle_epi32(f.frame, fetch == Fetch::backwardWindow ? 0xff : 0x00);
        __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + _mm_cvtsi128_si32(lowest)));
        // Lane k takes bytes 2r .. 2r + 3 of the window, r its frame's offset.
        __m128i offsetBytes = _mm_slli_epi32(_mm_sub_epi32(f.frame, lowest), 1);
        __m128i control = _mm_add_epi32(
            _mm_shuffle_epi8(offsetBytes, _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)),
            _mm_set1_epi32(0x03020100));
        return _mm_shuffle_epi8(window, control);
    }
}

// The interpolated values of four frames.
template <Fetch fetch>
AVX2_INLINE __m256d fourSamples(const std::int16_t* data, FourFrames f)
{
    __m128i pair = framePairs<fetch>(data, f);
    // s0 and s1 - s0 by multiply-adds of the 16-bit pair: exact in 32 bits,
    // as the difference of the two converted values is in double.
    __m256d s0 = _mm256_cvtepi32_pd(_mm_madd_epi16(pair, _mm_set1_epi32(0x00000001)));
    __m256d difference = _mm256_cvtepi32_pd(_mm_madd_epi16(pair, _mm_set1_epi32(0x0001ffff)));
    // t x difference has at most 48 significant bits: exact, so one fused
    // multiply-add rounds as the multiply and add did.
    __m256d t = _mm256_mul_pd(_mm256_cvtepi32_pd(f.fraction), _mm256_set1_pd(0x1p-31));
    return _mm256_fmadd_pd(t, difference, s0);
}

// Per 32-bit lane, the weights of a 16-bit pair's low and high value for _mm_madd_epi16.
constexpr int pairWeights(int low, int high)
{
    return static_cast<int>(static_cast<unsigned>(high) << 16 | (static_cast<unsigned>(low) & 0xffff));
}

// w01 x (s-1, s0) + w23 x (s1, s2) per lane, exact in 32 bits, as floats.
AVX2_INLINE __m128 weighFour(__m128i before, __m128i after, int w01, int w23)
{
    return _mm_cvtepi32_ps(
        _mm_add_epi32(_mm_madd_epi16(before, _mm_set1_epi32(w01)), _mm_madd_epi16(after, _mm_set1_epi32(w23))));
}

// The cubics of four frames, in the lanes' order 0, 2, 1, 3: the pairs
// (s-1, s0) and (s1, s2) are the same fetch one value to either side.
template <Fetch fetch>
AVX2_INLINE __m128 fourCubics(const std::int16_t* data, FourFrames f)
{
    __m128i before = framePairs<fetch>(data - 1, f);
    __m128i after = framePairs<fetch>(data + 1, f);
    __m128 s0 = _mm_cvtepi32_ps(_mm_srai_epi32(before, 16));
    __m128 a = weighFour(before, after, pairWeights(-1, 0), pairWeights(1, 0));
    __m128 b = weighFour(before, after, pairWeights(2, -5), pairWeights(4, -1));
    __m128 c = weighFour(before, after, pairWeights(-1, 3), pairWeights(-3, 1));
    __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(f.fraction), _mm_set1_ps(0x1p-31f));
    __m128 inner = _mm_add_ps(b, _mm_mul_ps(t, c));
    __m128 middle = _mm_add_ps(a, _mm_mul_ps(t, inner));
    return _mm_add_ps(s0, _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(0.5f)), middle));
}

// w01 x (s-1, s0) + w23 x (s1, s2) per lane of eight, as floats.
AVX2_INLINE __m256 weighEight(__m256i before, __m256i after, int w01, int w23)
{
    return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(before, _mm256_set1_epi32(w01)),
                                               _mm256_madd_epi16(after, _mm256_set1_epi32(w23))));
}

// fourCubics of f and of g side by side, in one pass of eight lanes.
template <Fetch fetch>
AVX2_INLINE __m256 eightCubics(const std::int16_t* data, FourFrames f, FourFrames g)
{
    __m256i before = _mm256_set_m128i(framePairs<fetch>(data - 1, g), framePairs<fetch>(data - 1, f));
    __m256i after = _mm256_set_m128i(framePairs<fetch>(data + 1, g), framePairs<fetch>(data + 1, f));
    __m256 s0 = _mm256_cvtepi32_ps(_mm256_srai_epi32(before, 16));
    __m256 a = weighEight(before, after, pairWeights(-1, 0), pairWeights(1, 0));
    __m256 b = weighEight(before, after, pairWeights(2, -5), pairWeights(4, -1));
    __m256 c = weighEight(before, after, pairWeights(-1, 3), pairWeights(-3, 1));
    __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_set_m128i(g.fraction, f.fraction)), _mm256_set1_ps(0x1p-31f));
    __m256 inner = _mm256_add_ps(b, _mm256_mul_ps(t, c));
    __m256 middle = _mm256_add_ps(a, _mm256_mul_ps(t, inner));
    return _mm256_add_ps(s0, _mm256_mul_ps(_mm256_mul_ps(t, _mm256_set1_ps(0.5f)), middle));
}

// Adds eight cubics s (lanes 0, 2, 1, 3, 4, 6, 5, 7) at constant gains.
AVX2_INLINE void addEightCubics(float* out, __m256 s, __m256 gains)
{
    __m256 first = _mm256_permutevar8x32_ps(s, _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3));
    __m256 second = _mm256_permutevar8x32_ps(s, _mm256_setr_epi32(4, 4, 6, 6, 5, 5, 7, 7));
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(first, gains)));
    _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), _mm256_mul_ps(second, gains)));
}

// Adds four cubics s (lanes 0, 2, 1, 3) with gains = (left, right) of frames 0..3.
AVX2_INLINE void addFourCubics(float* out, __m128 s, __m256 gains)
{
    __m256 pairs = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(s), _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3));
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(pairs, gains)));
}

// Adds four frames s, with gains01 = (left, right) of frames 0 and 1 and gains23 of frames 2 and 3.
AVX2_INLINE void addFourFrames(float* out, __m256d s, __m256d gains01, __m256d gains23)
{
    __m256d s01 = _mm256_permute4x64_pd(s, 0xa0); // s0 s0 s1 s1
    __m256d s23 = _mm256_permute4x64_pd(s, 0xf5); // s2 s2 s3 s3
    __m256d area01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_mul_pd(s01, gains01));
    __m256d area23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)), _mm256_mul_pd(s23, gains23));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(area01));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(area23));
}

// Adds four frames s at constant gains: each frame's left and right terms
// come out of one unpack of the left and right products.
AVX2_INLINE void addFourFramesConstant(float* out, __m256d s, __m256d gainLeft, __m256d gainRight)
{
    __m256d left = _mm256_mul_pd(s, gainLeft);
    __m256d right = _mm256_mul_pd(s, gainRight);
    // Two 16-byte loads and stores: the conversions take them as they are,
    // with no extract or insert of halves.
    __m256d area01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out)), _mm256_unpacklo_pd(left, right));
    __m256d area23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + 4)), _mm256_unpackhi_pd(left, right));
    _mm_storeu_ps(out, _mm256_cvtpd_ps(area01));
    _mm_storeu_ps(out + 4, _mm256_cvtpd_ps(area23));
}

// The first 2 x frames floats (frames 1..3) of the area, the rest 0. Plain
// loads and stores of the floats in question: masked ones are slow on some
// processors.
AVX2_INLINE __m256 loadFrames(const float* out, std::int32_t frames)
{
    const __m128 first =
        frames == 1 ? _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out))) : _mm_loadu_ps(out);
    const __m128 second =
        frames == 3 ? _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(out + 4))) : _mm_setzero_ps();
    return _mm256_set_m128(second, first);
}

AVX2_INLINE void storeFrames(float* out, std::int32_t frames, __m128 first, __m128 second)
{
    if (frames == 1) {
        _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(first));
        return;
    }
    _mm_storeu_ps(out, first);
    if (frames == 3)
        _mm_store_sd(reinterpret_cast<double*>(out + 4), _mm_castps_pd(second));
}

// A ramp's (left, right) levels, stepped frame by frame in single precision
// as in the plain loop.
struct FourLevels {
    __m128 frames01; // frame 0's left and right, then frame 1's
    __m128 frames23;
};

struct RampLevels {
    __m128 level; // the next frame's left and right
    __m128 step;
};

AVX2_INLINE RampLevels rampLevels(float left, float right, float stepLeft, float stepRight)
{
    return {_mm_setr_ps(left, right, 0.0f, 0.0f), _mm_setr_ps(stepLeft, stepRight, 0.0f, 0.0f)};
}

// The levels of the next four frames.
AVX2_INLINE FourLevels nextFourLevels(RampLevels& levels)
{
    __m128 l0 = levels.level;
    __m128 l1 = _mm_add_ps(l0, levels.step);
    __m128 l2 = _mm_add_ps(l1, levels.step);
    __m128 l3 = _mm_add_ps(l2, levels.step);
    levels.level = _mm_add_ps(l3, levels.step);
    return {_mm_movelh_ps(l0, l1), _mm_movelh_ps(l2, l3)};
}

AVX2_INLINE void storeLevels(const RampLevels& levels, float& left, float& right)
{
    left = _mm_cvtss_f32(levels.level);
    right = _mm_cvtss_f32(_mm_shuffle_ps(levels.level, levels.level, 1));
}

template <Fetch fetch>
AVX2 void constantAvx2(float* out, const FrameRun& run, std::int32_t frames, double gainLeft, double gainRight,
                       double levelLeft, double levelRight)
{
    const __m256d gains = _mm256_setr_pd(gainLeft, gainRight, gainLeft, gainRight);
    const __m256d left = _mm256_set1_pd(gainLeft);
    const __m256d right = _mm256_set1_pd(gainRight);
    const FourSteps step = stepsOf(run, 4);
    const FourSteps eightSteps = stepsOf(run, 8);
    const FourSteps twelveSteps = stepsOf(run, 12);
    const std::int16_t* const data = run.data; // held in a register: the stores to out could alias run
    FourFrames f = firstFour(run, run.half);
    std::int32_t done = 0;
    // Twelve frames per pass: three independent fours keep the pipeline
    // full, and the other two and the next pass's first come from the first.
    for (; done + 12 <= frames; done += 12) {
        FourFrames g = nextFour(f, step);
        FourFrames h = nextFour(f, eightSteps);
        __m256d first = fourSamples<fetch>(data, f);
        __m256d second = fourSamples<fetch>(data, g);
        __m256d third = fourSamples<fetch>(data, h);
        addFourFramesConstant(out, first, left, right);
        addFourFramesConstant(out + 8, second, left, right);
        addFourFramesConstant(out + 16, third, left, right);
        f = nextFour(f, twelveSteps);
        out += 24;
    }
    for (; done + 4 <= frames; done += 4) {
        addFourFramesConstant(out, fourSamples<fetch>(data, f), left, right);
        f = nextFour(f, step);
        out += 8;
    }
    std::int32_t rest = frames - done;
    if (rest == 0)
        return;
    if (fetch != Fetch::forwardWindow) {
        // A backward pass past the run could reach before the data, a long
        // step past its end.
        FrameRun tail{run.data, run.half + std::int64_t{done} * run.halfStep, run.halfStep, run.interpolation};
        constantPlain<double, sampleAt>(out, tail, rest, gainLeft, gainRight, levelLeft, levelRight);
        return;
    }
    // One to three frames: a partial pass. Its lanes past the run read inside
    // the same window of the sample and are neither loaded nor stored in the area.
    const __m256d levels = _mm256_setr_pd(levelLeft, levelRight, levelLeft, levelRight);
    __m256d gains01 = rest == 1 ? levels : gains;
    __m256d gains23 = levels;
    __m256d s = fourSamples<fetch>(run.data, f);
    __m256 area = loadFrames(out, rest);
    __m256d area01 = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(area)),
                                   _mm256_mul_pd(_mm256_permute4x64_pd(s, 0xa0), gains01));
    __m256d area23 = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(area, 1)),
                                   _mm256_mul_pd(_mm256_permute4x64_pd(s, 0xf5), gains23));
    storeFrames(out, rest, _mm256_cvtpd_ps(area01), _mm256_cvtpd_ps(area23));
}

template <Fetch fetch>
AVX2 void rampAvx2(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
                   float stepLeft, float stepRight)
{
    const FourSteps step = stepsOf(run, 4);
    RampLevels levels = rampLevels(levelLeft, levelRight, stepLeft, stepRight);
    FourFrames f = firstFour(run, run.half);
    std::int32_t quads = frames / 4;
    for (std::int32_t q = 0; q < quads; ++q) {
        const FourLevels l = nextFourLevels(levels);
        addFourFrames(out, fourSamples<fetch>(run.data, f), _mm256_cvtps_pd(l.frames01), _mm256_cvtps_pd(l.frames23));
        f = nextFour(f, step);
        out += 8;
    }
    storeLevels(levels, levelLeft, levelRight);
    FrameRun rest{run.data, run.half + std::int64_t{quads} * 4 * run.halfStep, run.halfStep, run.interpolation};
    rampPlain<double, sampleAt>(out, rest, frames - quads * 4, levelLeft, levelRight, stepLeft, stepRight);
}

// Eight frames per pass; the last one to seven frames plainly.
template <Fetch fetch>
AVX2 void constantCubicAvx2(float* out, const FrameRun& run, std::int32_t frames, float gainLeft, float gainRight,
                            float levelLeft, float levelRight)
{
    const __m256 gains =
        _mm256_setr_ps(gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight, gainLeft, gainRight);
    const FourSteps step = stepsOf(run, 4);
    const FourSteps eightSteps = stepsOf(run, 8);
    const std::int16_t* const data = run.data; // held in a register: the stores to out could alias run
    FourFrames f = firstFour(run, run.half);
    std::int32_t done = 0;
    for (; done + 8 <= frames; done += 8) {
        addEightCubics(out, eightCubics<fetch>(data, f, nextFour(f, step)), gains);
        f = nextFour(f, eightSteps);
        out += 16;
    }
    FrameRun tail{run.data, run.half + std::int64_t{done} * run.halfStep, run.halfStep, run.interpolation};
    // The plain loop is SSE code: with the upper halves left dirty, each of
    // its instructions would wait on them (measured: the tails took three
    // times as long).
    _mm256_zeroupper();
    constantPlain<float, cubicAt>(out, tail, frames - done, gainLeft, gainRight, levelLeft, levelRight);
}

template <Fetch fetch>
AVX2 void rampCubicAvx2(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
                        float stepLeft, float stepRight)
{
    const FourSteps step = stepsOf(run, 4);
    RampLevels levels = rampLevels(levelLeft, levelRight, stepLeft, stepRight);
    FourFrames f = firstFour(run, run.half);
    std::int32_t quads = frames / 4;
    for (std::int32_t q = 0; q < quads; ++q) {
        const FourLevels l = nextFourLevels(levels);
        addFourCubics(out, fourCubics<fetch>(run.data, f), _mm256_set_m128(l.frames23, l.frames01));
        f = nextFour(f, step);
        out += 8;
    }
    storeLevels(levels, levelLeft, levelRight);
    FrameRun rest{run.data, run.half + std::int64_t{quads} * 4 * run.halfStep, run.halfStep, run.interpolation};
    _mm256_zeroupper(); // as before the plain cubic tail
    rampPlain<float, cubicAt>(out, rest, frames - quads * 4, levelLeft, levelRight, stepLeft, stepRight);
}

// Below two frames either way (see framePairs).
bool windowFits(const FrameRun& run)
{
    return run.halfStep > -(std::int64_t{1} << 32) && run.halfStep < (std::int64_t{1} << 32);
}

template <Fetch fetch>
using FetchTag = std::integral_constant<Fetch, fetch>;

// Calls loop with a FetchTag of the run's fetch: one place for the choice
// that every AVX2 loop makes the same way.
template <typename Loop>
void withFetch(const FrameRun& run, Loop loop)
{
    if (!windowFits(run))
        loop(FetchTag<Fetch::gather>{});
    else if (run.halfStep < 0)
        loop(FetchTag<Fetch::backwardWindow>{});
    else
        loop(FetchTag<Fetch::forwardWindow>{});
}

#endif // FRAME_LOOPS_X86

// ---------------------------------------------------------------- choice

const bool avx2Available = processorHasAvx2() && processorHasFma();
bool vectorLoops = avx2Available;

void mixConstantCubics(float* out, const FrameRun& run, std::int32_t frames, float gainLeft, float gainRight,
                       float levelLeft, float levelRight)
{
#ifdef FRAME_LOOPS_X86
    if (vectorLoops) {
        withFetch(run, [&](auto fetch) {
            constantCubicAvx2<decltype(fetch)::value>(out, run, frames, gainLeft, gainRight, levelLeft, levelRight);
        });
        return;
    }
#endif
    constantPlain<float, cubicAt>(out, run, frames, gainLeft, gainRight, levelLeft, levelRight);
}

void mixRampCubics(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
                   float stepLeft, float stepRight)
{
#ifdef FRAME_LOOPS_X86
    if (vectorLoops) {
        withFetch(run, [&](auto fetch) {
            rampCubicAvx2<decltype(fetch)::value>(out, run, frames, levelLeft, levelRight, stepLeft, stepRight);
        });
        return;
    }
#endif
    rampPlain<float, cubicAt>(out, run, frames, levelLeft, levelRight, stepLeft, stepRight);
}

} // namespace

void mixConstantFrames(float* out, const FrameRun& run, std::int32_t frames, double gainLeft, double gainRight,
                       double levelLeft, double levelRight)
{
    if (run.interpolation == Interpolation::cubic) {
        mixConstantCubics(out, run, frames, static_cast<float>(gainLeft), static_cast<float>(gainRight),
                          static_cast<float>(levelLeft), static_cast<float>(levelRight));
        return;
    }
#ifdef FRAME_LOOPS_X86
    if (vectorLoops) {
        withFetch(run, [&](auto fetch) {
            constantAvx2<decltype(fetch)::value>(out, run, frames, gainLeft, gainRight, levelLeft, levelRight);
        });
        return;
    }
#endif
    constantPlain<double, sampleAt>(out, run, frames, gainLeft, gainRight, levelLeft, levelRight);
}

void mixRampFrames(float* out, const FrameRun& run, std::int32_t frames, float& levelLeft, float& levelRight,
                   float stepLeft, float stepRight)
{
    if (run.interpolation == Interpolation::cubic) {
        mixRampCubics(out, run, frames, levelLeft, levelRight, stepLeft, stepRight);
        return;
    }
#ifdef FRAME_LOOPS_X86
    if (vectorLoops) {
        withFetch(run, [&](auto fetch) {
            rampAvx2<decltype(fetch)::value>(out, run, frames, levelLeft, levelRight, stepLeft, stepRight);
        });
        return;
    }
#endif
    rampPlain<double, sampleAt>(out, run, frames, levelLeft, levelRight, stepLeft, stepRight);
}

bool vectorFrameLoopsAvailable()
{
    return avx2Available;
}

void useVectorFrameLoops(bool use)
{
    vectorLoops = use && avx2Available;
}
