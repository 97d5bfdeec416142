#pragma once
// Builds XM modules in code for the music tests.
//
// Offers XmModule (header values, orders, patterns, instruments) with
// XmPattern, XmCell, XmInstrument and XmSample, writeXm (the module's bytes),
// and loadXm (those bytes loaded through the memory-file stream). A test
// states only what it needs: a pattern is a list of cells by row and channel,
// a sample its PCM values (the writer delta-encodes them). Raw overrides
// (packedData, rawData, lengthBytes, headerSize ...) produce malformed or
// unusual files for the loader's tests.
//
// Example: one channel, a C-4 of instrument 1 on row 0, a 16-frame square wave.
//   XmModule m;
//   m.patterns.push_back(XmPattern{4, {{0, 0, {49, 1}}}});
//   m.instruments.push_back(XmInstrument::single(XmSample::pcm8({64, 64, -64, -64})));
//   Song* song = loadXm(writeXm(m));
#include "music/song.h"
#include "music/stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct XmCell {
    std::uint8_t note = 0; // 1..96, 97 key off
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t effectParam = 0;
};

// A cell placed in a pattern.
struct XmPlacedCell {
    int row = 0;
    int channel = 0;
    XmCell cell;
};

struct XmPattern {
    explicit XmPattern(int rows = 64, std::vector<XmPlacedCell> placed = {}) : rowCount(rows), cells(std::move(placed))
    {}

    int rowCount = 64;
    std::vector<XmPlacedCell> cells;                     // the rest are empty
    std::optional<std::vector<std::uint8_t>> packedData; // written instead of the packed cells
    std::uint32_t headerLength = 9; // the version's own (8 in 1.02) if 9; longer ones padded with zeros
};

struct XmSample {
    std::vector<std::int16_t> values; // PCM; 8-bit samples keep the high byte of each value
    bool sixteenBit = false;
    std::uint8_t loopType = 0;    // bit 0 forward, bit 1 ping-pong
    std::uint32_t loopStart = 0;  // in frames
    std::uint32_t loopLength = 0; // in frames
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    std::uint8_t reserved = 0;                        // 0xAD marks ADPCM-packed data
    std::optional<std::vector<std::uint8_t>> rawData; // stored bytes written as they are
    std::optional<std::uint32_t> lengthBytes;         // stored length field instead of the data's

    // 8-bit PCM from signed bytes.
    static XmSample pcm8(const std::vector<int>& bytes)
    {
        XmSample s;
        for (int b : bytes)
            s.values.push_back(static_cast<std::int16_t>(b * 256));
        return s;
    }
    static XmSample pcm16(std::vector<std::int16_t> values)
    {
        XmSample s;
        s.values = std::move(values);
        s.sixteenBit = true;
        return s;
    }
};

struct XmInstrument {
    std::vector<XmSample> samples;
    std::vector<std::uint8_t> keymap = std::vector<std::uint8_t>(96, 0);
    std::uint16_t fadeout = 0;
    std::uint8_t volumePointCount = 0;
    std::uint8_t volumeEnvelopeFlags = 0;
    std::uint8_t panningPointCount = 0;
    std::uint8_t panningEnvelopeFlags = 0;
    // Envelope points (x in ticks, y 0..64); the point counts are their
    // sizes unless set above.
    std::vector<std::pair<int, int>> volumePoints;
    std::vector<std::pair<int, int>> panningPoints;
    std::uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
    std::uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoRate = 0; // auto-vibrato
    std::uint8_t vibratoDepth = 0;
    std::optional<std::uint32_t> headerSize;       // instead of 29 (no samples) or 263
    std::optional<std::uint16_t> sampleCountField; // stored sample count instead of samples.size()

    static XmInstrument single(XmSample sample)
    {
        XmInstrument i;
        i.samples.push_back(std::move(sample));
        return i;
    }
};

