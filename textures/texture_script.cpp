// The texture generator's interpreter: a script of 9-byte records paints four
// 256×256 RGB Layers. The result is bit-exact: every rounding and clamp below
// is part of the output.
//
// Sections: random source; operation families (generator, filter, distortion,
// combine); the AVX2 loops; the operations; the opcode table; the interpreter;
// the scripts.
#include "textures/textures.h"

#include "platform/cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#define TEXTURE_LOOPS_X86 1
#include <immintrin.h>
#endif

namespace {

// The copy of a Layer a distortion reads from. Each row carries its first
// texel again after its last, so that a texel and its right-hand neighbour,
// wrapped, are always six bytes in a row; two bytes of slack after the last
// row let the vector resampling load eight at a time.
struct Snapshot {
    static constexpr int rowBytes = 3 * (layerSize + 1);
    std::array<std::uint8_t, layerSize * rowBytes + 2> bytes{};

    const std::uint8_t* at(int x, int y) const { return &bytes[rowBytes * y + 3 * x]; }
};

struct GeneratorState {
    std::uint32_t randomState = 1;
    // The distortions read from a copy of the Layer they rewrite. Made on
    // first use and kept for the whole run.
    std::unique_ptr<Snapshot> snapshot;
    // Whether the AVX2 loops run (by default wherever the processor has AVX2).
    bool vectorLoops = vectorTextureLoopsAvailable();
};
GeneratorState generator;

struct TextureOp {
    std::uint8_t opcode;
    std::uint8_t q[7]; // q0 … q6
    std::uint8_t seed;

    int layer() const { return q[0] >> 4; }
    int channel() const { return q[0] & 0x0F; }
    int sourceLayer() const { return q[1] >> 4; }
};

TextureOp readOp(const std::uint8_t* bytes)
{
    TextureOp op;
    op.opcode = bytes[0];
    std::copy(bytes + 1, bytes + 8, op.q);
    op.seed = bytes[8];
    return op;
}

int clampByte(int value)
{
    return std::clamp(value, 0, 255);
}

// ---- Families: each has one traversal; the operation gives the formula. ----

// Writes the low 8 bits of f(x, y) into one channel of one Layer, y outer.
template <class Formula>
void generate(const TextureOp& op, LayerSet& set, Formula f)
{
    Layer& layer = set.layers[op.layer()];
    const int channel = op.channel();
    for (int y = 0; y < layerSize; ++y)
        for (int x = 0; x < layerSize; ++x)
            layer.at(x, y)[channel] = static_cast<std::uint8_t>(f(x, y));
}

// Rewrites R, G, B of every texel from their own values.
template <class Formula>
void filter(const TextureOp& op, LayerSet& set, Formula f)
{
    Layer& layer = set.layers[op.layer()];
    for (int i = 0; i < layerBytes; i += 3)
        f(&layer.texels[i]);
}

// Rewrites R, G, B of every texel from R + G + B alone: the formula is worked
// out once per sum (0 … 765), then looked up per texel.
template <class Formula>
void filterBySum(const TextureOp& op, LayerSet& set, Formula f)
{
    std::array<std::array<std::uint8_t, 3>, 3 * 255 + 1> bySum;
    for (int s = 0; s <= 3 * 255; ++s)
        f(s, bySum[s].data());
    filter(op, set, [&](std::uint8_t* rgb) {
        const std::array<std::uint8_t, 3>& out = bySum[rgb[0] + rgb[1] + rgb[2]];
        rgb[0] = out[0];
        rgb[1] = out[1];
        rgb[2] = out[2];
    });
}

// The distortions read from a copy of the Layer they rewrite.
const Snapshot& takeSnapshot(const Layer& layer)
{
    if (!generator.snapshot)
        generator.snapshot = std::make_unique<Snapshot>();
    Snapshot& copy = *generator.snapshot;
    for (int y = 0; y < layerSize; ++y) {
        const std::uint8_t* row = layer.at(0, y);
        std::uint8_t* out = &copy.bytes[Snapshot::rowBytes * y];
        std::copy(row, row + 3 * layerSize, out);
        std::copy(row, row + 3, out + 3 * layerSize);
    }
    return copy;
}

struct Position {
    float u;
    float v;
};

// One row of a resampling, worked out a step at a time across the whole row
// so that each step is one loop the compiler can run on vectors: the sample
// positions, the four corner weights, the corner bytes, then the sums.
struct ResampledRow {
    std::array<int, layerSize> iu;
    std::array<int, layerSize> iv;
    std::array<float, layerSize> fu;
    std::array<float, layerSize> fv;
    // Per corner (00, 10, 01, 11): its weight per texel (see FixedWeight)
    // and its bytes, one channel after the other.
    std::array<std::array<std::uint32_t, layerSize>, 4> multiplier;
    std::array<std::array<std::uint32_t, layerSize>, 4> shift;
    std::array<std::array<std::array<std::uint32_t, layerSize>, 3>, 4> corner;
    std::array<std::array<std::uint32_t, layerSize>, 3> sum;
};

// +256 keeps positions down to −256 positive, so truncation floors.
void splitPositions(const std::array<Position, layerSize>& positions, ResampledRow& row)
{
    for (int x = 0; x < layerSize; ++x) {
        const float us = positions[x].u + 256.0f;
        const float vs = positions[x].v + 256.0f;
        row.iu[x] = static_cast<int>(us);
        row.iv[x] = static_cast<int>(vs);
        row.fu[x] = us - static_cast<float>(row.iu[x]);
        row.fv[x] = vs - static_cast<float>(row.iv[x]);
    }
}

// A weight w in 0 … 1 as multiplier · 2^−shift with a multiplier below 2^24,
// so that a byte's share of the sample, trunc(byte · w), is
// (byte · multiplier) >> shift, exactly and within 32 bits. Below 2^−8 every
// share is 0: multiplier 0.
struct FixedWeight {
    std::uint32_t multiplier;
    std::uint32_t shift;
};

FixedWeight fixedWeight(float weight)
{
    std::uint32_t bits;
    std::memcpy(&bits, &weight, sizeof bits);
    const std::uint32_t shift = 150 - (bits >> 23); // 127 bias + 23 mantissa bits
    if (weight == 0.0f || shift > 31)
        return {0, 0};
    return {(bits & 0x7FFFFF) | 0x800000, shift};
}

// Each weight is rounded to single precision; (1 − f) and the products are
// exact in double.
void weighCorners(ResampledRow& row)
{
    for (int x = 0; x < layerSize; ++x) {
        const double fu = row.fu[x];
        const double fv = row.fv[x];
        const float weights[4] = {static_cast<float>((1.0 - fu) * (1.0 - fv)), static_cast<float>(fu * (1.0 - fv)),
                                  static_cast<float>((1.0 - fu) * fv), static_cast<float>(fu * fv)};
        for (int k = 0; k < 4; ++k) {
            const FixedWeight fixed = fixedWeight(weights[k]);
            row.multiplier[k][x] = fixed.multiplier;
            row.shift[k][x] = fixed.shift;
        }
    }
}

void gatherCorners(const Snapshot& old, ResampledRow& row)
{
    constexpr int mask = layerSize - 1;
    for (int x = 0; x < layerSize; ++x) {
        const int u0 = row.iu[x] & mask, u1 = (row.iu[x] + 1) & mask;
        const int v0 = row.iv[x] & mask, v1 = (row.iv[x] + 1) & mask;
        const std::uint8_t* corners[4] = {old.at(u0, v0), old.at(u1, v0), old.at(u0, v1), old.at(u1, v1)};
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                row.corner[k][c][x] = corners[k][c];
    }
}

void sumCorners(ResampledRow& row, std::uint8_t* out)
{
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < layerSize; ++x) {
            std::uint32_t sum = 0;
            for (int k = 0; k < 4; ++k)
                sum = std::min(sum + ((row.corner[k][c][x] * row.multiplier[k][x]) >> row.shift[k][x]), 255u);
            row.sum[c][x] = sum;
        }
    }
    for (int x = 0; x < layerSize; ++x)
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = static_cast<std::uint8_t>(row.sum[c][x]);
}

