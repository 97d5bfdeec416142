#pragma once
// Writes XM modules from values given in code: the intro's module
// (tools/intro-module), the music tests' modules, the fuzz seeds and the
// benchmark's dense module all come out of writeXm.
//
// XmModule holds the header values, orders, patterns and instruments, with
// XmPattern, XmCell, XmInstrument and XmSample. A pattern is a list of cells
// by row and channel (the others are empty), a sample its PCM values (the
// writer delta-encodes them). Raw overrides (packedData, rawData,
// lengthBytes, headerSize ...) make malformed or unusual files for the
// loader's tests. Cells are packed the usual way: a mask byte and the
// fields that are not 0 (fullCellsBare: a cell with all five, the five bytes
// alone, as the format allows).
//
// Example: one channel, a C-4 of instrument 1 on row 0, a 4-frame square wave.
//   XmModule m;
//   m.patterns.push_back(XmPattern{4, {{0, 0, {49, 1}}}});
//   m.instruments.push_back(XmInstrument::single(XmSample::pcm8({64, 64, -64, -64})));
//   std::vector<std::uint8_t> bytes = writeXm(m);
#include <cstdint>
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
    std::string name = "sample";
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
    std::string name = "instrument";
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
    std::string name = "test";
    std::string trackerName = "xm_writer";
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
    bool fullCellsBare = false;                   // a cell with all five fields written without its mask byte
    std::optional<std::uint16_t> songLengthField; // instead of orders.size()
    std::optional<std::uint16_t> instrumentCountField;
    std::optional<std::uint16_t> channelCountField;
    std::optional<std::uint16_t> patternCountField;
};

// The module's bytes as an XM file of m.version's layout.
std::vector<std::uint8_t> writeXm(const XmModule& m);
