// What xm2wav --check finds in a module.
//
//   counting   one pass over the played patterns, one over the instruments
//   wording    the lines --check prints and the render's summary
//
// What each level plays is read from the engine's command table
// (music/command_table.h).
#include "tools/xm2wav/check.h"

#include "music/command_table.h"
#include "music/engine.h"
#include "music/full_level.h"
#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/song.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

namespace {

using Findings = std::map<int, Finding>;

// Findings in the order they are printed: cells by their entry's place in
// the table (a foreign effect by its letter and digit), then instruments.
constexpr int foreignKeys = 0x1000;
// Lies above every foreign key for effects up to 255: 0x1000 + 255 * 16 + 15 is 0x1fff. The
// table's own keys come first as long as it has no more than 0x1000 entries.
constexpr int instrumentKeys = 0x2000;

const LevelReading& readingOn(const CommandEntry& entry, PlayLevel level)
{
    return level == PlayLevel::full ? entry.full : entry.intro;
}

// The index is worked out from the entry's address, so the argument must be a reference into
// commandTable() itself; a copy of an entry would give a meaningless key.
int keyOf(const CommandEntry& entry)
{
    return static_cast<int>(&entry - commandTable().data());
}

// Anything but Support::ignores counts as read differently, Support::plays included, so table
// entries the level plays have to be left out beforehand.
Deviation deviationOf(const LevelReading& reading)
{
    return reading.support == Support::ignores ? Deviation::ignored : Deviation::readDifferently;
}

// Digits up to 9, then letters: 10 is A and 33 is X.
char effectLetter(int effect)
{
    return static_cast<char>(effect < 10 ? '0' + effect : 'A' + effect - 10);
}

using FindingSink = std::function<void(int key, const LevelReading& reading, const std::string& what)>;

// Every finding the cell makes on the level.
void cellFindings(const Note& cell, PlayLevel level, const FindingSink& sink)
{
    // One cell can make several findings: one for its effect here, and one for each entry below
    // whose appliesToCell test it meets.
    if (const CommandEntry* entry = effectEntry(cell)) {
        const LevelReading& reading = readingOn(*entry, level);
        if (entry->effect == foreignEffect) {
            // Named by its letter: X and its digit, the others by the letter.
            std::string what(1, effectLetter(cell.effect));
            what += cell.effect == 33 ? std::string(1, effectLetter(cell.effectParam >> 4)) + "x" : "xx";
            // Foreign effects share a table entry, so its index could not tell them apart and the
            // key is built from the effect instead. Effect 33 with parameter 0x52 is named X5x and
            // gets 0x1000 + 33 * 16 + 5.
            sink(foreignKeys + cell.effect * 16 + (cell.effect == 33 ? cell.effectParam >> 4 : 0), reading, what);
        } else if (reading.support != Support::plays) {
            // An entry with an empty name goes by its code alone.
            sink(keyOf(*entry), reading, *entry->name ? std::string(entry->name) + " " + entry->code : entry->code);
        }
    }
    for (const CommandEntry& entry : commandTable()) {
        const LevelReading& reading = readingOn(entry, level);
        if (entry.appliesToCell && reading.support != Support::plays && entry.appliesToCell(cell))
            sink(keyOf(entry), reading, entry.name);
    }
}

// try_emplace leaves an existing finding as it is, so the wording and the place stay those of the
// first cell met. The count starts at 0 because the line after it also counts that first cell.
void checkCell(Findings& findings, const Note& cell, const CellPlace& place, PlayLevel level)
{
    cellFindings(cell, level, [&](int key, const LevelReading& reading, const std::string& what) {
        auto [entry, added] =
            findings.try_emplace(key, Finding{deviationOf(reading), what, reading.note, false, 0, place, 0, 0});
        entry->second.count += 1;
    });
}

// Follows the order table rather than the pattern list, so patterns that are never ordered are
// left out and first places come in song order. Jumps and breaks are not followed: every row of an
// ordered pattern is counted.
void checkPatterns(Findings& findings, const Song& song, PlayLevel level)
{
    std::set<int> seen;
    for (int order = 0; order < song.songLength; ++order) {
        int number = song.orders[static_cast<std::size_t>(order)];
        // insert tells whether the number is new: orders 0, 1, 0 read pattern 0 once, with its
        // cells placed at order 0.
        if (number >= song.patternCount || !seen.insert(number).second)
            continue;
        const Pattern& pattern = song.patterns[static_cast<std::size_t>(number)];
        for (int row = 0; row < pattern.rowCount; ++row)
            for (int channel = 0; channel < song.channelCount; ++channel)
                checkCell(findings, pattern.notes[static_cast<std::size_t>(row * song.channelCount + channel)],
                          {order, number, row, channel}, level);
    }
}

// Adds at most one to a finding for each instrument, however many samples it has.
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
            // Cells number instruments from 1, so index 0 is shown as instrument 1. The count
            // again starts at 0 and is raised below.
            Finding first{deviationOf(reading), entry.name, "", true, 0, {}, static_cast<int>(i + 1), 0};
            auto [found, added] = findings.try_emplace(instrumentKeys + keyOf(entry), first);
            found->second.count += 1;
        }
    }
}

// ---------------------------------------------------------------- song time

constexpr double maxWalkSeconds = 600;
// Used both to set the output rate and to turn samplesPerTick into seconds, so the two uses have
// to agree.
constexpr std::int32_t walkRate = 44100;

