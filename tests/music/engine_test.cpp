// The playback engine: tempo, period scales, rows and orders, notes and
// voices, and the module faults it must play through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <utility>

#include "music/stream.h"
#include "tick_player.h"

namespace {

// ---------------------------------------------------------------- tempo

TEST(SetBpm, FramesPerTick)
{
    setOutputRate(testRate);
    Song song{};
    for (auto [bpm, frames] : {std::pair{125, 882}, {128, 861}, {255, 432}, {32, 3445}}) {
        setBpm(song, bpm);
        EXPECT_EQ(song.bpm, bpm);
        EXPECT_EQ(song.samplesPerTick, frames) << "bpm " << bpm;
    }
    for (int bpm = 1; bpm <= 255; ++bpm) {
        setBpm(song, bpm);
        EXPECT_EQ(song.samplesPerTick, 110250 / bpm) << "bpm " << bpm;
    }
}

TEST(SetBpm, ATickIsAtLeastOneFrame)
{
    setOutputRate(100); // 255 BPM: 0.98 frames per tick
    Song song{};
    setBpm(song, 255);
    EXPECT_EQ(song.samplesPerTick, 1);
}

TEST(SetBpm, SpeedAndTempoEffect)
{
    struct Case {
        std::uint8_t param;
        int speed;
        int samplesPerTick;
    };
    for (Case c : {Case{0x00, 0, 882}, Case{0x1F, 31, 882}, Case{0x20, 6, 3445}}) {
        TickPlayer player(moduleWith({at(0, {noteC4, 1, 0, 0x0F, c.param})}));
        player.ticks(1);
        EXPECT_EQ(player.song->speed, c.speed) << "F" << int(c.param);
        EXPECT_EQ(player.song->samplesPerTick, c.samplesPerTick) << "F" << int(c.param);
    }
}

TEST(AdvanceTick, SpeedZeroMakesEveryTickARow)
{
    TickPlayer player(moduleWith({at(0, {0, 0, 0, 0x0F, 0x00})}, 8));
    for (int row = 0; row < 4; ++row) {
        player.ticks(1);
        EXPECT_EQ(player.song->row, row);
        EXPECT_EQ(player.song->tick, 0);
    }
}

// ---------------------------------------------------------------- periods

TEST(AmigaPeriod, Examples)
{
    struct Case {
        int note;
        int finetune;
        int period;
    };
    for (Case c : {Case{48, 0, 1712}, Case{48, -48, 1749}, Case{48, 16, 1700}, Case{48, 127, 1616},
                   Case{48, -128, 1813}, Case{0, 0, 27392}, Case{95, 0, 113}, Case{60, 0, 856},
                   // Note 0 has no semitone below: a negative finetune leans on the one above.
                   Case{0, -128, 27392 + (27392 - 25854)},
                   // An arpeggio above the top note: the period runs out to 0.
                   Case{255 + 15, 0, 0}}) {
        EXPECT_EQ(amigaPeriod(c.note, c.finetune), c.period) << c.note << " " << c.finetune;
    }
}

TEST(PeriodScales, NotePeriodAndFrequency)
{
    // The steps below are stepOf(Hz); C-4's worked out by hand: 8362 x 2^32 /
    // 44,100 = 814,388,129.4, truncated.
    ASSERT_EQ(stepOf(8362), 814388129u);
    struct Case {
        std::uint16_t flags;
        std::int8_t finetune;
        std::int8_t relativeNote;
        int period;
        std::uint64_t hz;
    };
    for (Case c : {Case{0, 0, 0, 1712, 8362}, Case{0, 16, 0, 1700, 14317056 / 1700},
                   Case{0, -48, 0, 1749, 14317056 / 1749}, Case{0, 0, 12, 856, 14317056 / 856},
                   Case{1, 0, 0, 4608, 8363}, Case{1, -48, 0, 4632, 0}, Case{1, -3, 0, 4609, 0},
                   Case{1, 127, 0, 4545, 0}, Case{1, 0, 12, 3840, 16726}, Case{1, 0, -12, 5376, 4181}}) {
        XmModule module = moduleWith({at(0, {noteC4, 1})});
        module.flags = c.flags;
        module.instruments[0].samples[0].finetune = c.finetune;
        module.instruments[0].samples[0].relativeNote = c.relativeNote;
        TickPlayer player(module);
        player.ticks(1);
        EXPECT_EQ(channels[0].period, c.period) << c.flags << " " << int(c.finetune);
        if (c.hz) {
            EXPECT_EQ(stepOf(*channels[0].voice), stepOf(c.hz)) << c.flags << " " << int(c.finetune);
        }
    }
}

// An arpeggio's offset raises the pitch on both scales, though it is added
// to the linear exponent and to the Amiga divisor.
TEST(PeriodScales, PeriodDeltaRaisesThePitch)
{
    for (std::uint16_t flags : {0, 1}) {
        XmModule module = moduleWith({at(0, {noteC4, 1, 0, 0x0, 0x37})});
        module.flags = flags;
        TickPlayer player(module);
        player.ticks(2);
        // Linear: 8363 x 2^(192/768); Amiga: 14,317,056 / period of D#-4.
        std::uint64_t hz = flags ? 9945 : 14317056 / amigaPeriod(48 + 3, 0);
        EXPECT_EQ(stepOf(mixer.voices[0]), stepOf(hz)) << "flags " << flags;
    }
}

// Period 1 (note 176 on the Amiga scale) is 14,317,056 Hz, above the
// 256 frames per output frame the mixer can step; period 0 has no frequency.
TEST(PeriodScales, FrequencyLimits)
{
    XmModule module = moduleWith({at(0, {50, 1}), at(1, {80, 1})});
    module.instruments[0].samples[0].relativeNote = 127;
    TickPlayer player(module);
    player.ticks(1);
    EXPECT_EQ(channels[0].period, 1);
    EXPECT_EQ(stepOf(*channels[0].voice), stepOf(256 * testRate - 1));
    EXPECT_EQ(channels[0].voice->increment, 255);

    std::uint64_t before = stepOf(*channels[0].voice);
    player.ticks(6);
    EXPECT_EQ(channels[0].period, 0);
    EXPECT_EQ(stepOf(*channels[0].voice), before);
}

// Vibrato below period 1 makes the Amiga division negative: 100 Hz.
TEST(PeriodScales, FrequenciesBelow100HzPlayAt100Hz)
{
    XmModule module = moduleWith({at(0, {50, 1, 0, 0x4, 0x8F})});
    module.instruments[0].samples[0].relativeNote = 127;
    TickPlayer player(module);
    player.ticks(3);
    EXPECT_EQ(channels[0].period + channels[0].periodDelta, 1 - 84);
    EXPECT_EQ(stepOf(*channels[0].voice), stepOf(100));
}

// ---------------------------------------------------------------- orders and rows

struct Position {
    int order;
    int row;
    bool operator==(const Position&) const = default;
};

std::vector<Position> positionsOver(TickPlayer& player, int ticks)
{
    std::vector<Position> positions;
    for (int i = 0; i < ticks; ++i) {
        player.ticks(1);
        positions.push_back({player.song->order, player.song->row});
    }
    return positions;
}

XmModule rowsModule(std::vector<int> rowCounts, std::vector<std::uint8_t> orders)
{
    XmModule module;
    module.defaultSpeed = 1;
    for (int rows : rowCounts)
        module.patterns.push_back(XmPattern{rows, {}});
    module.orders = std::move(orders);
    module.instruments.push_back(XmInstrument::single(loopedTone()));
    return module;
}

TEST(Orders, TheEndContinuesAtTheRestartPosition)
{
    XmModule module = rowsModule({2, 2}, {0, 1});
    module.restartPosition = 1;
    TickPlayer player(module);
    EXPECT_EQ(positionsOver(player, 6), (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 0}, {1, 1}}));
}

