// Effect-column and volume-column commands: each case plays a few rows of
// one channel and follows one value tick by tick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/commands.h"
#include "tick_player.h"

namespace {

// clang-format off
int volumeOf(const Channel& c) { return c.volume; }
// The channel's pan is not limited: the slide cases take it down to -30 and up to 270, while the
// voice's pan stays within 0 to 255.
int panOf(const Channel& c) { return c.pan; }
int periodOf(const Channel& c) { return c.period; }
// Arpeggio and vibrato put their offset here and leave the period itself at the note.
int periodDeltaOf(const Channel& c) { return c.periodDelta; }
// A zero digit in effect 4 keeps the stored speed or depth, but A0 in the volume column stores a
// speed of 0.
int vibSpeedOf(const Channel& c) { return c.vibSpeed; }
int vibDepthOf(const Channel& c) { return c.vibDepth; }
// The voice has a finer scale than the channel: the 159 expected for channel volume 80 is 80 x 255
// / 128, rounded down.
int voiceVolumeOf(const Channel& c) { return c.voice->volume; }
int voicePanOf(const Channel& c) { return c.voice->pan; }
// clang-format on

struct CommandCase {
    std::string name;
    std::vector<XmPlacedCell> cells;
    int (*value)(const Channel&);
    std::vector<int> perTick; // the value after each tick, speed 6 unless set
    int speed = 6;
    // 1 selects the linear period scale; 0, the default here, the Amiga one.
    std::uint16_t flags = 0;
};

// GoogleTest prints a failing case's parameter through this; without it the case would show as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const CommandCase& c)
{
    return out << c.name;
}

// With no note and no instrument, the note of an earlier row sounds on and its channel values
// carry over.
XmCell effect(std::uint8_t number, std::uint8_t param, std::uint8_t volume = 0)
{
    return XmCell{0, 0, volume, number, param};
}

XmCell noteWith(std::uint8_t number, std::uint8_t param, std::uint8_t volume = 0)
{
    return XmCell{noteC4, 1, volume, number, param};
}

XmCell column(std::uint8_t volume)
{
    return XmCell{0, 0, volume};
}

std::vector<int> repeated(int value, int count)
{
    return std::vector<int>(count, value);
}

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A smaller period is a higher note, so the portamento from C-4 to D-4 counts down and must stop
// at 1525 exactly.
const int periodC4 = 1712;
const int periodD4 = 1525;

// Timing matters as much as size. Effect-column slides and portamentos skip a row's first tick, so
// at speed 6 they move five times a row, and the first tick of the next row repeats the last
// value. Volume-column slides 6x and 7x and the pan slides move on the first tick too, while 8x
// and 9x move once a row.
std::vector<CommandCase> commandCases()
{
    // 48 is C-4 counted from 0. Both differences are negative, whereas the linear scale expects
    // positive offsets of 64 a semitone: 3 x 64 = 192 and 7 x 64 = 448.
    int arpeggio3 = amigaPeriod(48 + 3, 0) - periodC4;
    int arpeggio7 = amigaPeriod(48 + 7, 0) - periodC4;
    // Portamento moves four period units for each unit of its parameter: 08 gives 1712, 1680,
    // 1648, and FF takes 1020 off to reach 692, then stops at 56. A volume-column byte from 10 to
    // 50 sets the byte less 0x10, so 0x38 is volume 40. Effect C can set 80, above the usual 64,
    // and the next slide up brings it back to 64.
    return {
        // clang-format off
        // Effect column.
        {"arpeggio 37, linear", {at(0, noteWith(0x0, 0x37))}, periodDeltaOf,
         {0, 192, 448, 0, 192, 448}, 6, 1},
        {"arpeggio 37, Amiga", {at(0, noteWith(0x0, 0x37))}, periodDeltaOf,
         {0, arpeggio3, arpeggio7, 0, arpeggio3, arpeggio7}},
        {"portamento up FF stops at 56", {at(0, noteWith(0x1, 0xFF))}, periodOf,
         {1712, 692, 56, 56, 56, 56}},
        {"portamento up 00 reuses its speed", {at(0, noteWith(0x1, 0x08)), at(1, effect(0x1, 0))},
         periodOf, {1712, 1680, 1648, 1616, 1584, 1552, 1552, 1520, 1488, 1456, 1424, 1392}},
        {"tone portamento 08 to D-4, then 00",
         {at(0, noteWith(0, 0)), at(1, {noteD4, 0, 0, 0x3, 0x08}), at(2, effect(0x3, 0))},
         periodOf,
         joined(repeated(periodC4, 6),
                {1712, 1680, 1648, 1616, 1584, 1552, 1552, periodD4, periodD4, periodD4, periodD4,
                 periodD4})},
        {"portamento down does nothing", {at(0, noteWith(0x2, 0x10))}, periodOf, repeated(periodC4, 6)},
        {"extended fine slide up does nothing", {at(0, noteWith(0xE, 0x1F))}, periodOf,
         repeated(periodC4, 6)},
        {"vibrato 8F", {at(0, noteWith(0x4, 0x8F))}, periodDeltaOf, {0, 0, -84, -116, -84, 0, 84, 116}, 8},
        {"vibrato 40 keeps the depth, 03 the speed",
         {at(0, noteWith(0x4, 0x8F)), at(1, effect(0x4, 0x40)), at(2, effect(0x4, 0x03))}, vibSpeedOf,
         {8, 4, 4}, 1},
        {"vibrato 40 keeps the depth, 03 the speed: depth",
         {at(0, noteWith(0x4, 0x8F)), at(1, effect(0x4, 0x40)), at(2, effect(0x4, 0x03))}, vibDepthOf,
         {15, 15, 3}, 1},
        {"vibrato and volume slide 00 reuses volume slide 02",
         {at(0, noteWith(0xA, 0x02)), at(1, effect(0x6, 0x00))}, volumeOf, {64, 62, 62, 60}, 2},
        {"vibrato and volume slide: the vibrato runs on",
         {at(0, noteWith(0x4, 0x8F)), at(1, effect(0x6, 0x02))}, periodDeltaOf,
         {0, 0, -84, -116, -84, 0, 84, 116, 84, 84, 0, -84, -116, -84, 0, 84}, 8},
        {"vibrato and volume slide 02", {at(0, noteWith(0x6, 0x02))}, volumeOf, {64, 62, 60, 58, 56, 54}},
        {"volume slide 20 up from 40", {at(0, noteWith(0xA, 0x20, 0x38))}, volumeOf,
         {40, 42, 44, 46, 48, 50}},
        {"volume slide 03 down, then 00, not below 0",
         {at(0, noteWith(0xA, 0x03, 0x20)), at(1, effect(0xA, 0x00))}, volumeOf,
         {16, 13, 10, 7, 4, 1, 1, 0, 0, 0, 0, 0}},
        {"set volume 80, then slide up: 64",
         {at(0, noteWith(0xC, 0x50)), at(1, effect(0xA, 0x10))}, volumeOf,
         joined(repeated(80, 6), {80, 64, 64, 64, 64, 64})},
        {"set volume 80: voice volume 159", {at(0, noteWith(0xC, 0x50))}, voiceVolumeOf,
         repeated(159, 2)},
        // Volume column.
        {"volume 10", {at(0, noteWith(0, 0, 0x10))}, volumeOf, {0}},
        {"volume 40", {at(0, noteWith(0, 0, 0x40))}, volumeOf, {48}},
        {"volume 50", {at(0, noteWith(0, 0, 0x50))}, volumeOf, {64}},
        {"volume 55 does nothing", {at(0, noteWith(0, 0, 0x55))}, volumeOf, {64, 64}},
        {"volume 05 does nothing", {at(0, noteWith(0, 0, 0x05))}, volumeOf, {64, 64}},
        {"slide down 65 on every tick", {at(0, noteWith(0, 0, 0x65))}, volumeOf, {59, 54, 49, 44, 39, 34}},
        {"slide down 85 once", {at(0, noteWith(0, 0, 0x85))}, volumeOf, repeated(59, 6)},
        {"slide up 75 after set volume, not above 64", {at(0, noteWith(0xC, 0x28, 0x75))}, volumeOf,
         {40, 45, 50, 55, 60, 64}},
        {"slide up 95 once", {at(0, noteWith(0, 0, 0x20)), at(1, column(0x95))}, volumeOf,
         joined(repeated(16, 6), repeated(21, 6))},
        {"pan C0", {at(0, noteWith(0, 0, 0xC0))}, panOf, {0}},
        {"pan CF is 240", {at(0, noteWith(0, 0, 0xCF))}, panOf, {240}},
        {"pan slide D5 passes 0", {at(0, noteWith(0, 0, 0xC0)), at(1, column(0xD5))}, panOf,
         joined(repeated(0, 6), {-5, -10, -15, -20, -25, -30})},
        {"pan slide D5: the voice stops at 0", {at(0, noteWith(0, 0, 0xC0)), at(1, column(0xD5))},
         voicePanOf, repeated(0, 12)},
        {"pan slide E5 passes 255", {at(0, noteWith(0, 0, 0xCF)), at(1, column(0xE5))}, panOf,
         joined(repeated(240, 6), {245, 250, 255, 260, 265, 270})},
        {"pan slide E5: the voice stops at 255", {at(0, noteWith(0, 0, 0xCF)), at(1, column(0xE5))},
         voicePanOf, joined(repeated(240, 6), {245, 250, 255, 255, 255, 255})},
        {"vibrato speed A0 is stored", {at(0, noteWith(0x4, 0x8F)), at(1, effect(0x4, 0x00, 0xA0))},
         vibSpeedOf, joined(repeated(8, 6), repeated(0, 6))},
        {"vibrato depth BF", {at(0, noteWith(0x4, 0x80)), at(1, column(0xBF))}, periodDeltaOf,
         joined(repeated(0, 6), {0, 84, 116, 84, 0, -84})},
        {"tone portamento F0 reuses effect 3's speed",
         {at(0, noteWith(0, 0)), at(1, {noteD4, 0, 0, 0x3, 0x02}), at(2, column(0xF0))}, periodOf,
         {1712, 1712, 1712, 1704, 1704, 1696}, 2},
        {"tone portamento F1 beside effect 3 00",
         {at(0, noteWith(0, 0)), at(1, {noteD4, 0, 0xF1, 0x3, 0x00})}, periodOf,
         joined(repeated(periodC4, 6), {1712, 1584, periodD4, periodD4, periodD4, periodD4})},
        // clang-format on
    };
}

class Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Commands, FollowTheirFiguresTickByTick)
{
    const CommandCase& c = GetParam();
    XmModule module = moduleWith(c.cells, 4);
    // Speed and flags must be set before the player is built from the module.
    module.defaultSpeed = std::uint16_t(c.speed);
    module.flags = c.flags;
    TickPlayer player(module);
    ASSERT_TRUE(player.song);
    std::vector<int> values;
    // The expected list sets how long to play: 12 entries at speed 6 are two rows, one entry is
    // only the first tick.
    for (std::size_t i = 0; i < c.perTick.size(); ++i) {
        player.ticks(1);
        values.push_back(c.value(channels[0]));
    }
    EXPECT_EQ(values, c.perTick);
}