void resampleRow(const Snapshot& old, const std::array<Position, layerSize>& positions, ResampledRow& row,
                 std::uint8_t* out)
{
    splitPositions(positions, row);
    weighCorners(row);
    gatherCorners(old, row);
    sumCorners(row, out);
}

// Resamples the Layer at the positions (u, v) that `rowPositions` gives for
// each row, from a snapshot of it, with truncating bilinear weights; the
// picture tiles.
template <class RowPositions>
void distort(const TextureOp& op, LayerSet& set, RowPositions rowPositions)
{
    Layer& layer = set.layers[op.layer()];
    const Snapshot& old = takeSnapshot(layer);
    std::array<Position, layerSize> positions;
    ResampledRow row;
    for (int y = 0; y < layerSize; ++y) {
        rowPositions(y, positions);
        resampleRow(old, positions, row, layer.at(0, y));
    }
}

// d = f(d, s) for every byte of the destination and source Layers.
template <class Formula>
void combine(const TextureOp& op, LayerSet& set, Formula f)
{
    Layer& destination = set.layers[op.layer()];
    const Layer& source = set.layers[op.sourceLayer()];
    for (int i = 0; i < layerBytes; ++i)
        destination.texels[i] = static_cast<std::uint8_t>(f(destination.texels[i], source.texels[i]));
}

// ---- The AVX2 loops ----------------------------------------------------------
//
// Wider forms of the resampling and of the radial fill, compiled for AVX2 only
// here and run only where the processor reports it (or not at all, see
// useVectorTextureLoops). Each gives the plain code's bytes: where it takes
// another road to a value, its comment says why the value is the same.

