// What xm2wav --check finds in a module.
//
//   counting   one pass over the played patterns, one over the instruments
//   wording    the lines --check prints and the render's summary
//
// What each level plays is read from the engine's command table
// (music/command_table.h).
#include "tools/xm2wav/check.h"

#include "music/command_table.h"
#include "music/song.h"

#include <array>
#include <map>
#include <set>

namespace {

using Findings = std::map<int, Finding>;

// Findings in the order they are printed: cells by their entry's place in
// the table (a foreign effect by its letter and digit), then instruments.
constexpr int foreignKeys = 0x1000;
constexpr int instrumentKeys = 0x2000;

const LevelReading& readingOn(const CommandEntry& entry, PlayLevel level)
{
    return level == PlayLevel::full ? entry.full : entry.intro;
}

int keyOf(const CommandEntry& entry)
{
    return static_cast<int>(&entry - commandTable().data());
}

Deviation deviationOf(const LevelReading& reading)
{
    return reading.support == Support::ignores ? Deviation::ignored : Deviation::readDifferently;
}

char effectLetter(int effect)
{
    return static_cast<char>(effect < 10 ? '0' + effect : 'A' + effect - 10);
}

void noteCell(Findings& findings, int key, const LevelReading& reading, const std::string& what, const CellPlace& place)
{
    auto [entry, added] =
        findings.try_emplace(key, Finding{deviationOf(reading), what, reading.note, false, 0, place, 0});
    entry->second.count += 1;
}

void checkCell(Findings& findings, const Note& cell, const CellPlace& place, PlayLevel level)
{
    if (const CommandEntry* entry = effectEntry(cell)) {
        const LevelReading& reading = readingOn(*entry, level);
        if (entry->effect == foreignEffect) {
            // Named by its letter: X and its digit, the others by the letter.
            std::string what(1, effectLetter(cell.effect));
            what += cell.effect == 33 ? std::string(1, effectLetter(cell.effectParam >> 4)) + "x" : "xx";
            noteCell(findings, foreignKeys + cell.effect * 16 + (cell.effect == 33 ? cell.effectParam >> 4 : 0),
                     reading, what, place);
        } else if (reading.support != Support::plays) {
            std::string what = *entry->name ? std::string(entry->name) + " " + entry->code : entry->code;
            noteCell(findings, keyOf(*entry), reading, what, place);
        }
    }
    for (const CommandEntry& entry : commandTable()) {
        const LevelReading& reading = readingOn(entry, level);
        if (entry.appliesToCell && reading.support != Support::plays && entry.appliesToCell(cell))
            noteCell(findings, keyOf(entry), reading, entry.name, place);
    }
}

void checkPatterns(Findings& findings, const Song& song, PlayLevel level)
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
                          {order, number, row, channel}, level);
    }
}

void checkInstruments(Findings& findings, const Song& song, PlayLevel level)
{
    for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        const Instrument& instrument = song.instruments[i];
        if (instrument.sampleCount == 0)
            continue;
        for (const CommandEntry& entry : commandTable()) {
            const LevelReading& reading = readingOn(entry, level);
            if (!entry.appliesToInstrument || reading.support == Support::plays ||
                !entry.appliesToInstrument(instrument))
                continue;
            Finding first{deviationOf(reading), entry.name, "", true, 0, {}, static_cast<int>(i + 1)};
            auto [found, added] = findings.try_emplace(instrumentKeys + keyOf(entry), first);
            found->second.count += 1;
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

std::vector<Finding> checkSong(const Song& song, PlayLevel level)
{
    Findings findings;
    checkPatterns(findings, song, level);
    checkInstruments(findings, song, level);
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
