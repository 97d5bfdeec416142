// What xm2wav --check finds in a module.
//
//   tables     what the player makes of each effect and its E and X forms,
//              and the cells it reads otherwise than a full tracker
//   counting   one pass over the played patterns, one over the instruments
//   wording    the lines --check prints and the render's summary
//
// The tables restate music/commands.cpp from the other side: a command the
// engine learns to play leaves them.
#include "tools/xm2wav/check.h"

#include "music/song.h"

#include <array>
#include <map>
#include <set>

namespace {

// ---------------------------------------------------------------- tables

// Effect numbers run '0'..'9', then 'A'..'Z' from 10. Null: the player plays
// it, or it is no XM command at all (such a cell does nothing in any player);
// E and X are looked up by their parameter's first digit.
constexpr std::array<const char*, 36> ignoredEffects = {
    nullptr, // 0 arpeggio
    nullptr, // 1 portamento up
    "portamento down 2xx",
    nullptr,                              // 3 tone portamento
    nullptr,                              // 4 vibrato
    "tone portamento + volume slide 5xy", // only keeps the channel's note, see readings
    nullptr,                              // 6 vibrato + volume slide
    "tremolo 7xy",
    "set panning 8xx",
    "sample offset 9xx",
    nullptr, // A volume slide
    "position jump Bxx",
    nullptr, // C set volume
    nullptr, // D pattern break
    nullptr, // E
    nullptr, // F speed or BPM
    "set global volume Gxx",
    "global volume slide Hxy",
    nullptr, // I
    nullptr, // J
    nullptr, // K key off
    "set envelope position Lxx",
    nullptr, // M
    nullptr, // N
    nullptr, // O
    "panning slide Pxy",
    nullptr, // Q
    "multi retrigger Rxy",
    nullptr, // S
    "tremor Txy",
    nullptr, // U
    nullptr, // V
    nullptr, // W
    nullptr, // X
    nullptr, // Y
    nullptr, // Z
};
constexpr int effectE = 0xE;
constexpr int effectX = 33;

// Exy by x; E0x and E8x are no XM commands.
constexpr std::array<const char*, 16> ignoredExtendedEffects = {
    nullptr,
    "fine portamento up E1x",
    "fine portamento down E2x",
    "glissando control E3x",
    "vibrato waveform E4x",
    "set finetune E5x",
    "pattern loop E6x",
    "tremolo waveform E7x",
    nullptr,
    "retrigger E9x",
    "fine volume slide up EAx",
    "fine volume slide down EBx",
    "note cut ECx",
    "note delay EDx",
    "pattern delay EEx",
    nullptr,
};

// Xxy by x: only X1 and X2 are XM commands.
constexpr std::array<const char*, 16> ignoredExtraFineEffects = {
    nullptr,
    "extra fine portamento up X1x",
    "extra fine portamento down X2x",
};

bool hasNote(const Note& cell)
{
    return cell.note >= 1 && cell.note <= 96;
}

bool noteWithEffect5(const Note& cell)
{
    return hasNote(cell) && cell.effect == 0x5;
}

// Effect 3 or 5 in the same cell governs the note instead.
bool noteWithColumnGlide(const Note& cell)
{
    return hasNote(cell) && cell.volume >= 0xF0 && cell.effect != 0x3 && cell.effect != 0x5;
}

// 6x, 7x, Dx and Ex with a step.
bool columnSlide(const Note& cell)
{
    int command = cell.volume >> 4;
    bool slide = command == 0x6 || command == 0x7 || command == 0xD || command == 0xE;
    return slide && (cell.volume & 15) != 0;
}

bool volumeAbove64(const Note& cell)
{
    return cell.effect == 0xC && cell.effectParam > 0x40;
}

bool delayedKeyOff(const Note& cell)
{
    return cell.effect == 0x14 && cell.effectParam != 0;
}

bool speedZero(const Note& cell)
{
    return cell.effect == 0xF && cell.effectParam == 0;
}

struct Reading {
    const char* what;
    const char* instead;
    bool (*applies)(const Note& cell);
};

constexpr Reading readings[] = {
    {"a note with 5xy", "restarts the previous note at its pitch instead of gliding to the new one", noteWithEffect5},
    {"a note with the volume-column glide Fx", "sounds at once instead of gliding to it", noteWithColumnGlide},
    {"volume-column slides 6x, 7x, Dx, Ex",
     "also slide on the row's first tick: one step more per row than in a full tracker", columnSlide},
    {"set volume Cxx above C40", "plays louder than full volume; a full tracker stops at 40", volumeAbove64},
    {"key off Kxx after the first tick", "keys off at the row's start instead of at tick xx", delayedKeyOff},
    {"speed F00", "read as speed 0: every tick plays a new row", speedZero},
};

struct InstrumentSetting {
    const char* what;
    bool (*applies)(const Instrument& instrument);
};

constexpr InstrumentSetting ignoredSettings[] = {
    {"volume envelopes", [](const Instrument& i) { return (i.volumeEnvelopeFlags & 1) != 0; }},
    {"panning envelopes", [](const Instrument& i) { return (i.panningEnvelopeFlags & 1) != 0; }},
    {"auto-vibrato", [](const Instrument& i) { return i.vibratoDepth != 0; }},
};

// ---------------------------------------------------------------- counting

// Findings in the order they are printed: effects by number, E and X forms,
// instrument settings, readings.
constexpr int extendedKeys = 0x100;
constexpr int extraFineKeys = 0x110;
constexpr int instrumentKeys = 0x200;
constexpr int readingKeys = 0x300;

using Findings = std::map<int, Finding>;

void noteCell(Findings& findings, int key, Deviation deviation, const char* what, const char* reading,
              const CellPlace& place)
{
    auto [entry, added] = findings.try_emplace(key, Finding{deviation, what, reading, false, 0, place, 0});
    entry->second.count += 1;
}

// The key and name of the effect when the player ignores it; null otherwise.
const char* ignoredEffect(const Note& cell, int& key)
{
    if (cell.effect >= ignoredEffects.size())
        return nullptr;
    int digit = cell.effectParam >> 4;
    if (cell.effect == effectE) {
        key = extendedKeys + digit;
        return ignoredExtendedEffects[digit];
    }
    if (cell.effect == effectX) {
        key = extraFineKeys + digit;
        return ignoredExtraFineEffects[digit];
    }
    key = cell.effect;
    return ignoredEffects[cell.effect];
}

void checkCell(Findings& findings, const Note& cell, const CellPlace& place)
{
    int key = 0;
    if (const char* what = ignoredEffect(cell, key))
        noteCell(findings, key, Deviation::ignored, what, "", place);
    for (std::size_t i = 0; i < std::size(readings); ++i)
        if (readings[i].applies(cell))
            noteCell(findings, readingKeys + static_cast<int>(i), Deviation::readDifferently, readings[i].what,
                     readings[i].instead, place);
}

void checkPatterns(Findings& findings, const Song& song)
{
    std::set<int> seen;
    for (int order = 0; order < song.songLength; ++order) {
        int number = song.orders[static_cast<std::size_t>(order)];
        if (number >= song.patternCount || !seen.insert(number).second)
            continue;
        const Pattern& pattern = song.patterns[static_cast<std::size_t>(number)];
        for (int row = 0; row < pattern.rowCount; ++row)
            for (int channel = 0; channel < song.channelCount; ++channel)
                checkCell(findings, pattern.notes[static_cast<std::size_t>(row * song.channelCount + channel)],
                          {order, number, row, channel});
    }
}

void checkInstruments(Findings& findings, const Song& song)
{
    for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        const Instrument& instrument = song.instruments[i];
        if (instrument.sampleCount == 0)
            continue;
        for (std::size_t s = 0; s < std::size(ignoredSettings); ++s) {
            if (!ignoredSettings[s].applies(instrument))
                continue;
            Finding first{Deviation::ignored, ignoredSettings[s].what, "", true, 0, {}, static_cast<int>(i + 1)};
            auto [entry, added] = findings.try_emplace(instrumentKeys + static_cast<int>(s), first);
            entry->second.count += 1;
        }
    }
}

