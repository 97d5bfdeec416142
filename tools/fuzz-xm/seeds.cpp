// fuzz-xm-seeds DIR: writes fuzz-xm's seed modules into DIR, each small and
// reaching one part of the player: every effect (with the extended E
// commands one by one) and every volume-column command, every loop kind in 8
// and 16 bits, both period scales, 1 to 32 channels, envelopes on and off.
#include "tools/common/output_file.h"
#include "tools/xm-writer/xm_writer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::int16_t> saw(int frames)
{
    std::vector<std::int16_t> values;
    // 32 frames run from -32768 to 31 * 2048 - 32768 = 30720; a 33rd would be 32768, which no
    // longer fits 16 bits.
    for (int i = 0; i < frames; ++i)
        values.push_back(static_cast<std::int16_t>(i * 2048 - 32768));
    return values;
}

XmSample seedSample(std::uint8_t loopType, bool sixteenBit)
{
    XmSample s = XmSample::pcm16(saw(32));
    s.sixteenBit = sixteenBit;
    s.loopType = loopType;
    if (loopType) {
        // The loop covers frames 8 to 23, inside the 32 that saw makes.
        s.loopStart = 8;
        s.loopLength = 16;
    }
    return s;
}

// Eight rows: a note with the cell under test, a second note and the
// command continued, so ticks after the first run too.
XmModule seedModule(XmCell cell, int channels = 1, bool linear = true, std::uint8_t loopType = 1,
                    bool sixteenBit = false)
{
    XmModule m;
    m.channelCount = channels;
    m.flags = linear ? 1 : 0;
    m.defaultSpeed = 3;
    XmPattern pattern(8);
    cell.note = cell.note ? cell.note : 49;
    // XM counts instruments from 1, and this is the single one added below.
    cell.instrument = 1;
    // Each entry is a row, a channel and a cell. Row 3 has no note, so its volume and effect
    // commands act on the note started in row 2. Note 97 in row 6 is XM's key-off, which releases
    // the note so that the fadeout set below can run.
    for (int c = 0; c < channels; ++c)
        pattern.cells.insert(pattern.cells.end(),
                             {{0, c, cell},
                              {2, c, {61, 1, 0, cell.effect, cell.effectParam}},
                              {3, c, {0, 0, cell.volume, cell.effect, cell.effectParam}},
                              {6, c, {97, 0, 0, 0, 0}}});
    m.patterns.push_back(pattern);
    XmInstrument instrument = XmInstrument::single(seedSample(loopType, sixteenBit));
    instrument.fadeout = 0x400;
    m.instruments.push_back(instrument);
    return m;
}

// The first failure's reason, for the message.
std::string failure;

// Only the first reason is kept, but main combines the results with &=, which still calls this for
// every later seed after a failure.
bool write(const std::string& dir, const std::string& name, const XmModule& module)
{
    std::string error;
    if (writeWholeFile(dir + "/" + name + ".xm", writeXm(module), error))
        return true;
    if (failure.empty())
        failure = error;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-xm-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    char name[64];
    // 35 effects with 4 parameters each make 140 files. 0x0e is left to the next loop, because the
    // high digit of its parameter selects a command of its own.
    for (unsigned effect = 0; effect <= 0x23; ++effect) {
        for (unsigned param : {0x00u, 0x01u, 0x37u, 0xf2u}) {
            if (effect == 0x0e)
                continue;
            std::snprintf(name, sizeof name, "effect-%02x-%02x", effect, param);
            ok &= write(dir, name,
                        seedModule({0, 0, 0, static_cast<std::uint8_t>(effect), static_cast<std::uint8_t>(param)}));
        }
    }
    // Command 0xa gives the parameter 0xa0 | 3 = 0xa3 and the name effect-0e-a3.
    for (unsigned command = 0; command < 16; ++command) {
        std::snprintf(name, sizeof name, "effect-0e-%x3", command);
        ok &= write(dir, name, seedModule({0, 0, 0, 0x0e, static_cast<std::uint8_t>(command << 4 | 3)}));
    }
    // Takes two values from each group of 16: 0x10, 0x18, 0x20 and so on to 0xf8, 30 files. The
    // counter must be wider than 8 bits, or it would wrap to 0 after 0xf8 and never end the loop.
    for (unsigned volume = 0x10; volume <= 0xff; volume += 0x08) {
        std::snprintf(name, sizeof name, "volume-%02x", volume);
        ok &= write(dir, name, seedModule({0, 0, static_cast<std::uint8_t>(volume), 0, 0}));
    }
    for (std::uint8_t loopType = 0; loopType <= 2; ++loopType) {
        for (bool sixteenBit : {false, true}) {
            for (bool linear : {false, true}) {
                std::snprintf(name, sizeof name, "loop-%d-%s-%s", loopType, sixteenBit ? "16" : "8",
                              linear ? "linear" : "amiga");
                ok &= write(dir, name, seedModule({0, 0, 0, 0x01, 0x10}, 1, linear, loopType, sixteenBit));
            }
        }
    }
    // Doubling gives 1, 2, 4, 8, 16 and 32 channels, each playing the same cells.
    for (int channels = 1; channels <= 32; channels *= 2) {
        std::snprintf(name, sizeof name, "channels-%d", channels);
        ok &= write(dir, name, seedModule({0, 0, 0x40, 0x08, 0x80}, channels));
    }
    XmModule enveloped = seedModule({0, 0, 0, 0, 0});
    // Starts from a plain module and changes only its envelopes: 4 points each, with XM's flag
    // bits for on, sustain and loop (1 + 2 + 4 = 7).
    enveloped.instruments[0].volumePointCount = 4;
    enveloped.instruments[0].volumeEnvelopeFlags = 7;
    enveloped.instruments[0].panningPointCount = 4;
    enveloped.instruments[0].panningEnvelopeFlags = 7;
    ok &= write(dir, "envelopes", enveloped);
    if (!ok)
        std::fprintf(stderr, "fuzz-xm-seeds: %s\n", failure.c_str());
    return ok ? 0 : 1;
}