#ifdef TEXTURE_LOOPS_X86

#define AVX2 __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The eight bytes at a and at b, a's first. Plain loads: a gather of four
// is slower than these on some processors.
AVX2_INLINE __m128i loadTwo(const std::uint8_t* a, const std::uint8_t* b)
{
    const __m128d first = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    return _mm_castpd_si128(_mm_loadh_pd(first, reinterpret_cast<const double*>(b)));
}

// The three channels' sums, one byte each, in each 32-bit lane.
AVX2_INLINE __m256i packChannels(const __m256i* sum)
{
    return _mm256_or_si256(sum[0], _mm256_or_si256(_mm256_slli_epi32(sum[1], 8), _mm256_slli_epi32(sum[2], 16)));
}

// Eight texels of a waveLayer row at a time, every step in registers: the
// plain steps (splitPositions, weighCorners, gatherCorners, sumCorners) fused.
// Some steps take other roads to the same values:
// - A weight is one single-precision product: 1 − f is exact in single
//   precision (f is a multiple of 2^−23 below 1) and the double product of two
//   floats is exact, so both round that product once.
// - A shift of 32 or more gives 0, as fixedWeight's multiplier 0 does.
// - One eight-byte load fetches a texel and its right-hand neighbour (see
//   Snapshot), and each corner's share sits beside its neighbour's in a pair
//   of lanes until the pairs are added.
// - The sums are not clamped: the four weights, each rounded from products
//   that sum to exactly 1, sum to below 1 + 2^−22, so the four truncated
//   shares of bytes up to 255 sum to at most 255 and every partial sum too;
//   sumCorners' clamps never take effect, and the order of the additions does
//   not matter.
AVX2 void waveRowsAvx2(const Snapshot& old, const double* rowOffset, const double* columnOffset, Layer& layer)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 bias = _mm256_set1_ps(256.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i wrap = _mm256_set1_epi32(layerSize - 1);
    const __m256i mantissa = _mm256_set1_epi32(0x7FFFFF);
    const __m256i hiddenBit = _mm256_set1_epi32(0x800000);
    const __m256i shiftBase = _mm256_set1_epi32(150); // 127 bias + 23 mantissa bits
    // Per channel: from each eight-byte load (a texel, then its neighbour),
    // the channel's byte of the texel and of the neighbour, each to a 32-bit lane.
    const __m256i channelBytes[3] = {
        _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, //
                         0, -1, -1, -1, 3, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1),
        _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, //
                         1, -1, -1, -1, 4, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1),
        _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1, //
                         2, -1, -1, -1, 5, -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1),
    };
    // Bytes 0, 1, 2 of each 32-bit lane to the first 12 bytes of its half.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const std::uint8_t* bytes = old.bytes.data();
    for (int y = 0; y < layerSize; ++y) {
        const __m256d across = _mm256_set1_pd(rowOffset[y]);
        const __m256d down = _mm256_set1_pd(y);
        std::uint8_t* out = layer.at(0, y);
        for (int x = 0; x < layerSize; x += 8, out += 24) {
            const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
            const __m256d xLow = _mm256_cvtepi32_pd(_mm256_castsi256_si128(xs));
            const __m256d xHigh = _mm256_cvtepi32_pd(_mm256_extracti128_si256(xs, 1));
            const __m256 u = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(xHigh, across)),
                                             _mm256_cvtpd_ps(_mm256_add_pd(xLow, across)));
            const __m256 v =
                _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(down, _mm256_loadu_pd(columnOffset + x + 4))),
                                _mm256_cvtpd_ps(_mm256_add_pd(down, _mm256_loadu_pd(columnOffset + x))));
            const __m256 us = _mm256_add_ps(u, bias);
            const __m256 vs = _mm256_add_ps(v, bias);
            const __m256i iu = _mm256_cvttps_epi32(us);
            const __m256i iv = _mm256_cvttps_epi32(vs);
            const __m256 fu = _mm256_sub_ps(us, _mm256_cvtepi32_ps(iu));
            const __m256 fv = _mm256_sub_ps(vs, _mm256_cvtepi32_ps(iv));
            const __m256 gu = _mm256_sub_ps(one, fu);
            const __m256 gv = _mm256_sub_ps(one, fv);
            // Corners 00 and 10 of the upper row, 01 and 11 of the lower one, paired.
            const __m256 upperRight = _mm256_mul_ps(fu, gv);
            const __m256 upperLeft = _mm256_mul_ps(gu, gv);
            const __m256 lowerLeft = _mm256_mul_ps(gu, fv);
            const __m256 lowerRight = _mm256_mul_ps(fu, fv);
            const __m256i weights[4] = {
                _mm256_castps_si256(_mm256_unpacklo_ps(upperLeft, upperRight)),
                _mm256_castps_si256(_mm256_unpackhi_ps(upperLeft, upperRight)),
                _mm256_castps_si256(_mm256_unpacklo_ps(lowerLeft, lowerRight)),
                _mm256_castps_si256(_mm256_unpackhi_ps(lowerLeft, lowerRight)),
            };
            const __m256i column = _mm256_and_si256(iu, wrap);
            const __m256i upper = _mm256_and_si256(iv, wrap);
            const __m256i lower = _mm256_and_si256(_mm256_add_epi32(iv, _mm256_set1_epi32(1)), wrap);
            const __m256i columnBytes = _mm256_add_epi32(column, _mm256_add_epi32(column, column));
            const __m256i rowStride = _mm256_set1_epi32(Snapshot::rowBytes);
            alignas(32) std::int32_t offsets[2][8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(offsets[0]),
                               _mm256_add_epi32(_mm256_mullo_epi32(upper, rowStride), columnBytes));
            _mm256_store_si256(reinterpret_cast<__m256i*>(offsets[1]),
                               _mm256_add_epi32(_mm256_mullo_epi32(lower, rowStride), columnBytes));
            // Per channel, pairs of shares for texels 0, 1, 4, 5 and 2, 3, 6, 7.
            __m256i sums[2][3] = {};
            for (int g = 0; g < 4; ++g) {
                const __m256i multiplier = _mm256_or_si256(_mm256_and_si256(weights[g], mantissa), hiddenBit);
                const __m256i shift = _mm256_sub_epi32(shiftBase, _mm256_srli_epi32(weights[g], 23));
                const std::int32_t* at = offsets[g >> 1] + 2 * (g & 1);
                const __m256i pairs =
                    _mm256_set_m128i(loadTwo(bytes + at[4], bytes + at[5]), loadTwo(bytes + at[0], bytes + at[1]));
                for (int c = 0; c < 3; ++c) {
                    const __m256i channel = _mm256_shuffle_epi8(pairs, channelBytes[c]);
                    const __m256i share = _mm256_srlv_epi32(_mm256_mullo_epi32(channel, multiplier), shift);
                    sums[g & 1][c] = _mm256_add_epi32(sums[g & 1][c], share);
                }
            }
            // No byte of the pairs' sums carries into the next (see above).
            const __m256i packed =
                _mm256_shuffle_epi8(_mm256_hadd_epi32(packChannels(sums[0]), packChannels(sums[1])), pack);
            // Twelve bytes per half, none past them: the last texel of the
            // Layer is followed by the next Layer.
            const __m128i first = _mm256_castsi256_si128(packed);
            const __m128i second = _mm256_extracti128_si256(packed, 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), first);
            const std::int32_t firstTail = _mm_extract_epi32(first, 2);
            std::memcpy(out + 8, &firstTail, 4);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), second);
            const std::int32_t secondTail = _mm_extract_epi32(second, 2);
            std::memcpy(out + 20, &secondTail, 4);
        }
    }
}