TEST(Orders, ARestartPositionOutsideTheSongContinuesAtOrderZero)
{
    XmModule module = rowsModule({2, 2}, {0, 1});
    module.restartPosition = 2;
    TickPlayer player(module);
    EXPECT_EQ(positionsOver(player, 5), (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}}));
}

TEST(PatternBreak, GoesToItsRowOfTheNextOrder)
{
    for (auto [param, row] : {std::pair{0x40, 40}, {0x64, 0}, {0x1F, 25}, {0x00, 0}}) {
        XmModule module = rowsModule({64, 64}, {0, 1});
        module.patterns[0].cells = {at(0, {0, 0, 0, 0x0D, std::uint8_t(param)})};
        TickPlayer player(module);
        EXPECT_EQ(positionsOver(player, 2), (std::vector<Position>{{0, 0}, {1, row}})) << "D" << param;
    }
}

TEST(PatternBreak, TheLaterChannelWins)
{
    XmModule module = rowsModule({64, 64}, {0, 1});
    module.channelCount = 2;
    module.patterns[0].cells = {at(0, {0, 0, 0, 0x0D, 0x20}, 1), at(0, {0, 0, 0, 0x0D, 0x10}, 0)};
    TickPlayer player(module);
    EXPECT_EQ(positionsOver(player, 2), (std::vector<Position>{{0, 0}, {1, 20}}));
}

