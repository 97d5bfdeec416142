#pragma once
// The intro's module as the composer builds it, before it is written as XM:
// instruments with their synthesised samples, and patterns of cells.
#include "tools/xm-writer/xm_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int channelCount = 4;
constexpr int instrumentCount = 31; // the intro's module format: 31, the unused ones without samples

// Instrument numbers as the pattern cells give them (1-based).
enum Instrument : std::uint8_t {
    kick = 1,
    snare,
    closedHat,
    openHat,
    bass,
    pluck,
    lead,
};

// One stored sample, already in 16-bit PCM. Loop bounds are in samples.
struct SynthSample {
    std::vector<std::int16_t> data;
    std::uint32_t loopStart = 0;
    std::uint32_t loopLength = 0; // 0: plays once
    std::uint8_t volume = 64;
    std::uint8_t panning = 128; // 0 is fully left, 255 fully right
    std::int8_t relativeNote = 0;
};

struct SynthInstrument {
    std::string name;
    std::vector<SynthSample> samples; // none or one
};

// A pattern cell as the file stores it (note 97 is key off).
using Cell = XmCell;

using Row = std::array<Cell, channelCount>;
using PatternRows = std::vector<Row>;

struct Module {
    std::string name;
    std::vector<std::uint8_t> orders;
    std::uint16_t restartPosition = 0;
    std::uint16_t speed = 6;
    std::uint16_t bpm = 125;
    std::vector<PatternRows> patterns;
    std::vector<SynthInstrument> instruments;
};

// samples.cpp: the instruments, numbered as the score uses them.
std::vector<SynthInstrument> makeInstruments();

// score.cpp: order table, restart position and patterns.
void writeScore(Module& module);

// xm_file.cpp: the module as the bytes of an XM file (tools/xm-writer writes them).
std::vector<std::uint8_t> encodeXm(const Module& module);
