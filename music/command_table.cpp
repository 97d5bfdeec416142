// The command table: per command, what the intro's level and the full level
// do with it. The intro's level plays what the intro defines, exactly; the
// full level plays the format as its reference tracker does.
#include "music/command_table.h"

#include "music/song.h"

#include <array>

namespace {

// Readings shared by many table rows. The note must point at a string, empty when there is nothing
// to add, because appendReading looks at its first character without testing for null. Rows that
// need a qualifier spell out their own reading.
constexpr LevelReading plays{Support::plays, ""};
constexpr LevelReading ignores{Support::ignores, ""};
constexpr LevelReading foreign{Support::ignores, "not an XM command (other trackers define it)"};

// Notes run from 1 to 96. An empty cell (0) and the key-off value 97 fall outside, so a row that
// only releases a note never counts as one that starts it.
bool hasNote(const Note& cell)
{
    return cell.note >= 1 && cell.note <= 96;
}

// Needs the note as well as the effect: 5xy on a row without a note has no new pitch to glide to,
// so this reading does not apply there and only the plain 5xy entry does.
bool noteWithEffect5(const Note& cell)
{
    return hasNote(cell) && cell.effect == 0x5;
}

// Effect 3 or 5 in the same cell governs the note instead.
bool noteWithColumnGlide(const Note& cell)
{
    // 0xF0 and above is the column's glide command whatever its low digit. A note with column F3
    // and effect A matches. With effect 3 it does not, as that effect clears the frequency bit and
    // the note glides after all; with effect 5 noteWithEffect5 reports the cell.
    return hasNote(cell) && cell.volume >= 0xF0 && cell.effect != 0x3 && cell.effect != 0x5;
}

// 6x, 7x, Dx and Ex with a step.
bool columnSlide(const Note& cell)
{
    // The high digit is the command and the low digit its step: 0x73 splits into command 7, step
    // 3.
    int command = cell.volume >> 4;
    bool slide = command == 0x6 || command == 0x7 || command == 0xD || command == 0xE;
    // A step of 0 moves nothing on any tick, so 0x70 sounds the same on both levels and is left
    // out. 8x and 9x are absent because they act on the first tick alone.
    return slide && (cell.volume & 15) != 0;
}

// These two bytes matter because setVibratoSpeed and setVibratoDepth store the digit even when it
// is 0, unlike effect 4, which keeps the earlier value.
bool columnVibratoZero(const Note& cell)
{
    return cell.volume == 0xA0 || cell.volume == 0xB0;
}

// 0x40 is 64, full volume. C40 itself reads alike on both levels; C41, stored as 65 by setVolume,
// is the first to differ.
bool volumeAbove64(const Note& cell)
{
    return cell.effect == 0xC && cell.effectParam > 0x40;
}

// 0x14 is K, counting A as 10. K00 asks for the first tick, which is when the intro's level keys
// off anyway, so only a nonzero tick differs.
bool delayedKeyOff(const Note& cell)
{
    return cell.effect == 0x14 && cell.effectParam != 0;
}

// Parameters below 32 go to the speed, so F00 stores speed 0; F20 and above set the BPM instead.
bool speedZero(const Note& cell)
{
    return cell.effect == 0xF && cell.effectParam == 0;
}

// Bit 0 switches the envelope on. The other bits, for sustain and loop, mean nothing without it,
// so the whole byte must not be tested against 0.
bool volumeEnvelope(const Instrument& i)
{
    return (i.volumeEnvelopeFlags & 1) != 0;
}

bool panningEnvelope(const Instrument& i)
{
    return (i.panningEnvelopeFlags & 1) != 0;
}

// Depth alone decides: with depth 0 the pitch does not move, whatever the other vibrato settings
// hold.
bool autoVibrato(const Instrument& i)
{
    return i.vibratoDepth != 0;
}

using K = CommandKind;
constexpr int E = 0xE;
// Effect numbers carry on from the digits into the letters, A being 10, so X is 10 + 23 = 33.
constexpr int X = 33;

// clang-format off
constexpr CommandEntry table[] = {
    {K::effect, 0x0, -1, "0xy", "arpeggio",
     {Support::readsDifferently,
      "steps note, +x, +y from the row's first tick; a full tracker counts the ticks left in the row (at speed 6: "
      "note, +y, +x)"},
     plays, nullptr, nullptr},
    {K::effect, 0x1, -1, "1xx", "portamento up", plays, plays, nullptr, nullptr},
    {K::effect, 0x2, -1, "2xx", "portamento down", ignores, plays, nullptr, nullptr},
    {K::effect, 0x3, -1, "3xx", "tone portamento", plays, plays, nullptr, nullptr},
    {K::effect, 0x4, -1, "4xy", "vibrato", {Support::plays, "sine only, its depth in steps of 4 period units"}, plays, nullptr, nullptr},
    {K::effect, 0x5, -1, "5xy", "tone portamento + volume slide",
     {Support::ignores, "only keeps the channel's note"}, plays, nullptr, nullptr},
    {K::effect, 0x6, -1, "6xy", "vibrato + volume slide", plays, plays, nullptr, nullptr},
    {K::effect, 0x7, -1, "7xy", "tremolo", ignores, plays, nullptr, nullptr},
    {K::effect, 0x8, -1, "8xx", "set panning", ignores, plays, nullptr, nullptr},
    {K::effect, 0x9, -1, "9xx", "sample offset", ignores, plays, nullptr, nullptr},
    {K::effect, 0xA, -1, "Axy", "volume slide", plays, plays, nullptr, nullptr},
    {K::effect, 0xB, -1, "Bxx", "position jump", ignores, plays, nullptr, nullptr},
    {K::effect, 0xC, -1, "Cxx", "set volume", plays, plays, nullptr, nullptr},
    {K::effect, 0xD, -1, "Dxx", "pattern break", plays, plays, nullptr, nullptr},
    {K::effect, E, 0x1, "E1x", "fine portamento up", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x2, "E2x", "fine portamento down", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x3, "E3x", "glissando control", ignores, {Support::plays, "rounds to the semitone on either period table"}, nullptr, nullptr},
    {K::effect, E, 0x4, "E4x", "vibrato waveform", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x5, "E5x", "set finetune", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x6, "E6x", "pattern loop", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x7, "E7x", "tremolo waveform", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x9, "E9x", "retrigger", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0xA, "EAx", "fine volume slide up", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0xB, "EBx", "fine volume slide down", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0xC, "ECx", "note cut", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0xD, "EDx", "note delay", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0xE, "EEx", "pattern delay", ignores, plays, nullptr, nullptr},
    {K::effect, E, 0x0, "E0x", "", foreign, foreign, nullptr, nullptr},
    {K::effect, E, 0x8, "E8x", "", foreign, foreign, nullptr, nullptr},
    {K::effect, E, 0xF, "EFx", "", foreign, foreign, nullptr, nullptr},
    {K::effect, 0xF, -1, "Fxx", "speed or BPM", plays, plays, nullptr, nullptr},
    {K::effect, 0x10, -1, "Gxx", "set global volume", ignores, plays, nullptr, nullptr},
    {K::effect, 0x11, -1, "Hxy", "global volume slide", ignores, plays, nullptr, nullptr},
    {K::effect, 0x14, -1, "Kxx", "key off", {Support::plays, "always on the row's first tick"}, plays, nullptr, nullptr},
    {K::effect, 0x15, -1, "Lxx", "set envelope position", ignores, plays, nullptr, nullptr},
    {K::effect, 0x19, -1, "Pxy", "panning slide", ignores, plays, nullptr, nullptr},
    {K::effect, 0x1B, -1, "Rxy", "multi retrigger", ignores, plays, nullptr, nullptr},
    {K::effect, 0x1D, -1, "Txy", "tremor", ignores, plays, nullptr, nullptr},
    {K::effect, X, 0x1, "X1x", "extra fine portamento up", ignores, plays, nullptr, nullptr},
    {K::effect, X, 0x2, "X2x", "extra fine portamento down", ignores, plays, nullptr, nullptr},
    {K::effect, foreignEffect, -1, "`I`, `J`, `M`, `N`, `O`, `Q`, `S`, `U`–`W`, `Y`, `Z`, `X` other than `X1` `X2`",
     "", foreign, foreign, nullptr, nullptr},
    {K::reading, 0, -1, "`5xy` with a note", "a note with 5xy",
     {Support::readsDifferently, "restarts the previous note at its pitch instead of gliding to the new one"}, plays,
     noteWithEffect5, nullptr},
    {K::reading, 0, -1, "volume column `Fx` with a note", "a note with the volume-column glide Fx",
     {Support::readsDifferently, "sounds at once instead of gliding to it"}, plays, noteWithColumnGlide, nullptr},
    {K::reading, 0, -1, "volume column `6x` `7x` `Dx` `Ex` slides", "volume-column slides 6x, 7x, Dx, Ex",
     {Support::readsDifferently, "also slide on the row's first tick: one step more per row than in a full tracker"},
     plays, columnSlide, nullptr},
    {K::reading, 0, -1, "volume column `A0` `B0`", "volume-column vibrato A0, B0",
     {Support::readsDifferently, "sets speed or depth 0, stopping the vibrato; a full tracker keeps the last"},
     plays, columnVibratoZero, nullptr},
    {K::reading, 0, -1, "`Cxx` above `C40`", "set volume Cxx above C40",
     {Support::readsDifferently, "plays louder than full volume; a full tracker stops at 40"}, plays, volumeAbove64,
     nullptr},
    {K::reading, 0, -1, "`Kxx` after the first tick", "key off Kxx after the first tick",
     {Support::readsDifferently, "keys off at the row's start instead of at tick xx"}, plays, delayedKeyOff, nullptr},
    {K::reading, 0, -1, "`F00`", "speed F00",
     {Support::readsDifferently, "read as speed 0: every tick plays a new row"}, {Support::plays, "does nothing"},
     speedZero, nullptr},
    {K::column, 0, -1, "volume column `10`–`50`, `8x` `9x`, `Ax` `Bx`, `Cx`", "", plays, plays, nullptr, nullptr},
    {K::instrument, 0, -1, "volume envelopes", "volume envelopes",
     {Support::ignores, "a key off silences the note at once"}, plays, nullptr, volumeEnvelope},
    {K::instrument, 0, -1, "panning envelopes", "panning envelopes", ignores, plays, nullptr, panningEnvelope},
    {K::instrument, 0, -1, "auto-vibrato", "auto-vibrato", ignores, plays, nullptr, autoVibrato},
    {K::sample, 0, -1, "samples: volume, panning, finetune, relative note, loops", "", plays, plays, nullptr, nullptr},
    {K::sample, 0, -1, "instruments of more than 16 samples, ADPCM samples", "",
     {Support::ignores, "the module is refused"}, plays, nullptr, nullptr},
};
// clang-format on

constexpr int effectLetters = 36;

// Writes the support word, then the note after a semicolon if there is one: vibrato on the intro's
// level begins "plays; sine only".
void appendReading(std::string& text, const LevelReading& r)
{
    text.append(r.support == Support::plays         ? "plays"
                    : r.support == Support::ignores ? "ignores"
                                                    : "reads differently");
    if (*r.note)
        text.append("; ").append(r.note);
}

} // namespace

