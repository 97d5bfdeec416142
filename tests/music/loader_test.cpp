/*
 * Checks what the module loader makes of XM bytes, both the songs it accepts and the files it
 * refuses. A test describes a module as an XmModule, writeXm turns it into bytes, and loadXm hands
 * those to the loader, which gives back a Song or null. Values that the writer would not produce
 * by itself are forced through the module's override fields or patched into the finished bytes. A
 * refusal is read from lastLoadFailure, which holds the outcome of the latest load, so it must be
 * asked before anything else is loaded. One test also plays its song, to see what freeing it does
 * to the global mixer's voices.
 */
#include "music/song.h"

#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"

#include "load_xm.h"

#include <gtest/gtest.h>

namespace {

// Loads at the intro's level, the default of loadXm. The temporary vector from writeXm lives until
// the end of the full expression, so the bytes outlast the load as loadXm demands. A refused
// module gives an empty SongPtr, which is why the tests assert on it before looking inside.
SongPtr load(const XmModule& m)
{
    return SongPtr(loadXm(writeXm(m)));
}

// The base that most loader tests alter in one or two places: 4 rows without a cell and no
// instruments.
XmModule oneEmptyPattern(int channels = 2)
{
    XmModule m;
    m.channelCount = channels;
    m.patterns.push_back(XmPattern{4, {}});
    return m;
}

TEST(Loader, ReadsTheHeader)
{
    XmModule m = oneEmptyPattern(4);
    m.flags = 1;
    m.defaultSpeed = 3;
    m.defaultBpm = 140;
    m.restartPosition = 1;
    // Three orders that all name pattern 0 keep the two counts apart: the song length is 3 while
    // only 1 pattern exists.
    m.orders = {0, 0, 0};
    m.instruments.push_back(XmInstrument{});
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songLength, 3);
    EXPECT_EQ(song->restartPosition, 1);
    EXPECT_EQ(song->channelCount, 4);
    EXPECT_EQ(song->flags, 1);
    EXPECT_EQ(song->defaultSpeed, 3);
    EXPECT_EQ(song->defaultBpm, 140);
    EXPECT_EQ(song->defaultGlobalVolume, 64);
    EXPECT_EQ(song->instrumentCount, 1);
    EXPECT_EQ(song->usedPatternCount, 1);
    EXPECT_EQ(song->patternCount, 1);
    EXPECT_NE(song->tickHandler, nullptr);
    EXPECT_EQ(song->speed, 0); // the playback position is left for playSong
    EXPECT_EQ(song->nextRow, 0);
}

TEST(Loader, UnpacksCells)
{
    XmModule m = oneEmptyPattern(2);
    // Row 0: the bare mask 0x80 (empty) and a mask with instrument and effect;
    // row 1: an unmasked note 0 cell and an unmasked note 97 with instrument 200.
    m.patterns[0].rowCount = 2;
    // The top bit of a cell's first byte decides how it is read. 0x8A is 0x80 + 0x02 + 0x08, so an
    // instrument (5) and an effect (0x0F) follow and the other fields are 0. The bytes 0 and 97
    // lack that bit: each is the note itself, with four more bytes behind it. That uses 1 + 3 + 5
    // + 5 = 14 bytes for the 2 x 2 cells. Note 97 loads as 255 and instrument 200 as 0, while 5 is
    // kept although the module has no instruments.
    m.patterns[0].packedData = std::vector<std::uint8_t>{0x80, 0x8A, 5, 0x0F, 0, 1, 2, 3, 4, 97, 200, 0x65, 0x14, 9};
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    const std::vector<Note>& n = song->patterns[0].notes;
    ASSERT_EQ(n.size(), 4u);
    auto same = [](const Note& a, Note b) {
        return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume && a.effect == b.effect &&
            a.effectParam == b.effectParam;
    };
    EXPECT_TRUE(same(n[0], {0, 0, 0, 0, 0}));
    EXPECT_TRUE(same(n[1], {0, 5, 0, 0x0F, 0}));
    EXPECT_TRUE(same(n[2], {0, 1, 2, 3, 4}));
    EXPECT_TRUE(same(n[3], {255, 0, 0x65, 0x14, 9}));
}

