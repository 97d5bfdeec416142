// The full level: instrument envelopes, fadeout, key-off, auto-vibrato, the
// effects, the note and instrument rules and the row flow, each on a module
// written here and checked against figures worked out from the format's
// documented behaviour.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "music/full_level.h"
#include "tick_player.h"

namespace {

struct FullPlayer {
    explicit FullPlayer(const XmModule& module) : song(loadXm(writeXm(module), PlayLevel::full))
    {
        setOutputRate(testRate);
        if (song)
            resetPlayback(*song);
    }

    // One tick; the row it played when it was a row's first.
    void tick() { song->tickHandler(*song); }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }
    FullChannel& channel(int c = 0) { return fullLevel.channels[std::size_t(c)]; }
    Voice& voice(int c = 0) { return *channel(c).voice; }

    SongPtr song;
};

// A looped tone of 1024 frames, so sample offsets have room.
XmSample longTone()
{
    std::vector<int> bytes;
    for (int i = 0; i < 1024; ++i)
        bytes.push_back(i % 2 ? 40 : -40);
    XmSample s = XmSample::pcm8(bytes);
    s.loopType = 1;
    s.loopLength = 1024;
    return s;
}

XmModule fullModule(std::vector<XmPlacedCell> cells, int rows = 4, int channels = 1)
{
    XmModule m;
    m.flags = 1; // linear periods
    m.channelCount = channels;
    m.patterns.push_back(XmPattern{rows, std::move(cells)});
    m.instruments.push_back(XmInstrument::single(longTone()));
    return m;
}

// volume x envelope x fade x global(64) x 255 / 2^35.
int voiceVolume(int volume, int envelope, int fade)
{
    return int(double(volume) * envelope * fade * 64 * 255 / 34359738368.0);
}

std::uint64_t linearStep(int period)
{
    return stepOf(std::uint64_t(8363.0 * std::pow(2.0, (4608 - period) / 768.0)));
}

// ---------------------------------------------------------------- instrument