// The span views a constant array with static storage, so callers may keep it and the pointers in
// it for the whole run.
std::span<const CommandEntry> commandTable()
{
    return table;
}

// Scans in table order for the first entry whose number and digit fit. Effect E with parameter
// 0x93 has digit 9 and gives E9x. X with 0x53 fits neither X1x nor X2x and ends at the foreign
// entry.
const CommandEntry* effectEntry(const Note& cell)
{
    // Without this test every empty effect column would be reported as an arpeggio.
    if (cell.effect == 0 && cell.effectParam == 0)
        return nullptr;
    int digit = cell.effectParam >> 4;
    const CommandEntry* foreignEntry = nullptr;
    for (const CommandEntry& entry : table) {
        // Other kinds hold 0 in their effect field as filler, which must not be taken for effect
        // 0.
        if (entry.kind != CommandKind::effect)
            continue;
        // Kept aside instead of returned, so a specific entry wins wherever the foreign one stands
        // in the table.
        if (entry.effect == foreignEffect)
            foreignEntry = &entry;
        else if (entry.effect == cell.effect && (entry.digit < 0 || entry.digit == digit))
            return &entry;
    }
    // Numbers 0 to 35 have a digit or letter to name them; anything higher matches no entry and
    // gives null.
    return cell.effect < effectLetters ? foreignEntry : nullptr;
}

// Writes one row per entry, in table order. Nothing is escaped, so a vertical bar in an entry's
// text would split its cell.
std::string commandTableMarkdown()
{
    std::string text = "| Command | The intro's level | The full level (`--full`) |\n|---|---|---|\n";
    for (const CommandEntry& entry : table) {
        text.append("| ");
        // Plain effect codes get their code marks here. The foreign entry and the other kinds
        // carry marks inside their own wording, so wrapping them again would break it.
        if (entry.kind == CommandKind::effect && entry.effect != foreignEffect) {
            text.append("`").append(entry.code).append("`");
            // E0x, E8x and EFx have an empty name and show the code alone, with no trailing space.
            if (*entry.name)
                text.append(" ").append(entry.name);
        } else {
            text.append(entry.code);
        }
        text.append(" | ");
        appendReading(text, entry.intro);
        text.append(" | ");
        appendReading(text, entry.full);
        text.append(" |\n");
    }
    return text;
}