TEST(Loader, PatternsBeyondTheStoredCountAndEmptyPatterns)
{
    XmModule m = oneEmptyPattern(3);
    m.patterns[0].rowCount = 2;
    m.patterns[0].packedData = std::vector<std::uint8_t>{};         // packed size 0: nothing follows
    m.patterns.push_back(XmPattern{1, {{0, 2, {49, 1, 0, 0, 0}}}}); // stored, not in the orders
    // Order 3 is the highest, so the song needs patterns 0 to 3 although two are stored. Patterns
    // 2 and 3 are made up as 64 empty rows, 64 x 3 = 192 cells each. Pattern 0 keeps its stored 2
    // rows, 2 x 3 = 6 cells, even with no packed data.
    m.orders = {0, 3};
    m.instruments.push_back(XmInstrument{});
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->usedPatternCount, 4);
    EXPECT_EQ(song->patternCount, 4);
    EXPECT_EQ(song->patterns[0].rowCount, 2);
    EXPECT_EQ(song->patterns[0].notes.size(), 6u);
    EXPECT_EQ(song->patterns[1].notes[2].note, 49);
    for (int p : {2, 3}) {
        EXPECT_EQ(song->patterns[p].rowCount, 64);
        EXPECT_EQ(song->patterns[p].notes.size(), 64u * 3);
    }
    EXPECT_EQ(song->instrumentCount, 1); // read where the last pattern ended
}

TEST(Loader, HeaderSizeMovesThePatternData)
{
    // The size counts from its own field at offset 60, so the patterns start at 60 + 276 = 336 or
    // at 60 + 300 = 360. A loader with a fixed start would read the 24 extra bytes of the second
    // case as a pattern header.
    for (std::uint32_t headerSize : {276u, 300u}) {
        XmModule m = oneEmptyPattern(1);
        m.headerSize = headerSize;
        m.patterns[0] = XmPattern{1, {{0, 0, {10, 0, 0, 0, 0}}}};
        SongPtr song = load(m);
        ASSERT_TRUE(song) << headerSize;
        EXPECT_EQ(song->patterns[0].notes[0].note, 10) << headerSize;
    }
}

TEST(Loader, InstrumentWithoutSamplesConsumesItsHeader)
{
    XmModule m = oneEmptyPattern();
    XmInstrument empty;
    empty.headerSize = 40; // larger than the 29 bytes read of it
    m.instruments.push_back(empty);
    // This second instrument shows where the first one ended. Going on after 29 bytes instead of
    // the stored 40 would take the remaining 11 for the start of this header.
    m.instruments.push_back(XmInstrument::single(XmSample::pcm8({1, 2})));
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    const Instrument& i = song->instruments[0];
    EXPECT_EQ(i.sampleCount, 0);
    // Slots without a sample hold the address of the shared emptySample and not null, so a keymap
    // entry that names an unused slot still leads to a Sample.
    for (const Sample* s : i.samples)
        EXPECT_EQ(s, &emptySample);
    for (std::uint8_t k : i.keymap)
        EXPECT_EQ(k, 0);
    EXPECT_EQ(song->instruments[1].sampleCount, 1);
    EXPECT_EQ(song->instruments[1].samples[0]->length, 2u);
    EXPECT_EQ(song->instruments[1].samples[1], &emptySample);
}

TEST(Loader, InstrumentFields)
{
    XmModule m = oneEmptyPattern();
    XmInstrument ins = XmInstrument::single(XmSample::pcm8({1}));
    ins.fadeout = 0x0100;
    ins.keymap[5] = 3;
    // One point is too few for an envelope, so its flags are cleared from 7 to 0. The panning
    // envelope has two points and keeps its 5.
    ins.volumePointCount = 1;
    ins.volumeEnvelopeFlags = 7;
    ins.panningPointCount = 2;
    ins.panningEnvelopeFlags = 5;
    m.instruments.push_back(ins);
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    const Instrument& i = song->instruments[0];
    // The loader doubles the stored fadeout: 0x0100 becomes 0x0200.
    EXPECT_EQ(i.fadeout, 0x0200);
    EXPECT_EQ(i.keymap[5], 3);
    EXPECT_EQ(i.volumeEnvelopeFlags, 0);
    EXPECT_EQ(i.panningEnvelopeFlags, 5);
}