// Which of 16 values goes to each byte of 48 bytes of texels (16 texels), to
// write one channel: per channel and 16-byte third, the value's index where
// the byte is that channel's (else none, −128), and an all-ones mask there.
struct ChannelSpread {
    std::int8_t index[3][3][16];
    std::int8_t select[3][3][16];
};

constexpr ChannelSpread channelSpread = [] {
    ChannelSpread spread{};
    for (int c = 0; c < 3; ++c)
        for (int third = 0; third < 3; ++third)
            for (int b = 0; b < 16; ++b) {
                const int position = 16 * third + b;
                const bool mine = position % 3 == c;
                spread.index[c][third][b] = static_cast<std::int8_t>(mine ? position / 3 : -128);
                spread.select[c][third][b] = static_cast<std::int8_t>(mine ? -1 : 0);
            }
    return spread;
}();

// The other way: per channel and 16-byte third of 48 bytes of texels, the
// byte of the third each of the 16 texels' values is in (else none, −128).
constexpr ChannelSpread channelGather = [] {
    ChannelSpread gather{};
    for (int c = 0; c < 3; ++c)
        for (int third = 0; third < 3; ++third)
            for (int texel = 0; texel < 16; ++texel) {
                const int position = 3 * texel + c - 16 * third;
                const bool here = position >= 0 && position < 16;
                gather.index[c][third][texel] = static_cast<std::int8_t>(here ? position : -128);
            }
    return gather;
}();

AVX2_INLINE __m128i loadMask(const std::int8_t* mask)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
}

// One channel's 16 values out of 48 bytes of texels.
AVX2_INLINE __m128i channelOf(const __m128i* thirds, int c)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(thirds[0], loadMask(channelGather.index[c][0])),
                                     _mm_shuffle_epi8(thirds[1], loadMask(channelGather.index[c][1]))),
                        _mm_shuffle_epi8(thirds[2], loadMask(channelGather.index[c][2])));
}

// 16 values of 0 … 255 (16-bit lanes) as 16 bytes.
AVX2_INLINE __m128i narrow(__m256i values)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
}