// Plays the song's ticks on the level without mixing and tells each row
// played with its seconds, until the song loops; the total seconds.
double walkSong(Song& song, PlayLevel level, const std::function<void(int order, int row, double seconds)>& onRow)
{
    // The level and the handler are put back after the walk, as callers go on reading song.level.
    // The playing position is not put back.
    const PlayLevel ownLevel = song.level;
    const TickHandler ownHandler = song.tickHandler;
    song.level = level;
    song.tickHandler = level == PlayLevel::full ? advanceFullTick : advanceTick;
    setOutputRate(walkRate);
    resetPlayback(song);
    double total = 0, rowSeconds = 0;
    int order = -1, row = -1;
    while (total < maxWalkSeconds) {
        // Tick 0 begins a new row, so the row before it is complete and can be reported with its
        // time. order is still -1 when the first row begins, as nothing has been played.
        if (song.tick == 0) {
            // Taken before the handler runs. A negative nextOrder never counts as a loop. From
            // order 3, a nextOrder of 3 or 2 does, and 5 does only if 3 is the last order.
            bool loops = song.nextOrder >= 0 && (song.nextOrder <= song.order || song.order + 1 >= song.songLength);
            if (order >= 0)
                onRow(order, row, rowSeconds);
            if (order >= 0 && loops)
                break;
            rowSeconds = 0;
        }
        // Noted before the call, which may move song.tick on. The order and row are read after the
        // row's first tick and kept until the row is reported.
        bool first = song.tick == 0;
        song.tickHandler(song);
        if (first) {
            order = song.order;
            row = song.row;
        }
        // A tick counts as at least one sample, so total grows on each pass and the walk ends at
        // maxWalkSeconds even if the song never loops. A tick of 882 samples adds 0.02 s.
        double seconds = double(std::max(song.samplesPerTick, 1)) / walkRate;
        rowSeconds += seconds;
        total += seconds;
    }
    song.level = ownLevel;
    song.tickHandler = ownHandler;
    // The voices were set, not mixed: back to rest for whatever plays next.
    setOutputRate(walkRate);
    return total;
}

// Each finding's share of the song's time as a full tracker plays it (the
// song as its composer hears it), the rows matched by the level's findings.
void measureShares(Findings& findings, Song& song, PlayLevel level)
{
    std::map<int, double> seconds;
    // The last instrument each channel named, carried from row to row, so that rows without an
    // instrument number still count for the one in use; 0 until the channel names one.
    std::vector<int> instrumentOf(static_cast<std::size_t>(std::max<int>(song.channelCount, 0)), 0);
    double total = walkSong(song, PlayLevel::full, [&](int order, int row, double rowSeconds) {
        int number = song.orders[static_cast<std::size_t>(order)];
        if (number >= song.patternCount)
            return;
        const Pattern& pattern = song.patterns[static_cast<std::size_t>(number)];
        if (row < 0 || row >= pattern.rowCount)
            return;
        // A set, so that a row adds its time once to a finding, however many channels have it.
        std::set<int> keys;
        for (int c = 0; c < song.channelCount; ++c) {
            const Note& cell = pattern.notes[static_cast<std::size_t>(row * song.channelCount + c)];
            // The same function that made the findings, on the same level, so the keys match
            // theirs although the walk itself runs on the full level.
            cellFindings(cell, level, [&](int key, const LevelReading&, const std::string&) { keys.insert(key); });
            if (cell.instrument != 0)
                instrumentOf[static_cast<std::size_t>(c)] = cell.instrument;
            int i = instrumentOf[static_cast<std::size_t>(c)];
            if (i == 0 || i > song.instrumentCount)
                continue;
            for (const CommandEntry& entry : commandTable())
                if (entry.appliesToInstrument && readingOn(entry, level).support != Support::plays &&
                    entry.appliesToInstrument(song.instruments[static_cast<std::size_t>(i - 1)]))
                    keys.insert(instrumentKeys + keyOf(entry));
        }
        for (int key : keys)
            seconds[key] += rowSeconds;
    });
    // A finding whose rows the walk never reached gets 0. The cap takes off what rounding may add
    // above the whole song.
    for (auto& [key, finding] : findings)
        finding.share = total > 0 ? std::min(seconds[key] / total, 1.0) : 0;
}

std::string counted(const Finding& finding)
{
    const char* unit = finding.inInstruments ? (finding.count == 1 ? "instrument" : "instruments")
                                             : (finding.count == 1 ? "cell" : "cells");
    return std::to_string(finding.count) + " " + unit;
}

} // namespace

// Shares cost a walk through the song and move its playing position. Without them every share
// stays 0, and the stable sort keeps the order of the keys.
std::vector<Finding> checkSong(Song& song, PlayLevel level, bool withShares)
{
    Findings findings;
    checkPatterns(findings, song, level);
    checkInstruments(findings, song, level);
    if (withShares && !findings.empty())
        measureShares(findings, song, level);
    std::vector<Finding> list;
    for (auto& [key, finding] : findings)
        list.push_back(finding);
    // Most audible first; the table's order among equals.
    std::stable_sort(list.begin(), list.end(), [](const Finding& a, const Finding& b) { return a.share > b.share; });
    return list;
}

double songSeconds(Song& song, PlayLevel level)
{
    return walkSong(song, level, [](int, int, double) {});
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
    // Rounded to the nearest whole number: 0.126 gives 13%, and a share below 0.005 gives 0%.
    line += "; " + std::to_string(static_cast<int>(finding.share * 100 + 0.5)) + "% of the song";
    if (finding.deviation == Deviation::readDifferently)
        line += "; " + finding.reading;
    return line;
}

std::string summariseFindings(const std::vector<Finding>& findings)
{
    std::string summary;
    // One pass for each kind, so ignored commands come first whatever the order of the findings,
    // and a kind without findings leaves no heading.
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