TEST(Loader, SampleDeltaDecoding)
{
    // Raw bytes are given here, so these are the stored deltas and not sample values. As signed
    // bytes they are 10, 5 and -5, which sum to 10, 15 and 10. Eight-bit values are then widened
    // by 256, giving 2560, 3840 and 2560.
    XmSample eight;
    eight.rawData = std::vector<std::uint8_t>{10, 5, 251};
    XmSample sixteen;
    sixteen.sixteenBit = true;
    sixteen.rawData = std::vector<std::uint8_t>{0x00, 0x80, 0xFF, 0xFF, 0x02, 0x00}; // -32768, -1, +2
    XmModule m = oneEmptyPattern();
    XmInstrument ins;
    ins.samples = {eight, sixteen};
    m.instruments.push_back(ins);
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    const Sample& a = *song->instruments[0].samples[0];
    ASSERT_EQ(a.length, 3u);
    EXPECT_EQ(a.bits, 16);
    EXPECT_EQ(a.data[0], 2560);
    EXPECT_EQ(a.data[1], 3840);
    EXPECT_EQ(a.data[2], 2560);
    EXPECT_EQ(a.data[3], 0); // no loop: nothing written behind the end
    EXPECT_EQ(a.data[-1], 0);
    const Sample& b = *song->instruments[0].samples[1];
    ASSERT_EQ(b.length, 3u);
    // The 16-bit deltas are stored low byte first and summed without widening: -32768, then
    // -32769, which wraps to 32767, then 32769, which wraps to -32767. The six bytes make three
    // frames.
    EXPECT_EQ(b.data[0], -32768);
    EXPECT_EQ(b.data[1], 32767); // wraps modulo 2^16
    EXPECT_EQ(b.data[2], -32767);
}

// One sample header and what it must load as. The fields ending in Bytes are stored counts in
// bytes, the last three are the expected values in frames. The test takes the loop kind from the
// low two bits of type and the sample width from sixteenBit. An expected loopMode of 1 means no
// loop, 2 forward and 4 ping-pong.
struct LoopCase {
    const char* name;
    std::uint8_t type;
    bool sixteenBit;
    std::uint32_t lengthBytes, loopStartBytes, loopLengthBytes;
    std::uint8_t loopMode;
    std::uint32_t length, loopStart, loopLength;
};

TEST(Loader, LoopNormalisation)
{
    // A sample without a usable loop gets start 0 and its whole length as loop length, so
    // loopStart + loopLength is where playing ends in every mode. A loop that runs over is
    // shortened: from 90 with 50 frames in a sample of 100, 100 - 90 = 10 remain. For 16-bit data
    // the bytes are halved and rounded down: 201 gives 100 frames.
    const LoopCase cases[] = {
        {"no loop", 0, false, 100, 10, 20, 1, 100, 0, 100},
        {"forward", 1, false, 100, 10, 20, 2, 100, 10, 20},
        {"ping-pong", 2, false, 100, 10, 20, 4, 100, 10, 20},
        {"both bits are ping-pong", 3, false, 100, 10, 20, 4, 100, 10, 20},
        {"loop of length 0 is none", 1, false, 100, 10, 0, 1, 100, 0, 100},
        {"16-bit halves", 17, true, 200, 20, 40, 2, 100, 10, 20},
        {"odd 16-bit length rounds down", 16, true, 201, 0, 0, 1, 100, 0, 100},
        {"loop past the end is cut", 1, false, 100, 90, 50, 2, 100, 90, 10},
        {"loop starting past the end is none", 1, false, 100, 150, 50, 1, 100, 0, 100},
    };
    for (const LoopCase& c : cases) {
        XmSample s;
        s.sixteenBit = c.sixteenBit;
        s.loopType = c.type & 3;
        s.rawData = std::vector<std::uint8_t>(c.lengthBytes, 1);
        XmModule m = oneEmptyPattern();
        XmInstrument ins = XmInstrument::single(s);
        m.instruments.push_back(ins);
        // The module's only sample belongs to its last instrument, so the file ends with the
        // 40-byte sample header and then the data. That lets the header be found by counting back
        // from the end.
        std::vector<std::uint8_t> bytes = writeXm(m);
        // Patch the sample header's byte counts: it follows the 263-byte instrument header.
        std::size_t header = bytes.size() - c.lengthBytes - 40;
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        // Loop start and loop length are the 32-bit fields at offsets 4 and 8 of the sample
        // header, low byte first. The sample length in front of them stays as written.
        put32(header + 4, c.loopStartBytes);
        put32(header + 8, c.loopLengthBytes);
        SongPtr song(loadXm(bytes));
        ASSERT_TRUE(song) << c.name;
        const Sample& loaded = *song->instruments[0].samples[0];
        EXPECT_EQ(loaded.loopMode, c.loopMode) << c.name;
        EXPECT_EQ(loaded.length, c.length) << c.name;
        EXPECT_EQ(loaded.loopStart, c.loopStart) << c.name;
        EXPECT_EQ(loaded.loopLength, c.loopLength) << c.name;
    }
}