std::string counted(const Finding& finding)
{
    const char* unit = finding.inInstruments ? (finding.count == 1 ? "instrument" : "instruments")
                                             : (finding.count == 1 ? "cell" : "cells");
    return std::to_string(finding.count) + " " + unit;
}

} // namespace

std::vector<Finding> checkSong(const Song& song)
{
    Findings findings;
    checkPatterns(findings, song);
    checkInstruments(findings, song);
    std::vector<Finding> list;
    for (auto& [key, finding] : findings)
        list.push_back(finding);
    return list;
}

// ---------------------------------------------------------------- wording

std::string describeFinding(const Finding& finding)
{
    std::string line = finding.what + ": " + counted(finding) + ", first ";
    if (finding.inInstruments) {
        line += "instrument " + std::to_string(finding.firstInstrument);
    } else {
        const CellPlace& at = finding.firstCell;
        line += "at order " + std::to_string(at.order) + ", pattern " + std::to_string(at.pattern) + ", row " +
            std::to_string(at.row) + ", channel " + std::to_string(at.channel + 1);
    }
    if (finding.deviation == Deviation::readDifferently)
        line += "; " + finding.reading;
    return line;
}

std::string summariseFindings(const std::vector<Finding>& findings)
{
    std::string summary;
    for (Deviation deviation : {Deviation::ignored, Deviation::readDifferently}) {
        std::string part;
        for (const Finding& finding : findings)
            if (finding.deviation == deviation)
                part += (part.empty() ? "" : ", ") + finding.what + " (" + counted(finding) + ")";
        if (part.empty())
            continue;
        summary += summary.empty() ? "" : "; ";
        summary += (deviation == Deviation::ignored ? "ignores: " : "reads differently: ") + part;
    }
    return summary;
}
