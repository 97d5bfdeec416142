/*
 * Runs short texture scripts through the interpreter and compares the layers they leave with
 * values worked out here. A script is a count byte and nine-byte records; run executes it into the
 * fixture's LayerSet and texel reads the result back. Noise, cones and waves are computed a second
 * time in the tests, from noiseSequence, cone or the formula itself, and compared exactly. The
 * intro's own scripts are checked the same way or by their general look, and at the end the AVX2
 * loops must give the same bytes as the plain ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "tests/textures/script_helpers.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

class TextureScriptTest : public ::testing::Test {
protected:
    std::unique_ptr<LayerSet> set = std::make_unique<LayerSet>();

    // The assertion leaves only this helper: after a failed script the calling test is marked as
    // failed but goes on.
    void run(const std::vector<std::uint8_t>& bytes) { ASSERT_EQ(runTextureScript(bytes, *set), ScriptError::none); }
    Rgb texel(int layer, int x, int y) const
    {
        const std::uint8_t* t = set->layers[layer].at(x, y);
        return {t[0], t[1], t[2]};
    }
};

// The generator's own sequence, worked out here from its definition.
std::vector<int> noiseSequence(std::uint32_t seed, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 32 bits, as the sequence needs. Seed 0 draws 38, 7719 and
        // 21238, whose remainders by 255 are 38, 69 and 73, the first texels of the noise test.
        seed = seed * 214013u + 2531011u;
        values.push_back(static_cast<int>((seed >> 16) & 0x7FFF) % 255);
    }
    return values;
}

TEST_F(TextureScriptTest, FillRadialFallsByTwoPerTexelFromTheCentre)
{
    // The high half of byte 1 is the layer and the low half the channel: here the green of Layer
    // 0, with slope 255 in byte 2. At (192, 128) the distance is 64 and 255 − 2 · 64 = 127; in the
    // corners, about 180 away, the value would be negative and is held at 0.
    run(script({{0x03, 0x01, 0xFF, 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(texel(0, 128, 128).g, 255);
    EXPECT_EQ(texel(0, 192, 128).g, 127);
    EXPECT_EQ(texel(0, 0, 0).g, 0);
    EXPECT_EQ(texel(0, 255, 255).g, 0);
    EXPECT_EQ(texel(0, 128, 128), (Rgb{0, 255, 0})); // the other channels untouched

    run(script({{0x03, 0x32, 0x00, 0, 0, 0, 0, 0, 0}})); // slope 0, Layer 3 blue
    for (int y = 0; y < 256; y += 15)
        for (int x = 0; x < 256; x += 15)
            ASSERT_EQ(texel(3, x, y).b, 255);
}

TEST_F(TextureScriptTest, FillNoiseDrawsOncePerTexelAndNeverWrites255)
{
    run(script({{0x02, 0x20, 0, 0, 0, 0, 0, 0, 0x00}}));
    EXPECT_EQ(texel(2, 0, 0).r, 38);
    EXPECT_EQ(texel(2, 1, 0).r, 69);
    EXPECT_EQ(texel(2, 2, 0).r, 73);
    const std::vector<int> expected = noiseSequence(0, 256 * 256);
    int highest = 0;
    for (int i = 0; i < 256 * 256; ++i) {
        ASSERT_EQ(texel(2, i % 256, i / 256).r, expected[i]) << "texel " << i;
        highest = std::max(highest, texel(2, i % 256, i / 256).r);
    }
    EXPECT_EQ(highest, 254);

    // The source goes on from the 65,536th draw.
    std::uint32_t state = 0;
    // One step more than there are texels: 65,536 draws went into the layer, and the next call
    // gives the 65,537th, as the full 15 bits without the remainder by 255.
    for (int i = 0; i <= 256 * 256; ++i)
        state = state * 214013u + 2531011u;
    EXPECT_EQ(nextScriptRandom(), static_cast<int>((state >> 16) & 0x7FFF));
}

TEST_F(TextureScriptTest, ShiftLayerMovesTexelsExactlyAndWraps)
{
    const Record noise{0x02, 0x00, 0, 0, 0, 0, 0, 0, 7};
    // Each channel has a seed of its own, so a mix-up of channels would show.
    run(script({noise, {0x02, 0x01, 0, 0, 0, 0, 0, 0, 8}, {0x02, 0x02, 0, 0, 0, 0, 0, 0, 9}}));
    const LayerSet before = *set;
    // Each run begins with black layers, so the noise has to be made again; the same seeds give
    // the same bytes as in before.
    run(script({noise,
                {0x02, 0x01, 0, 0, 0, 0, 0, 0, 8},
                {0x02, 0x02, 0, 0, 0, 0, 0, 0, 9},
                {0x21, 0x00, 48, 16, 0, 0, 0, 0, 0}}));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(0, std::memcmp(set->layers[0].at(x, y), before.layers[0].at((x + 48) % 256, (y + 16) % 256), 3));
    // The texel at (x, y) comes from (x + 48, y + 16), so the content moves towards smaller
    // coordinates; 208 + 48 and 240 + 16 both wrap to 0.
    EXPECT_EQ(0, std::memcmp(set->layers[0].at(0, 0), before.layers[0].at(48, 16), 3));
    EXPECT_EQ(0, std::memcmp(set->layers[0].at(208, 240), before.layers[0].at(0, 0), 3));
}

// A fractional position loses up to 3 levels to the truncated corner shares.
TEST_F(TextureScriptTest, WaveLayerTruncatesEachCornerShare)
{
    // Frequency 0, amplitude 1, phase 1: every u is x + sin 1, fu ≈ 0.84147, so
    // 255 becomes trunc(255 · 0.15853) + trunc(255 · 0.84147) = 40 + 214.
    run(script({{0x01, 0x02, 255, 0, 0, 0, 0, 0, 0}, {0x22, 0x00, 0, 0, 1, 0, 1, 0, 0}}));
    // The layer was one even blue, so each texel mixes 255 with 255 and the missing level comes
    // from truncation alone, also at x = 255, where the right-hand neighbour wraps round.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(texel(0, x, y), (Rgb{0, 0, 254})) << x << ", " << y;

    run(script({{0x01, 0x00, 255, 0, 0, 0, 0, 0, 0},
                {0x01, 0x01, 255, 0, 0, 0, 0, 0, 0},
                {0x22, 0x00, 2, 3, 32, 16, 112, 144, 0}}));
    int lowest = 255;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgb t = texel(0, x, y);
            // The four shares add up to 255 before truncation and each loses less than one level,
            // so at most 3 are lost and 252 is the floor.
            ASSERT_GE(t.r, 252);
            ASSERT_EQ(t.r, t.g);
            ASSERT_EQ(t.b, 0);
            lowest = std::min(lowest, t.r);
        }
    EXPECT_LT(lowest, 255);

    // With both amplitudes 0 every position is whole and nothing moves.
    run(script({{0x02, 0x00, 0, 0, 0, 0, 0, 0, 3}}));
    const LayerSet before = *set;
    run(script({{0x02, 0x00, 0, 0, 0, 0, 0, 0, 3}, {0x22, 0x00, 5, 3, 0, 0, 32, 64, 0}}));
    EXPECT_EQ(set->layers[0].texels, before.layers[0].texels);
}

// waveLayer over noise, against its definition worked out texel by texel: the
// horizontal offset follows the row, the vertical one the column, and each
// corner has its own weight.
TEST_F(TextureScriptTest, WaveLayerResamplesEachTexelFromItsFourCorners)
{
    const Record noise{0x02, 0x00, 0, 0, 0, 0, 0, 0, 5};
    run(script({noise}));
    const LayerSet before = *set;
    const Record wave{0x22, 0x00, 3, 5, 20, 9, 1, 2, 0};
    run(script({noise, wave}));
    // Both constants are rounded to float before they are multiplied as doubles. The comparison
    // below is exact, so a slightly different k could tip a truncated share and fail the test.
    const double k = double(3.14159265358979323846f) * double(2.0f / 255.0f);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Adding 256 keeps u and v positive with these amplitudes of 20 and 9, so the cast to
            // int rounds down; the remainder by 256 takes it out again.
            const float u = static_cast<float>(x + wave[4] * std::sin(wave[2] * y * k + wave[6])) + 256.0f;
            const float v = static_cast<float>(y + wave[5] * std::sin(wave[3] * x * k + wave[7])) + 256.0f;
            const int iu = static_cast<int>(u), iv = static_cast<int>(v);
            const float fu = u - iu, fv = v - iv;
            // In the order of columns and rows below: the texel at (iu, iv), its right neighbour,
            // then the same two in the next row. With fu = 0.25 and fv = 0.5 the weights are
            // 0.375, 0.125, 0.375 and 0.125.
            const float weights[4] = {float((1.0 - fu) * (1.0 - fv)), float(fu * (1.0 - fv)), float((1.0 - fu) * fv),
                                      float(double(fu) * fv)};
            const int columns[4] = {iu, iu + 1, iu, iu + 1};
            const int rows[4] = {iv, iv, iv + 1, iv + 1};
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int corner = 0; corner < 4; ++corner) {
                    const std::uint8_t byte = before.layers[0].at(columns[corner] % 256, rows[corner] % 256)[c];
                    sum = std::min(sum + static_cast<int>(byte * double(weights[corner])), 255);
                }
                ASSERT_EQ(set->layers[0].at(x, y)[c], sum) << x << ", " << y << " channel " << c;
            }
        }
    }
}

struct FilterCase {
    Rgb in;
    Record op;
    Rgb out;
};

TEST_F(TextureScriptTest, FiltersRewriteEveryTexelFromItsOwnChannels)
{
    // shiftBrightness adds 2 · q1 − 255 to each channel and holds the result to 0 … 255: q1 = 0x20
    // gives 64 − 255 = −191. sumRamp pours R + G + B into the channels one after another, each
    // taking up to 255, and the mode picks the order: 300 gives 255 and 45, 705 gives 255, 255 and
    // 195. The grey value is truncated, 61 / 3 to 20.
    const FilterCase cases[] = {
        {{255, 100, 0}, {0x11, 0x00, 0x20, 0, 0, 0, 0, 0, 0}, {64, 0, 0}},  // shiftBrightness −191
        {{10, 0, 255}, {0x11, 0x00, 127, 0, 0, 0, 0, 0, 0}, {9, 0, 254}},   // 127 darkens by 1
        {{10, 0, 255}, {0x11, 0x00, 128, 0, 0, 0, 0, 0, 0}, {11, 1, 255}},  // 128 brightens by 1
        {{100, 100, 100}, {0x12, 0x00, 0, 0, 0, 0, 0, 0, 0}, {255, 45, 0}}, // sumRamp, sum 300
        {{100, 100, 100}, {0x12, 0x00, 1, 0, 0, 0, 0, 0, 0}, {255, 0, 45}},
        {{100, 100, 100}, {0x12, 0x00, 2, 0, 0, 0, 0, 0, 0}, {45, 255, 0}},
        {{100, 100, 100}, {0x12, 0x00, 3, 0, 0, 0, 0, 0, 0}, {0, 255, 45}},
        {{100, 100, 100}, {0x12, 0x00, 4, 0, 0, 0, 0, 0, 0}, {45, 0, 255}},
        {{100, 100, 100}, {0x12, 0x00, 5, 0, 0, 0, 0, 0, 0}, {0, 45, 255}},
        {{200, 250, 255}, {0x12, 0x00, 0, 0, 0, 0, 0, 0, 0}, {255, 255, 195}}, // sum 705
        {{1, 2, 3}, {0x12, 0x00, 6, 0, 0, 0, 0, 0, 0}, {1, 2, 3}},             // mode above 5
        {{10, 20, 31}, {0x13, 0x00, 0, 0, 0, 0, 0, 0, 0}, {20, 20, 20}},       // grayscale, 61 / 3
    };
    for (const FilterCase& c : cases) {
        Record op = c.op;
        // The table writes its records for Layer 0; moving them to Layer 1 lets Layer 0 show that
        // no other layer is touched.
        op[1] = 0x10; // on Layer 1
        run(script({{0x01, 0x10, std::uint8_t(c.in.r), 0, 0, 0, 0, 0, 0},
                    {0x01, 0x11, std::uint8_t(c.in.g), 0, 0, 0, 0, 0, 0},
                    {0x01, 0x12, std::uint8_t(c.in.b), 0, 0, 0, 0, 0, 0},
                    op}));
        EXPECT_EQ(texel(1, 0, 0), c.out) << "opcode " << int(c.op[0]) << " q1 " << int(c.op[2]);
        EXPECT_EQ(texel(1, 255, 255), c.out);
        EXPECT_EQ(texel(0, 7, 7), (Rgb{0, 0, 0}));
    }
}

struct CombineCase {
    std::uint8_t opcode;
    int d, s, out;
};

TEST_F(TextureScriptTest, CombinesTakeEachByteFromDestinationAndSource)
{
    // Sums and differences are held to 0 … 255. A product is divided by 255 and truncated: 100 ·
    // 100 / 255 is 39.2 and gives 39.
    const CombineCase cases[] = {
        {0x31, 200, 100, 255}, {0x31, 20, 30, 50},   // addLayer
        {0x32, 20, 30, 0},     {0x32, 30, 20, 10},   // subtractLayer
        {0x33, 255, 128, 128}, {0x33, 100, 100, 39}, // multiplyLayer
        {0x34, 20, 30, 20},    {0x35, 20, 30, 30},   // minLayer, maxLayer
        {0x36, 20, 30, 30},                          // copyLayer
    };
    for (const CombineCase& c : cases) {
        // The destination is Layer 2 and the source Layer 3, named by the high half of byte 2.
        // Only green is filled, so red stays 0.
        run(script({{0x01, 0x21, std::uint8_t(c.d), 0, 0, 0, 0, 0, 0},
                    {0x01, 0x31, std::uint8_t(c.s), 0, 0, 0, 0, 0, 0},
                    {c.opcode, 0x20, 0x30, 0, 0, 0, 0, 0, 0}}));
        EXPECT_EQ(texel(2, 9, 200).g, c.out) << "opcode " << int(c.opcode);
        EXPECT_EQ(texel(3, 9, 200).g, c.s);
        EXPECT_EQ(texel(2, 9, 200).r, 0); // 0 with 0 stays 0 in every combine
    }
}

TEST_F(TextureScriptTest, UnknownOpcodeOnlyReseedsTheRandomSource)
{
    const Record fill{0x01, 0x00, 77, 0, 0, 0, 0, 0, 0};
    run(script({fill}));
    const LayerSet before = *set;
    // Besides 0x00 and 0xFF, these are the numbers just past each group of known opcodes. Their
    // layer half of 15 is not refused, as it would be for a known opcode; only the last byte
    // counts, and seed 42 makes the next draw 175.
    for (std::uint8_t opcode : {0x00, 0x04, 0x14, 0x23, 0x37, 0xFF}) {
        run(script({fill, {opcode, 0xFF, 0xFF, 1, 2, 3, 4, 5, 42}}));
        EXPECT_EQ(set->layers, before.layers) << "opcode " << int(opcode);
        EXPECT_EQ(nextScriptRandom(), (42u * 214013u + 2531011u) >> 16 & 0x7FFF);
    }
}

TEST_F(TextureScriptTest, EveryScriptStartsFromBlackLayers)
{
    run(script({{0x01, 0x30, 9, 0, 0, 0, 0, 0, 0}}));
    // A count of 0 is a valid script of one byte, unlike input with no bytes at all, which is an
    // error.
    run(script({}));
    for (const Layer& layer : set->layers)
        ASSERT_EQ(layer.texels, Layer{}.texels);
}

struct BadScript {
    std::vector<std::uint8_t> bytes;
    ScriptError error;
};

TEST_F(TextureScriptTest, BadScriptsAreRejectedAndLeaveTheLayersAlone)
{
    std::vector<std::uint8_t> shortByOne = script({{0x01, 0x00, 1, 0, 0, 0, 0, 0, 0}});
    shortByOne.pop_back();
    const BadScript cases[] = {
        {{}, ScriptError::empty},
        {shortByOne, ScriptError::truncated},
        {{2, 0x01, 0x00, 1, 0, 0, 0, 0, 0, 0}, ScriptError::truncated},
        {script({{0x01, 0x40, 1, 0, 0, 0, 0, 0, 0}}), ScriptError::badLayer},
        {script({{0x13, 0xF0, 0, 0, 0, 0, 0, 0, 0}}), ScriptError::badLayer},
        {script({{0x22, 0x50, 1, 1, 1, 1, 1, 1, 0}}), ScriptError::badLayer},
        {script({{0x31, 0x00, 0x40, 0, 0, 0, 0, 0, 0}}), ScriptError::badLayer}, // source Layer
        {script({{0x02, 0x03, 0, 0, 0, 0, 0, 0, 0}}), ScriptError::badChannel},
        {script({{0x03, 0x0F, 0xFF, 0, 0, 0, 0, 0, 0}}), ScriptError::badChannel},
        // A bad record after good ones: nothing runs at all.
        {script({{0x01, 0x00, 1, 0, 0, 0, 0, 0, 0}, {0x01, 0x13, 1, 0, 0, 0, 0, 0, 0}}), ScriptError::badChannel},
    };
    // Puts something other than black in a layer, so that a rejected script which cleared the
    // layers first would be noticed.
    run(script({{0x01, 0x12, 200, 0, 0, 0, 0, 0, 0}}));
    const LayerSet before = *set;
    for (const BadScript& c : cases) {
        EXPECT_EQ(runTextureScript(c.bytes, *set), c.error);
        EXPECT_EQ(set->layers, before.layers);
    }
    // Channel nibbles mean nothing outside the generators, and trailing bytes are ignored.
    std::vector<std::uint8_t> longer =
        script({{0x13, 0x0F, 0, 0, 0, 0, 0, 0, 0}, {0x36, 0x0F, 0x3F, 0, 0, 0, 0, 0, 0}});
    longer.push_back(0xEE);
    EXPECT_EQ(runTextureScript(longer, *set), ScriptError::none);
}

TEST_F(TextureScriptTest, EnvironmentScriptIsTwoShiftedCones)
{
    run({environmentScript.begin(), environmentScript.end()});
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // cone peaks at (128, 128), so these offsets put the yellow peak at (128 − 64, 128 −
            // 32) = (64, 96) and the blue one at (16, 80), the two texels checked at the end.
            const int yellow = cone(x + 64, y + 32);
            ASSERT_EQ(texel(0, x, y), (Rgb{yellow, yellow, cone(x + 112, y + 48)})) << x << ", " << y;
        }
    EXPECT_EQ(texel(0, 64, 96).r, 255);
    EXPECT_EQ(texel(0, 16, 80).b, 255);
}

TEST_F(TextureScriptTest, BallScriptIsTheNoisyGlow)
{
    run({ballScript.begin(), ballScript.end()});
    const std::vector<int> noise = noiseSequence(0, 256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Blue takes the first 255 of cone plus noise and red what goes beyond; both then lose
            // 191, hence 255 + 191 = 446 for red. A sum of 300 gives red 0 and blue 64, and the
            // largest possible, 255 + 254 = 509, gives red 63 and blue 64.
            const int sum = cone(x, y) + noise[y * 256 + x];
            ASSERT_EQ(texel(0, x, y), (Rgb{std::max(0, sum - 446), 64, std::max(0, std::min(sum, 255) - 191)}))
                << x << ", " << y;
        }
}

TEST_F(TextureScriptTest, CubeScriptIsGrey)
{
    run({cubeScript.begin(), cubeScript.end()});
    int lowest = 255, highest = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Rgb t = texel(0, x, y);
            ASSERT_TRUE(t.r == t.g && t.g == t.b);
            lowest = std::min(lowest, t.r);
            highest = std::max(highest, t.r);
        }
    EXPECT_GT(highest - lowest, 100); // streaks, not a flat grey
}

// The AVX2 loops (the waves' resampling, the radial fill, the noise, the sum
// filters) against the plain ones, byte for byte: the intro's scripts, then
// random waves and cones over noise on every channel, at every amplitude,
// frequency and phase, then a ramp or grey.
TEST(TextureVectorLoops, GiveThePlainLoopsBytes)
{
    if (!vectorTextureLoopsAvailable())
        GTEST_SKIP() << "no AVX2 here";
    std::vector<std::vector<std::uint8_t>> scripts = {{environmentScript.begin(), environmentScript.end()},
                                                      {ballScript.begin(), ballScript.end()},
                                                      {cubeScript.begin(), cubeScript.end()}};
    // The seed is fixed and braced lists are evaluated from left to right, so the 60 scripts are
    // the same in each run and a failing index can be tried again.
    std::mt19937 random(22);
    auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    for (int trial = 0; trial < 60; ++trial) {
        const auto noise = [&](std::uint8_t channel) { return Record{0x02, channel, 0, 0, 0, 0, 0, 0, byte()}; };
        const auto wave = [&] { return Record{0x22, 0x00, byte(), byte(), byte(), byte(), byte(), byte(), 0}; };
        const auto radial = [&] {
            return Record{0x03, static_cast<std::uint8_t>(random() % 3), byte(), 0, 0, 0, 0, 0, 0};
        };
        // Then one of the filters worked out from the sum of the channels:
        // a ramp of each mode (6 and 7 do nothing), or grey.
        const Record sumFilter = trial % 3 == 2
            ? Record{0x13, 0x00, 0, 0, 0, 0, 0, 0, 0}
            : Record{0x12, 0x00, static_cast<std::uint8_t>(random() % 8), 0, 0, 0, 0, 0, 0};
        // The cone is drawn between the waves, so the second wave resamples it too before the
        // filter adds up the three channels.
        scripts.push_back(script({noise(0), noise(1), noise(2), wave(), radial(), wave(), sumFilter}));
    }
    const auto plain = std::make_unique<LayerSet>();
    const auto vector = std::make_unique<LayerSet>();
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        // The choice of loops outlasts a run, so it is set before each of the two.
        useVectorTextureLoops(false);
        ASSERT_EQ(runTextureScript(scripts[i], *plain), ScriptError::none);
        useVectorTextureLoops(true);
        ASSERT_EQ(runTextureScript(scripts[i], *vector), ScriptError::none);
        // The random records all address Layer 0, so that is the layer compared. A failure names
        // the script by its index.
        ASSERT_TRUE(plain->layers[0] == vector->layers[0]) << "script " << i;
    }
}

} // namespace