// Frame i of the sample is i x 100. Behind a loop's end, the loop's first
// frame again or its last mirrored, and on the full level (whose cubic reads
// two frames there) the next one too; a loop of one frame repeats it. The
// intro's level leaves the frame after the guard as the sample has it. In
// front of the data, two zero frames.
TEST(Loader, GuardFramesAroundTheData)
{
    // Each value tells which frame it came from, and the largest, 199 x 100 = 19,900, still fits
    // 16 bits.
    std::vector<std::int16_t> ramp(200);
    for (int i = 0; i < 200; ++i)
        ramp[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 100);
    struct Case {
        std::uint8_t type;
        std::uint32_t loopLength;
        std::int16_t behind[2];
    };
    // With frames 100 to 149 looped, a forward loop goes on with frames 100 and 101, a ping-pong
    // loop turns back through 149 and 148. A loop of frame 100 alone has nothing but that frame to
    // repeat.
    for (const Case& c : {Case{1, 50, {100 * 100, 101 * 100}}, Case{2, 50, {149 * 100, 148 * 100}},
                          Case{1, 1, {100 * 100, 100 * 100}}, Case{2, 1, {100 * 100, 100 * 100}}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", loop " << c.loopLength);
        XmSample s = XmSample::pcm16(ramp);
        s.loopType = c.type;
        s.loopStart = 100;
        s.loopLength = c.loopLength;
        XmModule m = oneEmptyPattern();
        m.instruments.push_back(XmInstrument::single(s));
        for (PlayLevel level : {PlayLevel::intro, PlayLevel::full}) {
            SongPtr song(loadXm(writeXm(m), level));
            ASSERT_TRUE(song);
            const Sample& loaded = *song->instruments[0].samples[0];
            // The first frame behind the loop. The sample has 200 frames, so end and end + 1 are
            // still its own frames, and a guard value can be told from an untouched one: at 151
            // the forward loop gives 10,100 on the full level and 15,100 on the intro's.
            const std::uint32_t end = 100 + c.loopLength;
            EXPECT_EQ(loaded.data[end - 1], std::int16_t((end - 1) * 100));
            EXPECT_EQ(loaded.data[end], c.behind[0]);
            EXPECT_EQ(loaded.data[end + 1], level == PlayLevel::full ? c.behind[1] : std::int16_t((end + 1) * 100));
            // Asserted, not just expected, because the next two reads go to negative indices and
            // are valid only when data starts two frames into storage.
            ASSERT_EQ(loaded.data - loaded.storage.data(), 2);
            EXPECT_EQ(loaded.data[-2], 0);
            EXPECT_EQ(loaded.data[-1], 0);
        }
    }
}

