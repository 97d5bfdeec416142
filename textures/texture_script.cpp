// The texture generator's interpreter: a script of 9-byte records paints four
// 256×256 RGB Layers. The result is bit-exact: every rounding and clamp below
// is part of the output.
//
// Sections: random source; operation families (generator, filter, distortion,
// combine); the operations; the opcode table; the interpreter; the scripts.
#include "textures/textures.h"

#include "platform/cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct GeneratorState {
    std::uint32_t randomState = 1;
    // The distortions read from a copy of the Layer they rewrite. Made on
    // first use and kept for the whole run.
    std::unique_ptr<Layer> snapshot;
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

// The distortions read from a copy of the Layer they rewrite.
const Layer& takeSnapshot(const Layer& layer)
{
    if (!generator.snapshot)
        generator.snapshot = std::make_unique<Layer>();
    return *generator.snapshot = layer;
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

void gatherCorners(const Layer& old, ResampledRow& row)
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

void resampleRow(const Layer& old, const std::array<Position, layerSize>& positions, ResampledRow& row,
                 std::uint8_t* out)
{
    splitPositions(positions, row);
    weighCorners(row);
    gatherCorners(old, row);
    sumCorners(row, out);
}

// The same steps compiled for AVX2, with vectors twice as wide: the same
// operations on every value, so the same bytes (no fused multiply-adds here).
[[gnu::target("avx2"), gnu::flatten]] void resampleRowAvx2(const Layer& old,
                                                           const std::array<Position, layerSize>& positions,
                                                           ResampledRow& row, std::uint8_t* out)
{
    resampleRow(old, positions, row, out);
}

// Resamples the Layer at the positions (u, v) that `rowPositions` gives for
// each row, from a snapshot of it, with truncating bilinear weights; the
// picture tiles.
template <class RowPositions>
void distort(const TextureOp& op, LayerSet& set, RowPositions rowPositions)
{
    static const auto resample = processorHasAvx2() ? resampleRowAvx2 : resampleRow;
    Layer& layer = set.layers[op.layer()];
    const Layer& old = takeSnapshot(layer);
    std::array<Position, layerSize> positions;
    ResampledRow row;
    for (int y = 0; y < layerSize; ++y) {
        rowPositions(y, positions);
        resample(old, positions, row, layer.at(0, y));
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
    filter(op, set, [&](std::uint8_t* rgb) {
        const int s = rgb[0] + rgb[1] + rgb[2];
        const int ramps[3] = {std::min(s, 255), clampByte(s - 255), clampByte(s - 510)};
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<std::uint8_t>(ramps[rampOrder[mode][c]]);
    });
}

void grayscale(const TextureOp& op, LayerSet& set)
{
    filter(op, set, [](std::uint8_t* rgb) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
    });
}

// Whole-texel offsets: weights 1, 0, 0, 0, so each texel is the old one at
// ((x + dx) mod 256, (y + dy) mod 256) exactly; a row is two copies.
void shiftLayer(const TextureOp& op, LayerSet& set)
{
    const int dx = op.q[1];
    const int dy = op.q[2];
    Layer& layer = set.layers[op.layer()];
    const Layer& old = takeSnapshot(layer);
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