struct XmModule {
    std::uint16_t version = 0x0104;
    int channelCount = 1;
    std::uint16_t flags = 0; // bit 0: linear frequency table
    std::uint16_t defaultSpeed = 6;
    std::uint16_t defaultBpm = 125;
    std::uint16_t restartPosition = 0;
    std::vector<std::uint8_t> orders; // empty: 0, 1, .. for each pattern
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
    std::uint32_t headerSize = 276;
    std::optional<std::uint16_t> songLengthField; // instead of orders.size()
    std::optional<std::uint16_t> instrumentCountField;
    std::optional<std::uint16_t> channelCountField;
    std::optional<std::uint16_t> patternCountField;
};

namespace xmwriter {

inline void put8(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
}
inline void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    put8(out, v & 0xff);
    put8(out, (v >> 8) & 0xff);
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
inline void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        put8(out, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}

// Cells packed the usual way: a mask byte and the fields that are not 0.
inline std::vector<std::uint8_t> packCells(const XmPattern& pattern, int channelCount)
{
    std::vector<XmCell> grid(static_cast<std::size_t>(pattern.rowCount * channelCount));
    for (const XmPlacedCell& placed : pattern.cells)
        grid[static_cast<std::size_t>(placed.row * channelCount + placed.channel)] = placed.cell;
    std::vector<std::uint8_t> out;
    for (const XmCell& c : grid) {
        unsigned mask = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
            (c.effectParam ? 16 : 0);
        put8(out, mask);
        // clang-format off
        if (c.note) put8(out, c.note);
        if (c.instrument) put8(out, c.instrument);
        if (c.volume) put8(out, c.volume);
        if (c.effect) put8(out, c.effect);
        if (c.effectParam) put8(out, c.effectParam);
        // clang-format on
    }
    return out;
}

inline std::vector<std::uint8_t> sampleBytes(const XmSample& s)
{
    if (s.rawData)
        return *s.rawData;
    std::vector<std::uint8_t> out;
    if (s.sixteenBit) {
        std::uint16_t previous = 0;
        for (std::int16_t v : s.values) {
            auto value = static_cast<std::uint16_t>(v);
            put16(out, static_cast<std::uint16_t>(value - previous));
            previous = value;
        }
    } else {
        std::uint8_t previous = 0;
        for (std::int16_t v : s.values) {
            auto value = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
            put8(out, static_cast<std::uint8_t>(value - previous));
            previous = value;
        }
    }
    return out;
}

} // namespace xmwriter