TEST(Loader, SamplesOfLengthZeroTakeNoData)
{
    XmModule m = oneEmptyPattern();
    XmInstrument ins;
    // The empty sample comes first, so the one data byte must go to the second. If the first
    // consumed it, the 7 would be lost.
    ins.samples = {XmSample{}, XmSample::pcm8({7})};
    m.instruments.push_back(ins);
    SongPtr song = load(m);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].samples[0]->data, nullptr);
    EXPECT_EQ(song->instruments[0].samples[0]->bits, 16);
    EXPECT_EQ(song->instruments[0].samples[1]->data[0], 7 * 256);
}

TEST(Loader, ShortFileReadsAsZeros)
{
    XmModule m = oneEmptyPattern();
    // pcm8 takes sample values, which the file stores as the deltas 5, 5, 10 and 20. Cutting two
    // bytes leaves 5 and 5, so the values run 5, 10, 10, 10.
    m.instruments.push_back(XmInstrument::single(XmSample::pcm8({5, 10, 20, 40})));
    std::vector<std::uint8_t> bytes = writeXm(m);
    bytes.resize(bytes.size() - 2); // the last two sample bytes are missing
    SongPtr song(loadXm(bytes));
    ASSERT_TRUE(song);
    const Sample& s = *song->instruments[0].samples[0];
    EXPECT_EQ(s.data[1], 10 * 256);
    EXPECT_EQ(s.data[2], 10 * 256); // a missing delta reads as 0: the value repeats
    EXPECT_EQ(s.data[3], 10 * 256);
}

