#pragma once
// What each level of the engine does with each command a module can hold:
// the one table xm2wav --check, the tests and docs/music.md's command table
// are read from. When a level learns a command, its entry here changes.
#include <cstdint>
#include <span>
#include <string>

struct Note;
struct Instrument;

enum class Support : std::uint8_t {
    plays,
    ignores,
    readsDifferently, // plays it, otherwise than the format's reference tracker
};

struct LevelReading {
    Support support;
    const char* note; // what the level does instead, or a qualifier; "" none
};

enum class CommandKind : std::uint8_t {
    effect,     // matched by effect number (and, for E and X, the parameter's first digit)
    reading,    // matched by its predicate: a cell the intro's level reads otherwise
    column,     // the volume column; listed, matched only through readings
    instrument, // matched by its instrument predicate
    sample,     // listed only
};

// An effect entry's effect number for the commands outside the format (other
// trackers define them; no player of the format plays them).
inline constexpr std::int16_t foreignEffect = -1;

struct CommandEntry {
    CommandKind kind;
    std::int16_t effect; // effect entries: the number ('A' is 10 .. 'Z' 35), or foreignEffect
    std::int8_t digit;   // E and X: the parameter's first digit; -1 any
    // Effects: the code ("2xx") and name ("portamento down"), which --check
    // shows as "portamento down 2xx"; other entries: docs/music.md's wording
    // in code and --check's in name.
    const char* code;
    const char* name;
    LevelReading intro;
    LevelReading full;
    bool (*appliesToCell)(const Note& cell);
    bool (*appliesToInstrument)(const Instrument& instrument);
};

// Every entry, in the order --check lists findings and docs/music.md's table rows.
std::span<const CommandEntry> commandTable();

// The effect entry a cell's effect column selects; null for an empty
// effect column (0 with parameter 0).
const CommandEntry* effectEntry(const Note& cell);

// docs/music.md's command table, as Markdown, from commandTable(): rows of
// entries that read alike on both levels are joined.
std::string commandTableMarkdown();
