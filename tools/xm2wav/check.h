#pragma once
// What a level of the player plays differently from what a module asks for:
// the commands it ignores, the instrument settings it does not apply, and
// the commands it reads otherwise than a full tracker does. xm2wav --check
// prints every finding; a render prints their one-line summary.
#include <string>
#include <vector>

#include "music/song.h"

enum class Deviation { ignored, readDifferently };

// A pattern cell as a composer finds it in the tracker.
struct CellPlace {
    int order; // index into the order table
    int pattern;
    int row;
    int channel; // 0-based; shown 1-based
};

struct Finding {
    Deviation deviation;
    std::string what;    // the command or setting, e.g. "pattern loop E6x"
    std::string reading; // for readDifferently: what this player does instead
    bool inInstruments;  // counted in instruments, else in pattern cells
    int count;
    CellPlace firstCell; // the first cell in the order the song plays its orders
    int firstInstrument; // 1-based, for instrument findings
    // Of the song's time as the level plays it: the rows holding the cell
    // (instruments: the rows in which a channel's instrument has it), 0..1.
    double share;
};

// The song's length in seconds as the level plays it, until it first jumps
// back to its restart position or an earlier order (at most 10 minutes).
// Plays the song's rows without mixing; the song is left to be started anew.
double songSeconds(Song& song, PlayLevel level);

// Every finding for the cells of the patterns the order table plays (each
// pattern counted once) and for the instruments that have samples; with
// shares measured (a walk through the song), most of the song's time first.
// Empty when the level plays the module as it is written.
std::vector<Finding> checkSong(Song& song, PlayLevel level, bool withShares);

// One line: what, how many, where first, how much of the song's time
// ("pattern loop E6x: 50 cells, first at order 2, pattern 3, row 16,
// channel 4; 12% of the song").
std::string describeFinding(const Finding& finding);

// "ignores: pattern loop E6x (50 cells), volume envelopes (4 instruments);
// reads differently: speed F00 (1 cell)"; empty without findings.
std::string summariseFindings(const std::vector<Finding>& findings);