TEST(Loader, RejectsNamingTheRuleAndWhere)
{
    struct Case {
        const char* name;
        // Patterns and samples are numbered from 0 and instruments from 1: a change to
        // instruments[1].samples[1] is reported as instrument 2, sample 1. Instrument 0 therefore
        // means that the failure concerns no instrument.
        LoadFailure expected; // error, pattern, instrument, sample, found, limit
        // Runs before the module is written, changeBytes after it. Either may be null, and the
        // loop below skips it then.
        void (*changeModule)(XmModule&);
        void (*changeBytes)(std::vector<std::uint8_t>&);
    };
    using E = LoadError;
    const Case cases[] = {
        // clang-format off
        {"signature", {E::noSignature, 0, 0, 0, 0, 0}, nullptr, [](std::vector<std::uint8_t>& b) { b[16] = '_'; }},
        {"shorter than the signature", {E::noSignature, 0, 0, 0, 0, 0}, nullptr, [](std::vector<std::uint8_t>& b) { b.resize(16); }},
        {"empty", {E::noSignature, 0, 0, 0, 0, 0}, nullptr, [](std::vector<std::uint8_t>& b) { b.clear(); }},
        {"version 1.01", {E::unsupportedVersion, 0, 0, 0, 0x0101, 0x0104}, [](XmModule& m) { m.version = 0x0101; },
         nullptr},
        {"version 1.05", {E::unsupportedVersion, 0, 0, 0, 0x0105, 0x0104}, [](XmModule& m) { m.version = 0x0105; },
         nullptr},
        {"33 channels", {E::tooManyChannels, 0, 0, 0, 33, 32}, [](XmModule& m) { m.channelCountField = 33; }, nullptr},
        {"song length 257", {E::songTooLong, 0, 0, 0, 257, 256}, [](XmModule& m) { m.songLengthField = 257; },
         nullptr},
        {"song length beyond the orders stored",  // a header of 20 + 2 bytes holds two orders
         {E::ordersNotStored, 0, 0, 0, 3, 2},
         [](XmModule& m) {
             m.orders = {0, 0, 0};
             m.headerSize = 22;
         },
         nullptr},
        {"negative instrument count", {E::tooManyInstruments, 0, 0, 0, 0x8000, 32767},
         [](XmModule& m) { m.instrumentCountField = 0x8000; }, nullptr},
        {"BPM 0", {E::noTempo, 0, 0, 0, 0, 1}, [](XmModule& m) { m.defaultBpm = 0; }, nullptr},
        {"BPM 0x8000, negative as stored", {E::noTempo, 0, 0, 0, 0x8000, 1}, [](XmModule& m) { m.defaultBpm = 0x8000; },
         nullptr},
        {"pattern data past the end",  // a header size reaching beyond the file
         {E::truncated, 0, 0, 0, 0, 0}, nullptr,
         [](std::vector<std::uint8_t>& b) {
             // The header size at offset 60 becomes 0xFFFFFFFF. Added to 60 in 32 bits it would
             // wrap to 59, a place inside the file, so the sum has to be made wider for the
             // overrun to show.
             for (int i = 0; i < 4; ++i)
                 b[60 + i] = 0xFF;
         }},
        {"pattern header of 8 bytes", {E::patternHeaderLength, 1, 0, 0, 8, 9},
         [](XmModule& m) {
             // The copy puts the bad header in the second pattern, so the reported index 1 also
             // shows that pattern 0 was accepted.
             m.patterns.push_back(m.patterns[0]);
             m.patterns[1].headerLength = 8;
         },
         nullptr},
        {"17 samples", {E::tooManySamples, 0, 2, 0, 17, 16},
         [](XmModule& m) { m.instruments[1].sampleCountField = 17; }, nullptr},
        {"sample of 2^24 frames", {E::sampleTooLong, 0, 2, 1, 1 << 24, (1 << 24) - 1},
         [](XmModule& m) { m.instruments[1].samples[1].lengthBytes = 1u << 24; }, nullptr},
        {"ADPCM sample", {E::packedSample, 0, 1, 0, 0, 0}, [](XmModule& m) { m.instruments[0].samples[0].reserved = 0xAD; },
         nullptr},
        {"patterns too large to hold",  // 255 patterns of 65535 rows, 32 channels: 2.6 GB from 3 kB
         {E::tooLarge, 25, 0, 0, 0, 256 << 20},
         [](XmModule& m) {
             // A pattern takes 65535 x 32 cells of 5 bytes, 10,485,600 bytes. Twenty-five of them
             // make 262,140,000, below the limit of 268,435,456, and the next one passes it: that
             // is pattern 25, counted from 0.
             m.channelCount = 32;
             m.patterns.clear();
             for (int p = 0; p < 255; ++p) {
                 m.patterns.emplace_back(65535);
                 // Packed data that is present but empty makes the writer store a packed size of
                 // 0, so each pattern costs the file only its header.
                 m.patterns.back().packedData.emplace();
             }
         },
         nullptr},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from this valid module, built anew so that no change carries over. It
        // has two instruments, the second with two samples, so that a case can place its fault
        // behind parts that load.
        XmModule m = oneEmptyPattern();
        m.instruments.push_back(XmInstrument::single(XmSample::pcm8({1, 2, 3})));
        XmInstrument two = XmInstrument::single(XmSample::pcm8({1}));
        two.samples.push_back(XmSample::pcm8({4}));
        m.instruments.push_back(two);
        if (c.changeModule)
            c.changeModule(m);
        std::vector<std::uint8_t> bytes = writeXm(m);
        if (c.changeBytes)
            c.changeBytes(bytes);
        EXPECT_EQ(loadXm(bytes), nullptr);
        const LoadFailure f = lastLoadFailure();
        EXPECT_EQ(f.error, c.expected.error);
        EXPECT_EQ(f.pattern, c.expected.pattern);
        EXPECT_EQ(f.instrument, c.expected.instrument);
        EXPECT_EQ(f.sample, c.expected.sample);
        if (c.expected.error != E::tooLarge) { // found: the bytes counted up to the limit
            EXPECT_EQ(f.found, c.expected.found);
        }
        EXPECT_EQ(f.limit, c.expected.limit);
    }
    // Follows the last refusal, so a failure record that a successful load did not reset would
    // show here.
    SongPtr loaded = load(oneEmptyPattern());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(lastLoadFailure().error, LoadError::none);
}

TEST(Loader, ClampsWhatItCanMakeSafe)
{
    // An instrument header size pointing far past the end lands at the end of
    // the data: the sample header behind it reads as zeros.
    XmModule m = oneEmptyPattern();
    XmInstrument ins = XmInstrument::single(XmSample::pcm8({1}));
    m.instruments.push_back(ins);
    std::vector<std::uint8_t> bytes = writeXm(m);
    std::vector<std::uint8_t> wild = bytes;
    // Counts back from the end over one data byte, the 40-byte sample header and the 263-byte
    // instrument header. The instrument's first four bytes are its header size.
    std::size_t instrument = bytes.size() - 1 - 40 - 263;
    for (int i = 0; i < 4; ++i)
        wild[instrument + i] = 0xFF;
    SongPtr song(loadXm(wild));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->instruments[0].samples[0]->length, 0u);
}