TEST(PatternBreak, InTheLastOrderContinuesAtOrderZero)
{
    XmModule module = rowsModule({8, 8}, {0, 1});
    module.restartPosition = 1;
    module.patterns[1].cells = {at(0, {0, 0, 0, 0x0D, 0x05})};
    module.defaultSpeed = 3; // the row's later ticks still play the current row
    TickPlayer player(module);
    player.ticks(8 * 3);
    EXPECT_EQ(positionsOver(player, 4), (std::vector<Position>{{1, 0}, {1, 0}, {1, 0}, {0, 5}}));
}

// A break past the next pattern's end and a pattern of no rows read empty
// cells; the next row step moves on to the following order.
TEST(Rows, RowsOutsideAPatternReadAsEmptyCells)
{
    XmModule module = rowsModule({1, 8, 0}, {0, 1, 2});
    module.patterns[0].cells = {at(0, {noteC4, 1, 0, 0x0D, 0x40})};
    module.patterns[1].cells = {at(7, {noteD4, 1})};
    TickPlayer player(module);
    EXPECT_EQ(positionsOver(player, 4), (std::vector<Position>{{0, 0}, {1, 40}, {2, 0}, {0, 0}}));
    EXPECT_EQ(channels[0].noteIndex, noteC4 - 1);
}

// With no order in use nothing names a stored pattern: order 0 plays as 64
// empty rows, again and again.
TEST(Orders, AMissingPatternPlaysAs64EmptyRows)
{
    XmModule module = rowsModule({4}, {7});
    module.songLengthField = 0;
    TickPlayer player(module);
    ASSERT_TRUE(player.song);
    ASSERT_EQ(player.song->patternCount, 1);
    std::vector<Position> positions = positionsOver(player, 65);
    EXPECT_EQ(positions[63], (Position{0, 63}));
    EXPECT_EQ(positions[64], (Position{0, 0}));
    EXPECT_EQ(channels[0].voice->sample, nullptr);
}

// ---------------------------------------------------------------- notes and voices

XmModule twoInstruments(std::vector<XmPlacedCell> cells)
{
    XmModule module = moduleWith(std::move(cells), 8);
    XmSample other = loopedTone();
    other.volume = 32;
    module.instruments.push_back(XmInstrument::single(other));
    return module;
}

const Sample* sampleOf(const Song& song, int instrument)
{
    return song.instruments[instrument - 1].samples[0];
}

TEST(Notes, ToneportamentoKeepsTheNoteAndDoesNotRestart)
{
    TickPlayer player(twoInstruments({at(0, {noteC4, 1}), at(1, {noteD4, 2, 0, 0x03, 0x08})}));
    player.ticks(6);
    mixer.voices[0].position = 3;
    player.ticks(1);
    EXPECT_EQ(channels[0].instrumentIndex, 0);
    EXPECT_EQ(channels[0].noteIndex, noteC4 - 1);
    EXPECT_EQ(channels[0].period, 1712);
    EXPECT_EQ(channels[0].notePeriod, amigaPeriod(noteD4 - 1, 0));
    EXPECT_EQ(channels[0].voice, &mixer.voices[0]);
    EXPECT_EQ(mixer.voices[0].sample, sampleOf(*player.song, 1));
    EXPECT_EQ(mixer.voices[0].position, 3u);
}