TEST(FullLevel, VolumeEnvelopeSustainLoopAndFadeout)
{
    struct Case {
        std::string name;
        std::function<void(XmInstrument&)> shape;
        int keyOffRow;             // -1: none
        std::vector<int> envelope; // the value on each tick from the note on
    };
    const std::vector<Case> cases = {
        // 64 down to 0 over 8 ticks: 8 a tick, then held at the last point.
        {"points", [](XmInstrument&) {}, -1, {64, 56, 48, 40, 32, 24, 16, 8, 0, 0}},
        // Held at point 1 (x 4) while the key is down.
        {"sustain",
         [](XmInstrument& i) { i.volumeEnvelopeFlags |= 2, i.volumeSustain = 1; },
         -1,
         {64, 56, 48, 40, 32, 32, 32, 32, 32, 32}},
        // From x 4 back to x 0.
        {"loop",
         [](XmInstrument& i) { i.volumeEnvelopeFlags |= 4, i.volumeLoopStart = 0, i.volumeLoopEnd = 1; },
         -1,
         {64, 56, 48, 40, 64, 56, 48, 40, 64, 56}},
        // A loop ending at the sustain point loops while the key is down;
        // released on tick 6, the envelope goes on past it.
        {"loop to the sustain point, released",
         [](XmInstrument& i) {
             i.volumeEnvelopeFlags |= 6, i.volumeSustain = 1, i.volumeLoopStart = 0, i.volumeLoopEnd = 1;
         },
         1,
         {64, 56, 48, 40, 64, 56, 48, 40, 32, 24}},
        // Key-off on row 1 (tick 6) releases the sustain.
        {"sustain released",
         [](XmInstrument& i) { i.volumeEnvelopeFlags |= 2, i.volumeSustain = 1; },
         1,
         {64, 56, 48, 40, 32, 32, 32, 24, 16, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<XmPlacedCell> cells = {at(0, {noteC4, 1})};
        if (c.keyOffRow >= 0)
            cells.push_back(at(c.keyOffRow, {cellKeyOff}));
        XmModule m = fullModule(cells);
        XmInstrument& ins = m.instruments[0];
        ins.volumePoints = {{0, 64}, {4, 32}, {8, 0}};
        ins.volumeEnvelopeFlags = 1;
        c.shape(ins);
        FullPlayer player(m);
        ASSERT_TRUE(player.song);
        for (std::size_t t = 0; t < c.envelope.size(); ++t) {
            player.tick();
            EXPECT_EQ(player.voice().volume, voiceVolume(64, c.envelope[t], 65536)) << "tick " << t;
        }
    }
}

TEST(FullLevel, KeyOffFadesOutWithAnEnvelopeAndCutsWithout)
{
    // Fadeout 0x800 is 4096 a tick of 65,536; key-off (K00) on row 1, tick 6.
    for (bool envelope : {true, false}) {
        SCOPED_TRACE(envelope);
        XmModule m = fullModule({at(0, {noteC4, 1}), at(1, {0, 0, 0, 0x14, 0})});
        m.instruments[0].fadeout = 0x800;
        if (envelope) {
            m.instruments[0].volumePoints = {{0, 64}, {10, 64}};
            m.instruments[0].volumeEnvelopeFlags = 1;
        }
        FullPlayer player(m);
        player.ticks(6);
        EXPECT_EQ(player.voice().volume, 127);
        for (int n = 1; n <= 3; ++n) {
            player.tick();
            EXPECT_EQ(player.voice().volume, envelope ? voiceVolume(64, 64, 65536 - 4096 * n) : 0) << n;
        }
    }
}

TEST(FullLevel, AutoVibratoSquareWave)
{
    // Square wave, depth 8, rate 64 a tick, no sweep; the phase moves before
    // it is read, and the first half raises the pitch: -8, +8, +8, -8 period units.
    XmModule m = fullModule({at(0, {noteC4, 1})});
    m.instruments[0].vibratoType = 1;
    m.instruments[0].vibratoDepth = 8;
    m.instruments[0].vibratoRate = 64;
    FullPlayer player(m);
    for (int delta : {-8, 8, 8, -8, -8}) {
        player.tick();
        EXPECT_EQ(stepOf(player.voice()), linearStep(4608 + delta));
    }
}

TEST(FullLevel, PanningEnvelopeSwingsAroundThePan)
{
    // Envelope 64 over a pan of 128: 128 + 32 x 128 / 32 = 256, clamped 255;
    // 32 is the middle (128); 0 is full left.
    XmModule m = fullModule({at(0, {noteC4, 1})});
    m.instruments[0].panningPoints = {{0, 64}, {2, 0}};
    m.instruments[0].panningEnvelopeFlags = 1;
    FullPlayer player(m);
    for (int pan : {255, 128, 0}) {
        player.tick();
        EXPECT_EQ(player.voice().pan, pan);
    }
}

// ---------------------------------------------------------------- effects

struct EffectCase {
    std::string name;
    std::vector<XmPlacedCell> cells;
    int ticks;
    std::function<void(FullPlayer&)> check;
};

TEST(FullLevel, Effects)
{
    // Speed 6: a row's later ticks are 1..5. Linear periods: C-4 is 4608.
    const std::vector<EffectCase> cases = {
        {"2xx slides down 4 units a later tick",
         {at(0, {noteC4, 1, 0, 0x2, 0x04})},
         6,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().period, 4608 + 5 * 16); }},
        {"1xx slides up; 100 reuses the speed",
         {at(0, {noteC4, 1, 0, 0x1, 0x04}), at(1, {0, 0, 0, 0x1, 0})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().period, 4608 - 10 * 16); }},
        {"E1x and X1x on the first tick only",
         {at(0, {noteC4, 1, 0, 0xE, 0x13}), at(1, {0, 0, 0, 0x21, 0x15})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().period, 4608 - 12 - 5); }},
        {"9xx starts the sample 256 x xx frames in",
         {at(0, {noteC4, 1, 0, 0x9, 0x02})},
         1,
         [](FullPlayer& p) { EXPECT_EQ(p.voice().position, 512u); }},
        {"9xx past the end stops the note",
         {at(0, {noteC4, 1, 0, 0x9, 0x04})},
         1,
         [](FullPlayer& p) { EXPECT_EQ(p.voice().sample, nullptr); }},
        {"ECx cuts at tick x",
         {at(0, {noteC4, 1, 0, 0xE, 0xC2})},
         2,
         [](FullPlayer& p) {
             EXPECT_EQ(p.voice().volume, 127);
             p.tick();
             EXPECT_EQ(p.voice().volume, 0);
         }},
        {"EDx starts the note at tick x",
         {at(0, {noteC4, 1, 0, 0xE, 0xD3})},
         3,
         [](FullPlayer& p) {
             EXPECT_EQ(p.voice().sample, nullptr);
             p.tick();
             EXPECT_NE(p.voice().sample, nullptr);
         }},
        {"Gxx sets, Hxy slides the global volume",
         {at(0, {noteC4, 1, 0, 0x10, 0x30}), at(1, {0, 0, 0, 0x11, 0x02})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.song->globalVolume, 48 - 5 * 2); }},
        {"8xx sets the pan",
         {at(0, {noteC4, 1, 0, 0x8, 0xC0})},
         1,
         [](FullPlayer& p) { EXPECT_EQ(p.voice().pan, 0xC0); }},
        {"Pxy slides the pan right by x",
         {at(0, {noteC4, 1, 0, 0x19, 0x30})},
         6,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().pan, 128 + 5 * 3); }},
        {"Axy slides the volume, EAx/EBx once",
         {at(0, {noteC4, 1, 0x30, 0xA, 0x02}), at(1, {0, 0, 0, 0xE, 0xA5})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().volume, 32 - 10 + 5); }},
        {"volume column 6x slides on later ticks only, 8x once",
         {at(0, {noteC4, 1, 0x62}), at(1, {0, 0, 0x83})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().volume, 64 - 10 - 3); }},
        {"Cxx stops at 64",
         {at(0, {noteC4, 1, 0, 0xC, 0x50})},
         1,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().volume, 64); }},
        // The counter runs from the note's first tick: retriggers on ticks 1, 3, 5.
        {"Rxy retriggers every y ticks, changing the volume by x",
         {at(0, {noteC4, 1, 0, 0x1B, 0x12})},
         1,
         [](FullPlayer& p) {
             EXPECT_EQ(p.channel().volume, 64);
             for (int volume : {63, 63, 62, 62, 61}) {
                 p.tick();
                 EXPECT_EQ(p.channel().volume, volume) << "tick " << p.song->tick - 1;
             }
         }},
        {"Rxy remembers y but takes x as written",
         {at(0, {noteC4, 1, 0, 0x1B, 0x13}), at(1, {0, 0, 0, 0x1B, 0x02})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().volume, 62); }},
        // On 3 later ticks, off 2; a first tick keeps the state, and a note
        // left off stays off after the tremor ends.
        {"Txy tremor",
         {at(0, {noteC4, 1, 0, 0x1D, 0x21}), at(1, {0, 0, 0, 0x1D, 0})},
         0,
         [](FullPlayer& p) {
             for (int t = 0; t < 18; ++t) {
                 p.tick();
                 bool on = t <= 3 || (t >= 7 && t <= 9);
                 EXPECT_EQ(p.voice().volume, on ? 127 : 0) << "tick " << t;
             }
         }},
        // Glissando: 16 units a tick from 4608 towards 4480 sound as the
        // nearest semitone: 4592 and 4576 as 4608, 4560 as 4544.
        {"E31 glissando: the glide sounds in semitones",
         {at(0, {noteC4, 1, 0, 0xE, 0x31}), at(1, {noteD4, 0, 0, 0x3, 0x04})},
         8,
         [](FullPlayer& p) {
             EXPECT_EQ(stepOf(p.voice()), linearStep(4608));
             p.ticks(2);
             EXPECT_EQ(stepOf(p.voice()), linearStep(4544));
         }},
        // Ramp: from 0 the period rises 8 x depth / 32 a step of 4 phase units.
        {"E41 vibrato ramp",
         {at(0, {noteC4, 1, 0, 0xE, 0x41}), at(1, {0, 0, 0, 0x4, 0x48})},
         8,
         [](FullPlayer& p) {
             EXPECT_EQ(stepOf(p.voice()), linearStep(4608));
             p.tick();
             EXPECT_EQ(stepOf(p.voice()), linearStep(4616));
         }},
        // Tremolo ramp, depth 8: +q for q = 0..28 (4 a later tick; a first
        // tick reads the phase without moving it), then falling from 0.
        {"E71 tremolo ramp",
         {at(0, {noteC4, 1, 0x30, 0xE, 0x71}), at(1, {0, 0, 0, 0x7, 0x48}), at(2, {0, 0, 0, 0x7, 0})},
         16,
         [](FullPlayer& p) {
             EXPECT_EQ(p.voice().volume, voiceVolume(32 + 28, 64, 65536));
             p.ticks(2);
             EXPECT_EQ(p.voice().volume, voiceVolume(32 - 4, 64, 65536));
         }},
        {"3xx glides to the note without restarting it",
         {at(0, {noteC4, 1}), at(1, {noteC4 + 1, 0, 0, 0x3, 0x04})},
         12,
         [](FullPlayer& p) { EXPECT_EQ(p.channel().period, 4608 - 64); }},
        // By the ticks left in the row, (6 - tick) mod 3: the note, +y, +x.
        {"0xy arpeggio at speed 6: note, +y, +x semitones",
         {at(0, {noteC4, 1, 0, 0x0, 0x47})},
         2,
         [](FullPlayer& p) {
             EXPECT_EQ(stepOf(p.voice()), linearStep(4608 - 7 * 64));
             p.tick();
             EXPECT_EQ(stepOf(p.voice()), linearStep(4608 - 4 * 64));
             p.tick();
             EXPECT_EQ(stepOf(p.voice()), linearStep(4608));
         }},
        {"a note alone keeps the volume; an instrument alone resets it",
         {at(0, {noteC4, 1, 0x20}), at(1, {noteD4}), at(2, {0, 1})},
         7,
         [](FullPlayer& p) {
             EXPECT_EQ(p.channel().volume, 16);
             p.ticks(6);
             EXPECT_EQ(p.channel().volume, 64);
         }},
        {"a key-off beside an instrument resets the volume; without an envelope the note sounds on",
         {at(0, {noteC4, 1, 0x20}), at(1, {cellKeyOff, 1})},
         7,
         [](FullPlayer& p) {
             EXPECT_EQ(p.channel().volume, 64);
             EXPECT_FALSE(p.channel().keyOn);
         }},
        {"after key-off a note alone stays released",
         {at(0, {noteC4, 1}), at(1, {cellKeyOff}), at(2, {noteD4})},
         13,
         [](FullPlayer& p) { EXPECT_EQ(p.voice().volume, 0); }},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        FullPlayer player(fullModule(c.cells));
        ASSERT_TRUE(player.song);
        player.ticks(c.ticks);
        c.check(player);
    }
}