inline std::vector<std::uint8_t> writeXm(const XmModule& m)
{
    using namespace xmwriter;
    std::vector<std::uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, "test", 20);
    put8(out, 0x1a);
    putText(out, "xm_writer", 20);
    put16(out, m.version);

    std::vector<std::uint8_t> orders = m.orders;
    if (orders.empty())
        for (std::size_t i = 0; i < m.patterns.size(); ++i)
            orders.push_back(static_cast<std::uint8_t>(i));
    put32(out, m.headerSize);
    put16(out, m.songLengthField.value_or(static_cast<std::uint16_t>(orders.size())));
    put16(out, m.restartPosition);
    put16(out, m.channelCountField.value_or(static_cast<std::uint16_t>(m.channelCount)));
    put16(out, m.patternCountField.value_or(static_cast<std::uint16_t>(m.patterns.size())));
    put16(out, m.instrumentCountField.value_or(static_cast<std::uint16_t>(m.instruments.size())));
    put16(out, m.flags);
    put16(out, m.defaultSpeed);
    put16(out, m.defaultBpm);
    for (std::size_t i = 0; i < 256; ++i)
        put8(out, i < orders.size() ? orders[i] : 0);
    // Header sizes other than 276 move the pattern data: pad or cut.
    out.resize(60 + m.headerSize, 0);

    // Versions 1.02 and 1.03 store the instruments' headers before the
    // patterns and all sample data after them; 1.02 stores a pattern's rows
    // in one byte, less one, in an 8-byte header.
    const bool oldLayout = m.version < 0x0104;
    auto writePatterns = [&] {
        for (const XmPattern& p : m.patterns) {
            std::vector<std::uint8_t> packed = p.packedData ? *p.packedData : packCells(p, m.channelCount);
            std::uint32_t fields = m.version == 0x0102 ? 8 : 9;
            std::uint32_t headerLength = p.headerLength == 9 ? fields : p.headerLength;
            put32(out, headerLength);
            put8(out, 0);
            if (m.version == 0x0102)
                put8(out, static_cast<unsigned>(p.rowCount - 1));
            else
                put16(out, static_cast<unsigned>(p.rowCount));
            put16(out, static_cast<unsigned>(packed.size()));
            for (std::uint32_t i = fields; i < headerLength; ++i)
                put8(out, 0);
            out.insert(out.end(), packed.begin(), packed.end());
        }
    };
    auto writeSampleData = [&](const XmInstrument& ins) {
        for (const XmSample& s : ins.samples) {
            std::vector<std::uint8_t> bytes = sampleBytes(s);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    };
    if (!oldLayout)
        writePatterns();

    for (const XmInstrument& ins : m.instruments) {
        std::size_t start = out.size();
        bool hasSamples = !ins.samples.empty();
        std::uint32_t headerSize = ins.headerSize.value_or(hasSamples ? 263 : 29);
        put32(out, headerSize);
        putText(out, "instrument", 22);
        put8(out, 0);
        put16(out, ins.sampleCountField.value_or(static_cast<std::uint16_t>(ins.samples.size())));
        if (hasSamples) {
            put32(out, 40);
            for (std::uint8_t k : ins.keymap)
                put8(out, k);
            for (int e = 0; e < 2; ++e) {
                const std::vector<std::pair<int, int>>& points = e == 0 ? ins.volumePoints : ins.panningPoints;
                for (std::size_t i = 0; i < 12; ++i) {
                    put16(out, i < points.size() ? static_cast<unsigned>(points[i].first) : 0);
                    put16(out, i < points.size() ? static_cast<unsigned>(points[i].second) : 0);
                }
            }
            put8(out, ins.volumePointCount ? ins.volumePointCount : static_cast<unsigned>(ins.volumePoints.size()));
            put8(out, ins.panningPointCount ? ins.panningPointCount : static_cast<unsigned>(ins.panningPoints.size()));
            put8(out, ins.volumeSustain);
            put8(out, ins.volumeLoopStart);
            put8(out, ins.volumeLoopEnd);
            put8(out, ins.panningSustain);
            put8(out, ins.panningLoopStart);
            put8(out, ins.panningLoopEnd);
            put8(out, ins.volumeEnvelopeFlags);
            put8(out, ins.panningEnvelopeFlags);
            put8(out, ins.vibratoType);
            put8(out, ins.vibratoSweep);
            put8(out, ins.vibratoDepth);
            put8(out, ins.vibratoRate);
            put16(out, ins.fadeout);
        }
        out.resize(start + headerSize, 0);
        for (const XmSample& s : ins.samples) {
            std::uint32_t bytesPerFrame = s.sixteenBit ? 2 : 1;
            std::uint32_t length = s.lengthBytes.value_or(static_cast<std::uint32_t>(sampleBytes(s).size()));
            put32(out, length);
            put32(out, s.loopStart * bytesPerFrame);
            put32(out, s.loopLength * bytesPerFrame);
            put8(out, s.volume);
            put8(out, static_cast<std::uint8_t>(s.finetune));
            put8(out, (s.loopType & 3) | (s.sixteenBit ? 16 : 0));
            put8(out, s.panning);
            put8(out, static_cast<std::uint8_t>(s.relativeNote));
            put8(out, s.reserved);
            putText(out, "sample", 22);
        }
        if (!oldLayout)
            writeSampleData(ins);
    }
    if (oldLayout) {
        writePatterns();
        for (const XmInstrument& ins : m.instruments)
            writeSampleData(ins);
    }
    return out;
}

// Loads module bytes through the memory-file stream. The bytes must stay
// alive while loading, which ends before this returns.
inline Song* loadXm(const std::vector<std::uint8_t>& bytes, PlayLevel level = PlayLevel::intro)
{
    registerMemoryStreamOps();
    setMemoryFile(bytes);
    return loadSong("test.xm", level);
}

// A loaded Song that is freed with freeSong when it goes.
struct SongDeleter {
    void operator()(Song* song) const { freeSong(song); }
};
using SongPtr = std::unique_ptr<Song, SongDeleter>;