// grayscale (mode −1) and sumRamp (modes 0 … 5), 16 texels at a time, with
// the sum of each texel's channels in 16-bit lanes: s / 3 as the high half of
// s · 21846 (exact up to 765), the ramps by saturating subtractions.
AVX2 void filterBySumAvx2(Layer& layer, int mode)
{
    static constexpr int rampOrder[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    const __m256i most = _mm256_set1_epi16(255);
    for (int i = 0; i < layerBytes; i += 48) {
        auto* texels = reinterpret_cast<__m128i*>(&layer.texels[i]);
        const __m128i thirds[3] = {_mm_loadu_si128(texels), _mm_loadu_si128(texels + 1), _mm_loadu_si128(texels + 2)};
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_cvtepu8_epi16(channelOf(thirds, 0)), _mm256_cvtepu8_epi16(channelOf(thirds, 1))),
            _mm256_cvtepu8_epi16(channelOf(thirds, 2)));
        __m128i out[3];
        if (mode < 0) {
            out[0] = out[1] = out[2] = narrow(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846)));
        } else {
            const __m128i ramps[3] = {
                narrow(_mm256_min_epu16(sum, most)),
                narrow(_mm256_min_epu16(_mm256_subs_epu16(sum, most), most)),
                narrow(_mm256_subs_epu16(sum, _mm256_set1_epi16(510))),
            };
            for (int c = 0; c < 3; ++c)
                out[c] = ramps[rampOrder[mode][c]];
        }
        for (int third = 0; third < 3; ++third) {
            __m128i bytes = _mm_setzero_si128();
            for (int c = 0; c < 3; ++c)
                bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(out[c], loadMask(channelSpread.index[c][third])));
            _mm_storeu_si128(texels + third, bytes);
        }
    }
}

// Writes 256 values into one channel of a row of texels, the others kept.
AVX2 void storeChannelRow(std::uint8_t* row, const std::uint8_t* values, int channel)
{
    __m128i index[3];
    __m128i select[3];
    for (int third = 0; third < 3; ++third) {
        index[third] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channelSpread.index[channel][third]));
        select[third] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(channelSpread.select[channel][third]));
    }
    for (int x = 0; x < layerSize; x += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + x));
        for (int third = 0; third < 3; ++third) {
            auto* texels = reinterpret_cast<__m128i*>(row + 3 * x + 16 * third);
            const __m128i spread = _mm_shuffle_epi8(sixteen, index[third]);
            _mm_storeu_si128(texels, _mm_blendv_epi8(_mm_loadu_si128(texels), spread, select[third]));
        }
    }
}

// fillNoise eight draws at a time: the eight states side by side, each
// value's remainder by 255 as x − 255·floor(x·32897 / 2^23), exact for x
// below 2^16; each row's 256 values then go into their channel at once.
AVX2 void fillNoiseAvx2(const std::uint32_t* firstStates, std::uint32_t multiplier, std::uint32_t increment,
                        Layer& layer, int channel)
{
    __m256i states = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(firstStates));
    const __m256i jumpMultiplier = _mm256_set1_epi32(static_cast<int>(multiplier));
    const __m256i jumpIncrement = _mm256_set1_epi32(static_cast<int>(increment));
    const __m256i low15 = _mm256_set1_epi32(0x7FFF);
    const __m256i reciprocal = _mm256_set1_epi32(32897);
    const __m256i divisor = _mm256_set1_epi32(255);
    const __m256i bytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, //
                                           0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    alignas(16) std::uint8_t values[layerSize];
    __m256i last = states;
    for (int y = 0; y < layerSize; ++y) {
        for (int x = 0; x < layerSize; x += 8) {
            const __m256i draw = _mm256_and_si256(_mm256_srli_epi32(states, 16), low15);
            const __m256i quotient = _mm256_srli_epi32(_mm256_mullo_epi32(draw, reciprocal), 23);
            const __m256i value = _mm256_sub_epi32(draw, _mm256_mullo_epi32(quotient, divisor));
            const __m256i packed = _mm256_shuffle_epi8(value, bytes);
            const std::int32_t first = _mm256_cvtsi256_si32(packed);
            const std::int32_t second = _mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1));
            std::memcpy(values + x, &first, 4);
            std::memcpy(values + x + 4, &second, 4);
            last = states;
            states = _mm256_add_epi32(_mm256_mullo_epi32(states, jumpMultiplier), jumpIncrement);
        }
        storeChannelRow(layer.at(0, y), values, channel);
    }
    generator.randomState = static_cast<std::uint32_t>(_mm256_extract_epi32(last, 7));
}