TEST(Notes, Effect5RestartsTheOldSampleAtTheOldPeriod)
{
    TickPlayer player(twoInstruments({at(0, {noteC4, 1}), at(1, {noteD4, 2, 0, 0x05, 0x00})}));
    player.ticks(7);
    EXPECT_EQ(channels[0].instrumentIndex, 0);
    EXPECT_EQ(channels[0].noteIndex, noteC4 - 1);
    EXPECT_EQ(channels[0].period, 1712);
    ASSERT_EQ(channels[0].voice, &mixer.voices[32]);
    EXPECT_EQ(mixer.voices[32].sample, sampleOf(*player.song, 1));
    EXPECT_EQ(mixer.voices[32].position, 0u);
    EXPECT_EQ(stepOf(mixer.voices[32]), stepOf(8362));
}

TEST(Notes, VolumeColumnTonePortamentoChangesPitchAtOnce)
{
    TickPlayer player(moduleWith({at(0, {noteC4, 1}), at(1, {noteD4, 0, 0xF2})}));
    player.ticks(6);
    mixer.voices[0].position = 3;
    player.ticks(1);
    int period = amigaPeriod(noteD4 - 1, 0);
    EXPECT_EQ(channels[0].period, period);
    EXPECT_EQ(channels[0].voice, &mixer.voices[0]);
    EXPECT_EQ(mixer.voices[0].position, 3u);
    EXPECT_EQ(stepOf(mixer.voices[0]), stepOf(14317056 / period));
}

TEST(Notes, ARetriggerFadesTheOldVoiceOnItsPartner)
{
    TickPlayer player(moduleWith({at(0, {noteC4, 1}), at(1, {noteD4, 1}), at(2, {noteC4, 1})}));
    player.ticks(1);
    EXPECT_EQ(channels[0].voice, &mixer.voices[0]);
    mixer.voices[0].rampLeft = 63 * 256;
    mixer.voices[0].position = 3;

    player.ticks(6);
    ASSERT_EQ(channels[0].voice, &mixer.voices[32]);
    EXPECT_EQ(mixer.voices[32].index, 32);
    EXPECT_EQ(mixer.voices[32].position, 0u);
    EXPECT_EQ(mixer.voices[32].rampLeft, 0);
    EXPECT_EQ(mixer.voices[32].leftVolume, 63);
    EXPECT_EQ(mixer.voices[32].pan, 128);
    // The old sound plays on where it was and ramps down to silence.
    EXPECT_EQ(mixer.voices[0].sample, sampleOf(*player.song, 1));
    EXPECT_EQ(mixer.voices[0].position, 3u);
    EXPECT_EQ(mixer.voices[0].rampLeft, 63 * 256);
    EXPECT_EQ(mixer.voices[0].volume, 0);
    EXPECT_EQ(mixer.voices[0].leftVolume, 0);
    EXPECT_EQ(mixer.voices[0].rightVolume, 0);

    player.ticks(6);
    EXPECT_EQ(channels[0].voice, &mixer.voices[0]);
    EXPECT_EQ(mixer.voices[32].leftVolume, 0);
}

// The instrument reset runs first, the key-off after it.
TEST(Notes, KeyOffWithAnInstrumentInOneCellIsSilent)
{
    for (XmCell cell : {XmCell{cellKeyOff, 1}, XmCell{noteC4, 1, 0, 0x14, 0x05}}) {
        XmModule module = moduleWith({at(0, {noteC4, 1}), at(1, cell)});
        module.instruments[0].fadeout = 0x100;
        TickPlayer player(module);
        player.ticks(7);
        EXPECT_EQ(channels[0].keyOff, 1);
        EXPECT_EQ(channels[0].envelopeVolume, 0);
        EXPECT_EQ(channels[0].fadeVolume, 65536 - 0x200);
        EXPECT_EQ(channels[0].voice->volume, 0);
        EXPECT_EQ(channels[0].voice->leftVolume, 0);
        player.ticks(1);
        EXPECT_EQ(channels[0].fadeVolume, 65536 - 2 * 0x200);
    }
}

