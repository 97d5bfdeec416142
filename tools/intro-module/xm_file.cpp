// The composed module in the XM writer's terms: 4 channels and the Amiga
// period table; every sample 16-bit, looped forward where it has a loop
// length, named after its instrument.
#include "tools/intro-module/module.h"

namespace {

// Flattens the row-by-channel grid into a list of cells that carry their own position, row by row
// with channels ascending. Empty cells are listed too, so a 64-row pattern gives 64 x 4 = 256
// entries.
XmPattern pattern(const PatternRows& rows)
{
    XmPattern pattern(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < channelCount; ++c)
            pattern.cells.push_back({static_cast<int>(r), c, rows[r][static_cast<std::size_t>(c)]});
    return pattern;
}

XmInstrument instrument(const SynthInstrument& synth)
{
    XmInstrument instrument;
    instrument.name = synth.name;
    // A slot without samples skips this loop but still becomes an instrument, which keeps the
    // later slots at their numbers.
    for (const SynthSample& s : synth.samples) {
        XmSample sample = XmSample::pcm16(s.data);
        sample.name = synth.name;
        // Length 0, as the drums have, leaves the loop fields at the writer's defaults. The bass,
        // 48 cycles of 64 samples, loops from 3008 for 64.
        if (s.loopLength > 0) {
            sample.loopType = 1;
            sample.loopStart = s.loopStart;
            sample.loopLength = s.loopLength;
        }
        sample.volume = s.volume;
        sample.panning = s.panning;
        sample.relativeNote = s.relativeNote;
        instrument.samples.push_back(sample);
    }
    return instrument;
}

} // namespace

std::vector<std::uint8_t> encodeXm(const Module& module)
{
    XmModule xm;
    xm.name = module.name;
    xm.trackerName = "compose-intro";
    xm.channelCount = channelCount;
    xm.fullCellsBare = true;
    xm.defaultSpeed = module.speed;
    xm.defaultBpm = module.bpm;
    xm.restartPosition = module.restartPosition;
    xm.orders = module.orders;
    // Patterns and instruments keep their order: the order table indexes the one, and the cells'
    // 1-based instrument numbers the other.
    for (const PatternRows& rows : module.patterns)
        xm.patterns.push_back(pattern(rows));
    for (const SynthInstrument& synth : module.instruments)
        xm.instruments.push_back(instrument(synth));
    return writeXm(xm);
}