// fillRadial's cone, four offsets at a time (square roots are correctly
// rounded in every lane), then each row laid out whole: offsets 128 … 1, then
// 0 … 127. A row of the cone has room for the three lanes past its diagonal;
// the mirroring overwrites them.
AVX2 void fillRadialAvx2(double slope, Layer& layer, int channel)
{
    constexpr int offsets = layerSize / 2 + 1;
    alignas(16) std::uint8_t cone[offsets][offsets + 3];
    const __m256d slopes = _mm256_set1_pd(slope);
    const __m128i full = _mm_set1_epi32(255);
    const __m128i lowBytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int dy = 0; dy < offsets; ++dy) {
        const __m128i dySquared = _mm_set1_epi32(dy * dy);
        for (int dx = 0; dx <= dy; dx += 4) {
            const __m128i dxs = _mm_add_epi32(_mm_set1_epi32(dx), _mm_setr_epi32(0, 1, 2, 3));
            const __m256d d = _mm256_sqrt_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_mullo_epi32(dxs, dxs), dySquared)));
            const __m128i fall = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(d, d), slopes));
            const __m128i value = _mm_max_epi32(_mm_sub_epi32(full, fall), _mm_setzero_si128());
            const std::int32_t four = _mm_cvtsi128_si32(_mm_shuffle_epi8(value, lowBytes));
            std::memcpy(&cone[dy][dx], &four, 4);
        }
        for (int dx = 0; dx < dy; ++dx)
            cone[dx][dy] = cone[dy][dx];
    }
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    alignas(16) std::uint8_t values[layerSize];
    for (int y = 0; y < layerSize; ++y) {
        const std::uint8_t* coneRow = cone[std::abs(y - 128)];
        for (int x = 0; x < layerSize / 2; x += 16) {
            const __m128i backward = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coneRow + 113 - x));
            _mm_store_si128(reinterpret_cast<__m128i*>(values + x), _mm_shuffle_epi8(backward, reverse));
            _mm_store_si128(reinterpret_cast<__m128i*>(values + 128 + x),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(coneRow + x)));
        }
        storeChannelRow(layer.at(0, y), values, channel);
    }
}

#endif // TEXTURE_LOOPS_X86

// ---- The operations --------------------------------------------------------

void fillConstant(const TextureOp& op, LayerSet& set)
{
    generate(op, set, [&](int, int) { return op.q[1]; });
}

// The random source's step taken n times at once: s -> multiplier·s + increment.
struct RandomJump {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
};

constexpr RandomJump randomJump(int draws)
{
    RandomJump jump;
    for (int i = 0; i < draws; ++i)
        jump = {jump.multiplier * 214013u, jump.increment * 214013u + 2531011u};
    return jump;
}

// One draw per texel, y outer, from the random source as it stands. Eight
// states, each the next draw's, move eight draws at a time, so the draws do
// not wait for one another; the source ends as after the 65,536th draw.
void fillNoise(const TextureOp& op, LayerSet& set)
{
    constexpr int lanes = 8;
    constexpr RandomJump ahead = randomJump(lanes);
    std::uint32_t states[lanes];
    for (std::uint32_t& state : states) {
        nextScriptRandom();
        state = generator.randomState;
    }
#ifdef TEXTURE_LOOPS_X86
    if (generator.vectorLoops) {
        fillNoiseAvx2(states, ahead.multiplier, ahead.increment, set.layers[op.layer()], op.channel());
        return;
    }
#endif
    std::uint8_t* out = set.layers[op.layer()].texels.data() + op.channel();
    for (int texel = 0; texel < layerSize * layerSize; texel += lanes) {
        for (int j = 0; j < lanes; ++j)
            out[3 * (texel + j)] = static_cast<std::uint8_t>(((states[j] >> 16) & 0x7FFF) % 255);
        generator.randomState = states[lanes - 1];
        for (std::uint32_t& state : states)
            state = state * ahead.multiplier + ahead.increment;
    }
}

// 255 at the centre texel (128, 128), falling by 2·slope/255 per texel of
// distance. The value depends on |x − 128| and |y − 128| only, so it is worked
// out once per quadrant offset (0 … 128 each way).
void fillRadial(const TextureOp& op, LayerSet& set)
{
    constexpr double inverse255 = 1.0f / 255.0f; // at single precision
    constexpr int offsets = layerSize / 2 + 1;
    const double slope = op.q[1] * inverse255;
#ifdef TEXTURE_LOOPS_X86
    if (generator.vectorLoops) {
        fillRadialAvx2(slope, set.layers[op.layer()], op.channel());
        return;
    }
#endif
    std::array<std::array<std::uint8_t, offsets>, offsets> cone;
    for (int dy = 0; dy < offsets; ++dy) {
        for (int dx = 0; dx <= dy; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            cone[dy][dx] = static_cast<std::uint8_t>(std::max(255 - static_cast<int>(2.0 * d * slope), 0));
        }
        for (int dx = 0; dx < dy; ++dx)
            cone[dx][dy] = cone[dy][dx];
    }
    Layer& layer = set.layers[op.layer()];
    const int channel = op.channel();
    for (int y = 0; y < layerSize; ++y) {
        const std::uint8_t* coneRow = cone[std::abs(y - 128)].data();
        std::uint8_t* out = layer.at(0, y) + channel;
        for (int x = 0; x < layerSize; ++x)
            out[3 * x] = coneRow[std::abs(x - 128)];
    }
}

