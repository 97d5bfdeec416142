// The texture generator's interpreter: a script of 9-byte records paints four
// 256×256 RGB Layers. The result is bit-exact: every rounding and clamp below
// is part of the output.
//
// Sections: random source; operation families (generator, filter, distortion,
// combine); the operations; the opcode table; the interpreter; the scripts.
#include "textures/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
    std::uint8_t q[7];  // q0 … q6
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

// A corner's share of the sample: its byte times its weight, truncated. The
// weights lie in 0 … 1, so the share is already within 0 … 255.
int contribution(std::uint8_t byte, float weight)
{
    return static_cast<int>(byte * static_cast<double>(weight));
}

// Resamples the Layer at the positions (u, v) that `position` gives for each
// texel, from a snapshot of it, with truncating bilinear weights; the
// picture tiles.
template <class Position>
void distort(const TextureOp& op, LayerSet& set, Position position)
{
    if (!generator.snapshot)
        generator.snapshot = std::make_unique<Layer>();
    Layer& layer = set.layers[op.layer()];
    const Layer& old = *generator.snapshot = layer;
    constexpr int mask = layerSize - 1;
    for (int y = 0; y < layerSize; ++y) {
        for (int x = 0; x < layerSize; ++x) {
            const auto [u, v] = position(x, y);
            // +256 keeps positions down to −256 positive, so truncation floors.
            const float us = u + 256.0f;
            const float vs = v + 256.0f;
            const int iu = static_cast<int>(us);
            const int iv = static_cast<int>(vs);
            const float fu = us - static_cast<float>(iu);
            const float fv = vs - static_cast<float>(iv);
            std::uint8_t* out = layer.at(x, y);
            if (fu == 0 && fv == 0) {
                // Weights 1, 0, 0, 0: the first corner exactly (every shiftLayer).
                std::copy_n(old.at(iu & mask, iv & mask), 3, out);
                continue;
            }
            const float w00 = static_cast<float>((1.0 - fu) * (1.0 - fv));
            const float w10 = static_cast<float>(static_cast<double>(fu) * (1.0 - fv));
            const float w01 = static_cast<float>((1.0 - fu) * static_cast<double>(fv));
            const float w11 = static_cast<float>(static_cast<double>(fu) * fv);
            const std::uint8_t* c00 = old.at(iu & mask, iv & mask);
            const std::uint8_t* c10 = old.at((iu + 1) & mask, iv & mask);
            const std::uint8_t* c01 = old.at(iu & mask, (iv + 1) & mask);
            const std::uint8_t* c11 = old.at((iu + 1) & mask, (iv + 1) & mask);
            for (int c = 0; c < 3; ++c) {
                int sum = contribution(c00[c], w00);
                sum = std::min(sum + contribution(c10[c], w10), 255);
                sum = std::min(sum + contribution(c01[c], w01), 255);
                sum = std::min(sum + contribution(c11[c], w11), 255);
                out[c] = static_cast<std::uint8_t>(sum);
            }
        }
    }
}

struct Position {
    float u;
    float v;
};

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

void fillNoise(const TextureOp& op, LayerSet& set)
{
    generate(op, set, [](int, int) { return nextScriptRandom() % 255; });
}

// 255 at the centre texel (128, 128), falling by 2·slope/255 per texel of
// distance. The value depends on |x − 128| and |y − 128| only, so it is worked
// out once per quadrant offset (0 … 128 each way).
void fillRadial(const TextureOp& op, LayerSet& set)
{
    constexpr double inverse255 = 1.0f / 255.0f;  // at single precision
    constexpr int offsets = layerSize / 2 + 1;
    const double slope = op.q[1] * inverse255;
    std::array<std::array<std::uint8_t, offsets>, offsets> cone;
    for (int dy = 0; dy < offsets; ++dy)
        for (int dx = 0; dx < offsets; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            cone[dy][dx] = static_cast<std::uint8_t>(std::max(255 - static_cast<int>(2.0 * d * slope), 0));
        }
    generate(op, set, [&](int x, int y) { return cone[std::abs(y - 128)][std::abs(x - 128)]; });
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

void shiftLayer(const TextureOp& op, LayerSet& set)
{
    const int dx = op.q[1];
    const int dy = op.q[2];
    distort(op, set, [&](int x, int y) {
        return Position{static_cast<float>(x + dx), static_cast<float>(y + dy)};
    });
}

// u = x + q3·sin(q1·y·k + q5), v = y + q4·sin(q2·x·k + q6). The horizontal
// offset depends on the row only and the vertical one on the column only, so
// each is worked out once per row or column, in the same double arithmetic.
void waveLayer(const TextureOp& op, LayerSet& set)
{
    constexpr double k = 0.024639944523946467;  // single π times single 2/255
    double rowOffset[layerSize];
    double columnOffset[layerSize];
    for (int i = 0; i < layerSize; ++i) {
        rowOffset[i] = op.q[3] * std::sin(op.q[1] * i * k + op.q[5]);
        columnOffset[i] = op.q[4] * std::sin(op.q[2] * i * k + op.q[6]);
    }
    distort(op, set, [&](int x, int y) {
        return Position{static_cast<float>(x + rowOffset[y]), static_cast<float>(y + columnOffset[x])};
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
    5,
    0x03, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillRadial blue, slope 255
    0x21, 0x00, 0x30, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,  // shiftLayer by (48, 16)
    0x03, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillRadial green, slope 255
    0x03, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51,  // fillRadial red, slope 255
    0x21, 0x00, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,  // shiftLayer by (64, 32)
};

// Dark green with a noisy teal glow toward the centre.
const std::array<std::uint8_t, 1 + 5 * textureOpBytes> ballScript = {
    5,
    0x03, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillRadial red, slope 255
    0x02, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillNoise green, seed 0
    0x01, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillConstant blue 255
    0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // sumRamp mode 3
    0x11, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // shiftBrightness −191
};

// Three cones, distorted again and again, then grey: the marble of the cube.
const std::array<std::uint8_t, 1 + 9 * textureOpBytes> cubeScript = {
    9,
    0x03, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillRadial blue, slope 255
    0x21, 0x00, 0x30, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,  // shiftLayer by (48, 16)
    0x22, 0x00, 0x02, 0x02, 0x20, 0x10, 0x70, 0x90, 0x00,  // waveLayer 2, 2; 32, 16; 112, 144
    0x03, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // fillRadial green, slope 255
    0x21, 0x00, 0x30, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,  // shiftLayer by (48, 32)
    0x22, 0x00, 0x02, 0x03, 0x20, 0x10, 0x70, 0x90, 0x00,  // waveLayer 2, 3; 32, 16; 112, 144
    0x03, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51,  // fillRadial red, slope 255
    0x22, 0x00, 0x05, 0x03, 0x30, 0x20, 0x20, 0x40, 0x00,  // waveLayer 5, 3; 48, 32; 32, 64
    0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // grayscale
};
