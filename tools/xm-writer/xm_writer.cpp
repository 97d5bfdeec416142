// Every value is little-endian; names and padding are zero bytes.
#include "tools/xm-writer/xm_writer.h"

namespace {

// Keeps the low eight bits of v and drops the rest without a check, so a count of 256 goes out as
// 0.
void put8(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
}
// Low byte first, with bits above the sixteenth dropped: 0x1234 goes out as 34 12.
void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    put8(out, v & 0xff);
    put8(out, (v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// Writes exactly size bytes whatever the text's length, so the fields after it keep their offsets.
// A longer text is cut, with no zero after it.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        put8(out, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}

// Lays the placed cells out on a full grid first, since the packed data goes row by row with an
// entry for each channel; an empty cell still takes one byte, 0x80. Placed rows and channels must
// lie inside rowCount and channelCount, which index the grid.
std::vector<std::uint8_t> packCells(const XmPattern& pattern, int channelCount, bool fullCellsBare)
{
    std::vector<XmCell> grid(static_cast<std::size_t>(pattern.rowCount * channelCount));
    // With 4 channels, row 2 and channel 1 land on index 9. A later cell on the same spot replaces
    // the earlier one.
    for (const XmPlacedCell& placed : pattern.cells)
        grid[static_cast<std::size_t>(placed.row * channelCount + placed.channel)] = placed.cell;
    std::vector<std::uint8_t> out;
    for (const XmCell& c : grid) {
        const std::uint8_t fields[] = {c.note, c.instrument, c.volume, c.effect, c.effectParam};
        // Bit i stands for fields[i], the lowest bit for the note. A cell {49, 1} has the mask
        // 0x03 and packs to 83 31 01.
        unsigned mask = 0;
        for (int i = 0; i < 5; ++i)
            if (fields[i])
                mask |= 1u << i;
        // Bit 7 tells a mask from a note, so a bare cell relies on its note being below 0x80.
        if (mask != 0x1f || !fullCellsBare)
            put8(out, 0x80 | mask);
        for (int i = 0; i < 5; ++i)
            if (mask & 1u << i)
                put8(out, fields[i]);
    }
    return out;
}

// writeXm calls this for the length field, unless lengthBytes is set, and again for the data, so
// both calls must give the same bytes.
std::vector<std::uint8_t> sampleBytes(const XmSample& s)
{
    if (s.rawData)
        return *s.rawData;
    std::vector<std::uint8_t> out;
    if (s.sixteenBit) {
        // The differences are taken modulo 65536, so a step of any size fits: 30000 to -30000 is
        // stored as 5536, and adding that back wraps to the same value.
        std::uint16_t previous = 0;
        for (std::int16_t v : s.values) {
            auto value = static_cast<std::uint16_t>(v);
            put16(out, static_cast<std::uint16_t>(value - previous));
            previous = value;
        }
    } else {
        std::uint8_t previous = 0;
        for (std::int16_t v : s.values) {
            // The high byte alone is kept before the difference is taken. The values 64, 64, -64,
            // -64 given to pcm8 become the bytes 40 40 c0 c0 and the deltas 40 00 80 00.
            auto value = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
            put8(out, static_cast<std::uint8_t>(value - previous));
            previous = value;
        }
    }
    return out;
}

} // namespace

// Appends to one buffer in file order, then resizes it so that the song's and each instrument's
// header take the size they declare, overridden or not. Overridden counts change the stored number
// alone: the loops still write what the vectors hold.
std::vector<std::uint8_t> writeXm(const XmModule& m)
{
    std::vector<std::uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, m.name, 20);
    put8(out, 0x1a);
    putText(out, m.trackerName, 20);
    put16(out, m.version);

    // Filled in before the length field is written, so that its default counts the filled list.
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
    // The table has 256 entries whatever the song's length: with the size's 4 bytes and eight
    // 2-byte fields it makes the usual 276.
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
            std::vector<std::uint8_t> packed =
                p.packedData ? *p.packedData : packCells(p, m.channelCount, m.fullCellsBare);
            std::uint32_t fields = m.version == 0x0102 ? 8 : 9;
            // A headerLength of 9 means the version's own size: 4 + 1 + 1 + 2 = 8 bytes in 1.02, 4
            // + 1 + 2 + 2 = 9 in the others.
            std::uint32_t headerLength = p.headerLength == 9 ? fields : p.headerLength;
            put32(out, headerLength);
            put8(out, 0);
            if (m.version == 0x0102)
                put8(out, static_cast<unsigned>(p.rowCount - 1));
            else
                put16(out, static_cast<unsigned>(p.rowCount));
            put16(out, static_cast<unsigned>(packed.size()));
            // Only a length above the fields' size adds bytes; a smaller one changes just the
            // number stored.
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
        // Without samples the header ends after the sample count: 4 + 22 + 1 + 2 = 29. With
        // samples and a 96-byte keymap the fields come to 241 bytes, and the resize below adds 22
        // zeros to reach 263.
        std::uint32_t headerSize = ins.headerSize.value_or(hasSamples ? 263 : 29);
        put32(out, headerSize);
        putText(out, ins.name, 22);
        put8(out, 0);
        put16(out, ins.sampleCountField.value_or(static_cast<std::uint16_t>(ins.samples.size())));
        if (hasSamples) {
            // The size of one sample header as written below: 3 * 4 + 6 + 22.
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
            // A count of 0 means the number of points given.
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
        // Measured from start, so the size includes its own four bytes. It has to happen before
        // the sample headers are appended, which follow the padded header.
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
            putText(out, s.name, 22);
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