// 2·q1 − 255 on every channel: 127 darkens by 1, 128 brightens by 1.
void shiftBrightness(const TextureOp& op, LayerSet& set)
{
    const int delta = 2 * op.q[1] - 255;
    filter(op, set, [&](std::uint8_t* rgb) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>(clampByte(rgb[c] + delta));
    });
}

// Spreads R + G + B over three ramps and deals them out by the mode.
void sumRamp(const TextureOp& op, LayerSet& set)
{
    // For each mode, which ramp (0 c1, 1 c2, 2 c3) goes to R, G and B.
    static constexpr int rampOrder[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    const int mode = op.q[1];
    if (mode > 5)
        return;
#ifdef TEXTURE_LOOPS_X86
    if (generator.vectorLoops) {
        filterBySumAvx2(set.layers[op.layer()], mode);
        return;
    }
#endif
    filterBySum(op, set, [&](int s, std::uint8_t* rgb) {
        const int ramps[3] = {std::min(s, 255), clampByte(s - 255), clampByte(s - 510)};
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>(ramps[rampOrder[mode][c]]);
    });
}

void grayscale(const TextureOp& op, LayerSet& set)
{
#ifdef TEXTURE_LOOPS_X86
    if (generator.vectorLoops) {
        filterBySumAvx2(set.layers[op.layer()], -1);
        return;
    }
#endif
    filterBySum(op, set, [](int s, std::uint8_t* rgb) { rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(s / 3); });
}

// Whole-texel offsets: weights 1, 0, 0, 0, so each texel is the old one at
// ((x + dx) mod 256, (y + dy) mod 256) exactly; a row is two copies.
void shiftLayer(const TextureOp& op, LayerSet& set)
{
    const int dx = op.q[1];
    const int dy = op.q[2];
    Layer& layer = set.layers[op.layer()];
    const Snapshot& old = takeSnapshot(layer);
    for (int y = 0; y < layerSize; ++y) {
        const std::uint8_t* source = old.at(0, (y + dy) % layerSize);
        std::uint8_t* out = layer.at(0, y);
        std::copy(source + 3 * dx, source + 3 * layerSize, out);
        std::copy(source, source + 3 * dx, out + 3 * (layerSize - dx));
    }
}

// u = x + q3·sin(q1·y·k + q5), v = y + q4·sin(q2·x·k + q6). The horizontal
// offset depends on the row only and the vertical one on the column only, so
// each is worked out once per row or column, in the same double arithmetic.
void waveLayer(const TextureOp& op, LayerSet& set)
{
    constexpr double k = 0.024639944523946467; // single π times single 2/255
    double rowOffset[layerSize];
    double columnOffset[layerSize];
    for (int i = 0; i < layerSize; ++i) {
        rowOffset[i] = op.q[3] * std::sin(op.q[1] * i * k + op.q[5]);
        columnOffset[i] = op.q[4] * std::sin(op.q[2] * i * k + op.q[6]);
    }
#ifdef TEXTURE_LOOPS_X86
    if (generator.vectorLoops) {
        Layer& layer = set.layers[op.layer()];
        waveRowsAvx2(takeSnapshot(layer), rowOffset, columnOffset, layer);
        return;
    }
#endif
    distort(op, set, [&](int y, std::array<Position, layerSize>& positions) {
        for (int x = 0; x < layerSize; ++x)
            positions[x] = {static_cast<float>(x + rowOffset[y]), static_cast<float>(y + columnOffset[x])};
    });
}

void addLayer(const TextureOp& op, LayerSet& set)
{
    combine(op, set, [](int d, int s) { return std::min(d + s, 255); });
}

void subtractLayer(const TextureOp& op, LayerSet& set)
{
    combine(op, set, [](int d, int s) { return std::max(d - s, 0); });
}

void multiplyLayer(const TextureOp& op, LayerSet& set)
{
    combine(op, set, [](int d, int s) { return d * s / 255; });
}

void minLayer(const TextureOp& op, LayerSet& set)
{
    combine(op, set, [](int d, int s) { return std::min(d, s); });
}

void maxLayer(const TextureOp& op, LayerSet& set)
{
    combine(op, set, [](int d, int s) { return std::max(d, s); });
}

void copyLayer(const TextureOp& op, LayerSet& set)
{
    combine(op, set, [](int, int s) { return s; });
}

// ---- The opcode table ------------------------------------------------------

// What a record's selectors must name, by family.
enum class Family { none, generator, filter, distortion, combine };

struct OpEntry {
    void (*run)(const TextureOp&, LayerSet&) = nullptr;
    Family family = Family::none;
};

// Indexed by opcode; an empty entry does nothing.
constexpr std::array<OpEntry, 256> opTable = [] {
    std::array<OpEntry, 256> table{};
    table[0x01] = {fillConstant, Family::generator};
    table[0x02] = {fillNoise, Family::generator};
    table[0x03] = {fillRadial, Family::generator};
    table[0x11] = {shiftBrightness, Family::filter};
    table[0x12] = {sumRamp, Family::filter};
    table[0x13] = {grayscale, Family::filter};
    table[0x21] = {shiftLayer, Family::distortion};
    table[0x22] = {waveLayer, Family::distortion};
    table[0x31] = {addLayer, Family::combine};
    table[0x32] = {subtractLayer, Family::combine};
    table[0x33] = {multiplyLayer, Family::combine};
    table[0x34] = {minLayer, Family::combine};
    table[0x35] = {maxLayer, Family::combine};
    table[0x36] = {copyLayer, Family::combine};
    return table;
}();

ScriptError checkOp(const TextureOp& op)
{
    const Family family = opTable[op.opcode].family;
    if (family == Family::none)
        return ScriptError::none;
    if (op.layer() >= layerCount || (family == Family::combine && op.sourceLayer() >= layerCount))
        return ScriptError::badLayer;
    if (family == Family::generator && op.channel() > 2)
        return ScriptError::badChannel;
    return ScriptError::none;
}

ScriptError checkScript(std::span<const std::uint8_t> script)
{
    if (script.empty())
        return ScriptError::empty;
    const std::size_t count = script[0];
    if (script.size() < 1 + count * textureOpBytes)
        return ScriptError::truncated;
    for (std::size_t i = 0; i < count; ++i) {
        const ScriptError error = checkOp(readOp(&script[1 + i * textureOpBytes]));
        if (error != ScriptError::none)
            return error;
    }
    return ScriptError::none;
}

} // namespace