// Pan 0 is hard left and 255 hard right. Where the centre's shares differ
// (effect C80, volume 128, is a voice volume of 255) the right gets the larger.
TEST(Notes, VoiceVolumeAndPan)
{
    struct Case {
        std::uint8_t setVolume; // effect C's parameter, 0 for none
        std::uint8_t panning;
        int volume, left, right;
    };
    for (Case c : {Case{0, 128, 127, 63, 63}, Case{0x80, 128, 255, 127, 128}, Case{0, 0, 127, 127, 0},
                   Case{0, 255, 127, 0, 127}, Case{0, 64, 127, 95, 31}}) {
        XmCell cell{noteC4, 1};
        if (c.setVolume != 0)
            cell = {noteC4, 1, 0, 0xC, c.setVolume};
        XmModule module = moduleWith({at(0, cell)});
        module.instruments[0].samples[0].panning = c.panning;
        TickPlayer player(module);
        player.ticks(1);
        SCOPED_TRACE(testing::Message() << "pan " << int(c.panning) << ", C" << std::hex << int(c.setVolume));
        EXPECT_EQ(mixer.voices[0].volume, c.volume);
        EXPECT_EQ(mixer.voices[0].pan, c.panning);
        EXPECT_EQ(mixer.voices[0].leftVolume, c.left);
        EXPECT_EQ(mixer.voices[0].rightVolume, c.right);
    }
}

// Through the real path: playSong primes two seconds of the ring.
TEST(Notes, TheFirstRowWithoutInstrumentsIsSilent)
{
    for (std::uint8_t instrument : {0, 1}) {
        SongPtr song(loadXm(writeXm(moduleWith({at(0, {noteC4, instrument})}))));
        setOutputRate(testRate);
        ASSERT_TRUE(playSong(song.get()));
        bool silent =
            std::all_of(sound.outputRing.begin(), sound.outputRing.end(), [](std::int16_t s) { return s == 0; });
        EXPECT_EQ(silent, instrument == 0) << "instrument " << int(instrument);
        stopSong(song.get());
    }
}

// playSong starts a song afresh: played again without setOutputRate between,
// it primes the same ring as the first time, on either level. The voices go
// back to rest with the channels: a tone still sounding (a note on row 8,
// 1 s in) must not ramp down from frame 0 the second time, and the intro's
// module, stopped 20 s in, must not go on with the voices it had then (all
// but a few dozen of the ring's values differed).
TEST(Notes, ASongPlayedAgainPrimesTheSameRing)
{
    const std::vector<std::uint8_t> lateNote = writeXm(moduleWith({at(8, {noteC4, 1})}, 64));
    for (bool intro : {false, true}) {
        for (PlayLevel level : {PlayLevel::intro, PlayLevel::full}) {
            SCOPED_TRACE(std::string(intro ? "the intro's module" : "a note on row 8") +
                         (level == PlayLevel::intro ? ", intro level" : ", full level"));
            if (intro)
                registerResourceStreamOps();
            SongPtr song(intro ? loadSong("XM", level) : loadXm(lateNote, level));
            ASSERT_NE(song, nullptr);
            setOutputRate(testRate);
            ASSERT_TRUE(playSong(song.get()));
            const std::vector<std::int16_t> first = sound.outputRing;
            for (int b = 0; b < 1000; ++b)
                mixBlock();
            ASSERT_TRUE(playSong(song.get()));
            const auto differing = std::inner_product(first.begin(), first.end(), sound.outputRing.begin(),
                                                      std::size_t{0}, std::plus<>(), std::not_equal_to<>());
            EXPECT_EQ(differing, 0u) << "of " << first.size() << " values";
            stopSong(song.get());
        }
    }
}

// Cell notes 98..254 lie beyond the 96 keymap entries; keymap entries of 16
// or more beyond the 16 sample slots.
TEST(Notes, NotesAndSlotsBeyondTheKeymapSelectTheEmptySample)
{
    TickPlayer beyondKeymap(moduleWith({at(0, {120, 1})}));
    beyondKeymap.ticks(1);
    EXPECT_EQ(channels[0].noteIndex, 119);
    EXPECT_EQ(channels[0].voice->sample, &emptySample);

    XmModule module = moduleWith({at(0, {noteC4, 1})});
    module.instruments[0].keymap[noteC4 - 1] = 16;
    TickPlayer beyondSlots(module);
    beyondSlots.ticks(1);
    EXPECT_EQ(channels[0].voice->sample, &emptySample);
}

TEST(Notes, InstrumentsBeyondTheSongSelectTheEmptySample)
{
    TickPlayer player(moduleWith({at(0, {noteC4, 9})}));
    player.ticks(1);
    EXPECT_EQ(channels[0].instrumentIndex, 8);
    EXPECT_EQ(channels[0].voice->sample, &emptySample);
    EXPECT_EQ(channels[0].voice->volume, 0);
}

} // namespace
