// Writes a Module as an XM file: header, packed patterns, instruments with
// their sample headers and delta-coded 16-bit sample data. Every value is
// little-endian; names are padded with zero bytes.
#include "tools/intro-module/module.h"

#include <algorithm>

namespace {

class Bytes {
public:
    std::vector<std::uint8_t> data;

    void u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8(v >> 8 & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void text(const std::string& s, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    void zeros(std::size_t count) { data.insert(data.end(), count, 0); }
};

constexpr std::uint32_t headerSize = 276; // from offset 60 to the end of the order table
constexpr std::uint32_t patternHeaderSize = 9;
constexpr std::uint32_t emptyInstrumentHeaderSize = 29;
constexpr std::uint32_t instrumentHeaderSize = 263;
constexpr std::uint32_t sampleHeaderSize = 40;
constexpr unsigned sixteenBitData = 0x10;
constexpr unsigned forwardLoop = 0x01;

void writeHeader(Bytes& out, const Module& m)
{
    out.text("Extended Module: ", 17);
    out.text(m.name, 20);
    out.u8(0x1A);
    out.text("compose-intro", 20);
    out.u16(0x0104);
    out.u32(headerSize);
    out.u16(static_cast<unsigned>(m.orders.size()));
    out.u16(m.restartPosition);
    out.u16(channelCount);
    out.u16(static_cast<unsigned>(m.patterns.size()));
    out.u16(static_cast<unsigned>(m.instruments.size()));
    out.u16(0); // flags: Amiga period table
    out.u16(m.speed);
    out.u16(m.bpm);
    for (std::size_t i = 0; i < 256; ++i)
        out.u8(i < m.orders.size() ? m.orders[i] : 0);
}

// A cell is stored as a mask byte (bit 7) naming the fields that follow, or,
// when all five are there, as the five bytes alone.
void packCell(Bytes& out, const Cell& c)
{
    const std::uint8_t fields[] = {c.note, c.instrument, c.volume, c.effect, c.effectParam};
    unsigned mask = 0;
    for (int i = 0; i < 5; ++i)
        if (fields[i])
            mask |= 1u << i;
    if (mask == 0x1F) {
        for (std::uint8_t f : fields)
            out.u8(f);
        return;
    }
    out.u8(0x80 | mask);
    for (int i = 0; i < 5; ++i)
        if (mask & 1u << i)
            out.u8(fields[i]);
}

void writePattern(Bytes& out, const PatternRows& rows)
{
    Bytes packed;
    for (const Row& row : rows)
        for (const Cell& c : row)
            packCell(packed, c);
    out.u32(patternHeaderSize);
    out.u8(0); // packing type
    out.u16(static_cast<unsigned>(rows.size()));
    out.u16(static_cast<unsigned>(packed.data.size()));
    out.data.insert(out.data.end(), packed.data.begin(), packed.data.end());
}

void writeInstrument(Bytes& out, const SynthInstrument& instrument)
{
    if (instrument.samples.empty()) {
        out.u32(emptyInstrumentHeaderSize);
        out.text(instrument.name, 22);
        out.u8(0); // type
        out.u16(0);
        return;
    }
    out.u32(instrumentHeaderSize);
    out.text(instrument.name, 22);
    out.u8(0);
    out.u16(static_cast<unsigned>(instrument.samples.size()));
    out.u32(sampleHeaderSize);
    out.zeros(96);      // every note plays sample 0
    out.zeros(48 + 48); // no volume or panning envelope points
    out.zeros(14);      // point counts, sustain and loop points, types, vibrato
    out.u16(0);         // fadeout
    out.zeros(instrumentHeaderSize - 241);

    for (const SynthSample& s : instrument.samples) {
        const bool looped = s.loopLength > 0;
        out.u32(static_cast<std::uint32_t>(s.data.size() * 2));
        out.u32(looped ? s.loopStart * 2 : 0);
        out.u32(looped ? s.loopLength * 2 : 0);
        out.u8(s.volume);
        out.u8(0); // finetune
        out.u8(sixteenBitData | (looped ? forwardLoop : 0));
        out.u8(s.panning);
        out.u8(static_cast<std::uint8_t>(s.relativeNote));
        out.u8(0);
        out.text(instrument.name, 22);
    }
    for (const SynthSample& s : instrument.samples) {
        std::int16_t previous = 0;
        for (std::int16_t v : s.data) {
            out.u16(static_cast<std::uint16_t>(v - previous));
            previous = v;
        }
    }
}

} // namespace

std::vector<std::uint8_t> encodeXm(const Module& module)
{
    Bytes out;
    writeHeader(out, module);
    for (const PatternRows& rows : module.patterns)
        writePattern(out, rows);
    for (const SynthInstrument& instrument : module.instruments)
        writeInstrument(out, instrument);
    return out.data;
}