TEST(FullLevel, SampleOffsetPastTheLoopEndStopsTheNote)
{
    // A 1024-frame sample looping over its first 512: 901 starts at 256,
    // 903 (768) lies past the loop's end.
    for (auto [param, plays] : {std::pair{0x01, true}, {0x03, false}}) {
        XmModule m = fullModule({at(0, {noteC4, 1, 0, 0x9, std::uint8_t(param)})});
        m.instruments[0].samples[0].loopLength = 512;
        FullPlayer player(m);
        player.tick();
        EXPECT_EQ(player.voice().sample != nullptr, plays) << param;
        if (plays) {
            EXPECT_EQ(player.voice().position, 256u);
        }
    }
}

TEST(FullLevel, AmigaPeriodsSoundC4At8363Hz)
{
    XmModule m = fullModule({at(0, {noteC4, 1, 0, 0x2, 0x10})});
    m.flags = 0;
    FullPlayer player(m);
    player.tick();
    EXPECT_EQ(player.channel().period, 1712);
    EXPECT_EQ(stepOf(player.voice()), stepOf(8363));
    player.tick(); // 2xx: 4 x 16 = 64 units a tick
    EXPECT_EQ(stepOf(player.voice()), stepOf(std::uint64_t(8363.0 * 1712 / (1712 + 64))));
}