TEST(Loader, FreedSongLeavesNoVoiceOnItsSamples)
{
    // A note left sounding when the song is freed: no voice may still play
    // the released sample, or the next song mixed would read freed memory.
    setOutputRate(44100);
    XmModule m;
    m.patterns.push_back(XmPattern(1, {{0, 0, {49, 1, 0, 0, 0}}}));
    // Looped so that the voice is still sounding after playSong, which mixes well ahead before it
    // returns. Four frames without a loop would have run out by then and the voice would have
    // dropped the sample itself.
    XmSample looped = XmSample::pcm8({0, 40, 80, 40});
    looped.loopType = 1;
    looped.loopStart = 0;
    looped.loopLength = 4;
    m.instruments.push_back(XmInstrument::single(looped));
    // A plain pointer, because the test calls freeSong itself and a SongPtr would free the song a
    // second time.
    Song* song = loadXm(writeXm(m));
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(playSong(song));
    // The address is kept as a number since the Sample is gone after freeSong, and even comparing
    // a pointer to a freed object is not dependable.
    const auto sample = reinterpret_cast<std::uintptr_t>(song->instruments[0].samples[0]);
    // Proves that a voice did hold the sample. Without it the loop at the end would also pass if
    // the note had never started.
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(mixer.voices[0].sample), sample);
    EXPECT_TRUE(freeSong(song));
    for (const Voice& v : mixer.voices)
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(v.sample), sample) << v.index;
}

} // namespace

namespace {

bool sameCell(const Note& a, const Note& b)
{
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume && a.effect == b.effect &&
        a.effectParam == b.effectParam;
}

// Two patterns (the second of 3 rows) and two instruments with samples.
XmModule layoutModule()
{
    // The two patterns differ in row count and the two samples in width, so a layout read wrongly
    // changes something the tests look at. Cells are placed by row and channel: with two channels,
    // the one at row 2, channel 1 is notes[2 * 2 + 1], that is notes[5].
    XmModule m;
    m.channelCount = 2;
    m.patterns.push_back(XmPattern{2, {{0, 0, {49, 1, 0x40, 0x0A, 0x12}}, {1, 1, {97, 0, 0, 0, 0}}}});
    m.patterns.push_back(XmPattern{3, {{2, 1, {60, 2, 0, 0x0F, 0x80}}}});
    m.instruments.push_back(XmInstrument::single(XmSample::pcm8({1, -2, 3})));
    m.instruments.push_back(XmInstrument::single(XmSample::pcm16({1000, -2000})));
    return m;
}

} // namespace

TEST(Loader, ReadsEachVersionInItsOwnLayout)
{
    // The same song in the writer's default version is the measure: 1.02 and 1.03 must give the
    // same cells, whatever their bytes look like.
    SongPtr reference = load(layoutModule());
    ASSERT_TRUE(reference);
    for (std::uint16_t version : {0x0102, 0x0103}) {
        SCOPED_TRACE(version);
        XmModule m = layoutModule();
        m.version = version;
        SongPtr song = load(m);
        ASSERT_TRUE(song) << describeLoadFailure(lastLoadFailure());
        ASSERT_EQ(song->patternCount, 2);
        for (int p = 0; p < 2; ++p) {
            // Both songs have two channels, so equal row counts mean equally many notes. The loop
            // below relies on that when it indexes the reference with the other song's range.
            ASSERT_EQ(song->patterns[p].rowCount, reference->patterns[p].rowCount);
            for (std::size_t i = 0; i < song->patterns[p].notes.size(); ++i)
                EXPECT_TRUE(sameCell(song->patterns[p].notes[i], reference->patterns[p].notes[i])) << p << " " << i;
        }
        const Sample& eight = *song->instruments[0].samples[0];
        const Sample& sixteen = *song->instruments[1].samples[0];
        ASSERT_EQ(eight.length, 3u);
        EXPECT_EQ(eight.data[1], -2 * 256);
        ASSERT_EQ(sixteen.length, 2u);
        EXPECT_EQ(sixteen.data[1], -2000);
    }
}