INSTANTIATE_TEST_SUITE_P(Table, Commands, testing::ValuesIn(commandCases()));

TEST(VibratoSine, Table)
{
    // The 32 entries are half a wave, symmetric about the peak at index 16, and hold no sign; the
    // sign comes from the phase.
    EXPECT_EQ(vibratoSine, (std::array<std::uint8_t, 32>{0,   25,  49,  74,  97,  120, 142, 162, 181, 197, 212,
                                                         225, 236, 244, 251, 254, 255, 254, 251, 244, 236, 225,
                                                         212, 197, 181, 162, 142, 120, 97,  74,  49,  25}));
}

// The slide and portamento steps at their figures, on a bare channel.
TEST(SharedSteps, TonePortamentoAndVibrato)
{
    Channel channel{};
    channel.period = 1712;
    // 1616 is three steps of 8 x 4 = 32 below 1712, so the third step lands on the target and the
    // fourth must stay there.
    channel.portaTarget = 1616;
    channel.portaSpeed = 8;
    std::vector<int> periods;
    for (int i = 0; i < 4; ++i) {
        stepTonePortamento(channel);
        periods.push_back(channel.period);
    }
    EXPECT_EQ(periods, (std::vector<int>{1680, 1648, 1616, 1616}));
    // Equality, not a bit test: the steps may request a frequency update and nothing else.
    EXPECT_EQ(channel.updateFlags, updateFrequency);

    channel.vibDepth = 15;
    // A positive phase lowers the Amiga period and a negative one raises it. The figures fit sine
    // x depth / 128, rounded down and then multiplied by 4: 255 x 15 / 128 gives 29, so 116, and
    // 25 x 15 / 128 gives 2, so 8. Rounding after the multiplication would give 119 instead of
    // 116.
    for (auto [phase, delta] : {std::pair{16, -116}, {-16, 116}, {0, 0}, {-1, 8}}) {
        channel.vibPosition = std::int8_t(phase);
        computeVibrato(channel);
        EXPECT_EQ(channel.periodDelta, delta) << "phase " << phase;
    }
}

} // namespace