// ---- The interpreter -------------------------------------------------------

void seedScriptRandom(std::uint32_t seed)
{
    generator.randomState = seed;
}

int nextScriptRandom()
{
    generator.randomState = generator.randomState * 214013u + 2531011u;
    return static_cast<int>((generator.randomState >> 16) & 0x7FFF);
}

bool vectorTextureLoopsAvailable()
{
#ifdef TEXTURE_LOOPS_X86
    return processorHasAvx2();
#else
    return false;
#endif
}

void useVectorTextureLoops(bool use)
{
    generator.vectorLoops = use && vectorTextureLoopsAvailable();
}

ScriptError runTextureScript(std::span<const std::uint8_t> script, LayerSet& set)
{
    const ScriptError error = checkScript(script);
    if (error != ScriptError::none)
        return error;
    for (Layer& layer : set.layers)
        layer.texels.fill(0);
    for (int i = 0; i < script[0]; ++i) {
        const TextureOp op = readOp(&script[1 + i * textureOpBytes]);
        // Every record reseeds, whatever its opcode.
        seedScriptRandom(op.seed);
        if (opTable[op.opcode].run)
            opTable[op.opcode].run(op, set);
    }
    return ScriptError::none;
}

// ---- The scripts -----------------------------------------------------------

// A yellow-white cone and a blue one, each shifted off the centre.
const std::array<std::uint8_t, 1 + 5 * textureOpBytes> environmentScript = {
    5,    0x03, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // fillRadial blue, slope 255
    0x21, 0x00, 0x30, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,       // shiftLayer by (48, 16)
    0x03, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // fillRadial green, slope 255
    0x03, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51,       // fillRadial red, slope 255
    0x21, 0x00, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,       // shiftLayer by (64, 32)
};

// Dark green with a noisy teal glow toward the centre.
const std::array<std::uint8_t, 1 + 5 * textureOpBytes> ballScript = {
    5,    0x03, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // fillRadial red, slope 255
    0x02, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // fillNoise green, seed 0
    0x01, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // fillConstant blue 255
    0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // sumRamp mode 3
    0x11, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // shiftBrightness −191
};

// Three cones, distorted again and again, then grey: the marble of the cube.
const std::array<std::uint8_t, 1 + 9 * textureOpBytes> cubeScript = {
    9,    0x03, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // fillRadial blue, slope 255
    0x21, 0x00, 0x30, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,       // shiftLayer by (48, 16)
    0x22, 0x00, 0x02, 0x02, 0x20, 0x10, 0x70, 0x90, 0x00,       // waveLayer 2, 2; 32, 16; 112, 144
    0x03, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // fillRadial green, slope 255
    0x21, 0x00, 0x30, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,       // shiftLayer by (48, 32)
    0x22, 0x00, 0x02, 0x03, 0x20, 0x10, 0x70, 0x90, 0x00,       // waveLayer 2, 3; 32, 16; 112, 144
    0x03, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51,       // fillRadial red, slope 255
    0x22, 0x00, 0x05, 0x03, 0x30, 0x20, 0x20, 0x40, 0x00,       // waveLayer 5, 3; 48, 32; 32, 64
    0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // grayscale
};