// ---------------------------------------------------------------- row flow

// The (order, row) of each row played, for the first count rows.
std::vector<std::pair<int, int>> rowsPlayed(const XmModule& m, int count)
{
    FullPlayer player(m);
    std::vector<std::pair<int, int>> rows;
    while (int(rows.size()) < count) {
        bool first = player.song->tick == 0;
        player.tick();
        if (first)
            rows.emplace_back(player.song->order, player.song->row);
    }
    return rows;
}

TEST(FullLevel, RowFlow)
{
    using Rows = std::vector<std::pair<int, int>>;
    struct Case {
        std::string name;
        std::vector<XmPlacedCell> cells; // in pattern 0 of two 4-row patterns
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"E6x loops x more times",
         {at(1, {0, 0, 0, 0xE, 0x60}), at(2, {0, 0, 0, 0xE, 0x62})},
         {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}},
        {"Dxx breaks to a decimal row of the next order", {at(0, {0, 0, 0, 0xD, 0x02})}, {{0, 0}, {1, 2}, {1, 3}}},
        {"Bxx with Dxx: the order from B, the row from D",
         {at(1, {0, 0, 0, 0xB, 0x00}), at(1, {0, 0, 0, 0xD, 0x03}, 1)},
         {{0, 0}, {0, 1}, {0, 3}, {1, 0}}},
        // One target row, set in channel order: the loop's start after D's row.
        {"Dxx beside a later E6x jump: the next order at the loop's start",
         {at(2, {0, 0, 0, 0xD, 0x02}), at(2, {0, 0, 0, 0xE, 0x62}, 1)},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
        {"a break past the pattern's end goes to row 0", {at(0, {0, 0, 0, 0xD, 0x10})}, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmModule m = fullModule(c.cells, 4, 2);
        m.patterns.push_back(XmPattern{4, {}});
        EXPECT_EQ(rowsPlayed(m, int(c.rows.size())), c.rows);
    }
}

TEST(FullLevel, PatternDelayRepeatsTheRowsTicks)
{
    // EE2 at speed 6: row 0 lasts 18 ticks; its note is not played again.
    XmModule m = fullModule({at(0, {noteC4, 1, 0, 0xE, 0xE2})});
    FullPlayer player(m);
    player.ticks(17);
    EXPECT_EQ(player.song->row, 0);
    EXPECT_NE(player.song->tick, 0);
    player.tick();
    EXPECT_EQ(player.song->tick, 0);
    player.tick();
    EXPECT_EQ(player.song->row, 1);
}

} // namespace