TEST(Loader, HonoursStoredPatternSizes)
{
    // A 272-byte pattern header is skipped as stored; a pattern whose packed
    // bytes hold 1 cell of 4 reads the rest as empty, and the next pattern
    // starts where the packed size says.
    XmModule m = layoutModule();
    m.patterns[0].headerLength = 272;
    XmPattern shortPattern(2);
    // 0x81 announces a note and nothing else, so these two bytes are one cell with note 50. The
    // pattern's 2 x 2 cells leave three to be filled as empty.
    shortPattern.packedData = std::vector<std::uint8_t>{0x81, 50};
    // Inserted in the middle, so the former second pattern moves to index 2 and is found only if
    // the loader goes on exactly two packed bytes later.
    m.patterns.insert(m.patterns.begin() + 1, shortPattern);
    SongPtr song = load(m);
    ASSERT_TRUE(song) << describeLoadFailure(lastLoadFailure());
    EXPECT_TRUE(sameCell(song->patterns[0].notes[0], {49, 1, 0x40, 0x0A, 0x12}));
    EXPECT_EQ(song->patterns[1].notes[0].note, 50);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(sameCell(song->patterns[1].notes[i], {})) << i;
    ASSERT_EQ(song->patterns[2].rowCount, 3);
    EXPECT_TRUE(sameCell(song->patterns[2].notes[5], {60, 2, 0, 0x0F, 0x80}));
    // The samples lie behind all the patterns, so this value comes out right only if every pattern
    // ended where its sizes say.
    EXPECT_EQ(song->instruments[1].samples[0]->data[0], 1000);
}

TEST(Loader, FullLevelReadsWhatTheIntrosRefuses)
{
    // 23 samples, the keymap sending C-4 to the last; and an ADPCM sample:
    // 16 signed steps, then 4-bit indices low nibble first, summed.
    XmModule m = layoutModule();
    XmInstrument many;
    for (int i = 0; i < 23; ++i)
        many.samples.push_back(XmSample::pcm8({i}));
    // Notes count from 1 and the keymap from 0, so C-4, note 49, uses entry 48. Each sample holds
    // its own index as its value, so 22 * 256 shows that the last one was reached.
    many.keymap[48] = 22;
    m.instruments.push_back(many);
    XmSample packed;
    packed.reserved = 0xAD;
    packed.lengthBytes = 4; // frames
    packed.rawData = std::vector<std::uint8_t>{0, 10, 0xFD, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x21, 0x01};
    m.instruments.push_back(XmInstrument::single(packed));
    const std::vector<std::uint8_t> bytes = writeXm(m);
    // Both new instruments break a rule of the intro's level. The one with 23 samples comes first
    // in the file, so its error is the one reported and not the packed sample's.
    EXPECT_EQ(loadXm(bytes), nullptr);
    EXPECT_EQ(lastLoadFailure().error, LoadError::tooManySamples);
    SongPtr song(loadXm(bytes, PlayLevel::full));
    ASSERT_TRUE(song) << describeLoadFailure(lastLoadFailure());
    EXPECT_EQ(song->level, PlayLevel::full);
    const Instrument& ins = song->instruments[2];
    ASSERT_EQ(ins.sampleCount, 23);
    EXPECT_EQ(ins.samples[ins.keymap[48]]->data[0], 22 * 256);
    const Sample& adpcm = *song->instruments[3].samples[0];
    ASSERT_EQ(adpcm.length, 4u);
    // The data bytes 0x21 and 0x01 give the indices 1, 2, 1, 0, which pick the steps 10, -3, 10
    // and 0 from the table. Their running sum is 10, 7, 17, 17, widened by 256 as for 8-bit
    // samples.
    const std::int16_t expected[] = {10 * 256, 7 * 256, 17 * 256, 17 * 256};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(adpcm.data[i], expected[i]) << i;
}
