// The intro's tune: A minor, 125 BPM, four rows to a beat, sixteen to a bar.
//
// Sections: the notation; the parts (drums, bass, chords, lead); the patterns
// and the order table.
//
// Channel 0 plays the drums, 1 the bass, 2 the arpeggio chords, 3 the lead.
// The song runs intro, A, A', B, break, B', A'', outro; the outro's last bar
// leads back into A, where the song restarts (order 1), just as the intro's
// last bar leads into it the first time.
#include "tools/intro-module/module.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// ---- The notation -------------------------------------------------------------

constexpr int barRows = 16;
constexpr int patternRows = 64;
constexpr std::uint8_t keyOff = 97;

enum Channel { drumChannel, bassChannel, chordChannel, leadChannel };

// Effects used (their numbers in the file).
constexpr std::uint8_t arpeggio = 0x0;
constexpr std::uint8_t portamentoUp = 0x1;
constexpr std::uint8_t tonePortamento = 0x3;
constexpr std::uint8_t vibrato = 0x4;
constexpr std::uint8_t volumeSlide = 0xA;
constexpr std::uint8_t patternBreak = 0xD;

// Volume-column byte that sets volume v (0..64).
constexpr std::uint8_t setVolume(int v)
{
    return static_cast<std::uint8_t>(0x10 + v);
}

[[noreturn]] void scoreError(const std::string& what)
{
    std::fprintf(stderr, "compose-intro: bad score: %s\n", what.c_str());
    std::exit(1);
}

// "A-4" or "C#5" as the file's note number (C-0 is 1).
std::uint8_t noteNumber(const std::string& name)
{
    static const char letters[] = "C-C#D-D#E-F-F#G-G#A-A#B-";
    if (name.size() != 3 || name[2] < '0' || name[2] > '7')
        scoreError("note " + name);
    const std::string pitch = name.substr(0, 2);
    const std::string all = letters;
    const std::size_t at = all.find(pitch);
    if (at == std::string::npos || at % 2)
        scoreError("note " + name);
    return static_cast<std::uint8_t>((name[2] - '0') * 12 + at / 2 + 1);
}

Cell& cell(PatternRows& rows, int row, Channel channel)
{
    return rows.at(row)[channel];
}

// ---- The parts ------------------------------------------------------------------

// One bar of drums, a character per row: K kick, k soft kick, S snare,
// s ghost snare, h closed hat, H accented hat, o open hat, . nothing.
void drums(PatternRows& rows, int bar, const char* steps)
{
    struct Hit {
        char symbol;
        Instrument instrument;
        int volume;
    };
    static const Hit hits[] = {
        {'K', kick, 64},      {'k', kick, 40},      {'S', snare, 54},   {'s', snare, 24},
        {'h', closedHat, 26}, {'H', closedHat, 38}, {'o', openHat, 30},
    };
    if (std::string(steps).size() != barRows)
        scoreError(std::string("drum bar ") + steps);
    for (int i = 0; i < barRows; ++i) {
        if (steps[i] == '.')
            continue;
        const Hit* hit = nullptr;
        for (const Hit& h : hits)
            if (h.symbol == steps[i])
                hit = &h;
        if (!hit)
            scoreError(std::string("drum bar ") + steps);
        cell(rows, bar * barRows + i, drumChannel) = {noteNumber("C-4"), hit->instrument, setVolume(hit->volume), 0, 0};
    }
}

// One bar of bass over `root`: R root, r soft root, O octave up, F fifth up,
// ^ key off, . nothing (the note rings on).
void bassLine(PatternRows& rows, int bar, const char* root, const char* steps)
{
    if (std::string(steps).size() != barRows)
        scoreError(std::string("bass bar ") + steps);
    const std::uint8_t base = noteNumber(root);
    for (int i = 0; i < barRows; ++i) {
        Cell& c = cell(rows, bar * barRows + i, bassChannel);
        switch (steps[i]) {
        case 'R':
            c = {base, bass, setVolume(58), 0, 0};
            break;
        case 'r':
            c = {base, bass, setVolume(40), 0, 0};
            break;
        case 'O':
            c = {static_cast<std::uint8_t>(base + 12), bass, setVolume(50), 0, 0};
            break;
        case 'F':
            c = {static_cast<std::uint8_t>(base + 7), bass, setVolume(50), 0, 0};
            break;
        case '^':
            c = {keyOff, 0, 0, 0, 0};
            break;
        case '.':
            break;
        default:
            scoreError(std::string("bass bar ") + steps);
        }
    }
}

// A chord is its root and the arpeggio's two steps above it (effect 0xy).
struct Chord {
    const char* root;
    std::uint8_t steps;
};
constexpr Chord aMinor{"A-3", 0x37};
constexpr Chord fMajor{"F-3", 0x47};
constexpr Chord cMajor{"C-4", 0x47};
constexpr Chord gMajor{"G-3", 0x47};
constexpr Chord eMinor{"E-3", 0x37};

// One bar of arpeggio chords: X strike, x soft strike, q very soft strike,
// . the chord rings on (the arpeggio goes on, over this bar's chord), < it
// rings on and swells (volume column 96: up 6 on the row's first tick, what
// a slide of 1 a tick gave on the intro's level; a full tracker's slide
// skips the first tick, a fine slide sounds the same in both),
// ^ key off (nothing rings until the next strike).
void chords(PatternRows& rows, int bar, Chord chord, const char* steps)
{
    constexpr std::uint8_t swell = 0x96;
    if (std::string(steps).size() != barRows)
        scoreError(std::string("chord bar ") + steps);
    bool ringing = true; // a chord struck in an earlier bar rings on into this one
    for (int i = 0; i < barRows; ++i) {
        Cell& c = cell(rows, bar * barRows + i, chordChannel);
        switch (steps[i]) {
        // clang-format off
        case 'X': c = {noteNumber(chord.root), pluck, setVolume(40), arpeggio, chord.steps}; ringing = true; break;
        case 'x': c = {noteNumber(chord.root), pluck, setVolume(26), arpeggio, chord.steps}; ringing = true; break;
        case 'q': c = {noteNumber(chord.root), pluck, setVolume(12), arpeggio, chord.steps}; ringing = true; break;
        case '.':
        case '<':
            if (ringing)
                c = {0, 0, static_cast<std::uint8_t>(steps[i] == '<' ? swell : 0), arpeggio, chord.steps};
            break;
        case '^': c = {keyOff, 0, 0, 0, 0}; ringing = false; break;
        default: scoreError(std::string("chord bar ") + steps);
            // clang-format on
        }
    }
}

// The lead from `firstRow` on, a token per row:
//   A-4   a new note
//   ~A-4  glide to the note (tone portamento) from the one sounding
//   .     the sounding note goes on: it glides for three more rows after ~,
//         then takes vibrato from its fifth row on; fades and rises go on
//   >     fade out (volume slide down)
//   /     rise (portamento up)
//   ^     key off
void melody(PatternRows& rows, int firstRow, const std::string& tokens)
{
    enum class Mode { silent, note, glide, fade, rise };
    constexpr std::uint8_t vibratoParam = 0x51;
    constexpr std::uint8_t glideSpeed = 0x03;
    constexpr std::uint8_t fadeSpeed = 0x02;
    constexpr std::uint8_t riseSpeed = 0x02;
    Mode mode = Mode::silent;
    int held = 0; // rows since the note or glide began
    std::istringstream in(tokens);
    std::string token;
    int row = firstRow;
    for (; in >> token; ++row) {
        Cell& c = cell(rows, row, leadChannel);
        if (token == ".") {
            ++held;
            switch (mode) {
            case Mode::silent:
                break;
            case Mode::glide:
                if (held < 4) {
                    c.effect = tonePortamento;
                    break;
                }
                [[fallthrough]];
            case Mode::note:
                if (held >= 4)
                    c = {0, 0, 0, vibrato, vibratoParam};
                break;
            case Mode::fade:
                c.effect = volumeSlide;
                break;
            case Mode::rise:
                c.effect = portamentoUp;
                break;
            }
        } else if (token == ">") {
            c = {0, 0, 0, volumeSlide, fadeSpeed};
            mode = Mode::fade;
        } else if (token == "/") {
            c = {0, 0, 0, portamentoUp, riseSpeed};
            mode = Mode::rise;
        } else if (token == "^") {
            c = {keyOff, 0, 0, 0, 0};
            mode = Mode::silent;
        } else if (token[0] == '~') {
            c = {noteNumber(token.substr(1)), lead, 0, tonePortamento, glideSpeed};
            mode = Mode::glide;
            held = 0;
        } else {
            c = {noteNumber(token), lead, 0, 0, 0};
            mode = Mode::note;
            held = 0;
        }
    }
    if (row > static_cast<int>(rows.size()))
        scoreError("melody runs past its pattern");
}

// ---- The patterns -----------------------------------------------------------------

// Drum bars.
constexpr const char* groove = "K.h.S.h.K.KhS.ho";
constexpr const char* grooveB = "K.h.S.hkK.h.S.hh";
constexpr const char* steady = "K.h.S.h.K.h.S.h.";
constexpr const char* fill = "K.h.S.h.K.S.SsSS";
constexpr const char* fillB = "K.S.S.SsS.SSSsSS";

// Bass bars.
constexpr const char* drive = "R.RRO.R.R.RRO.R.";
constexpr const char* driveB = "R..RR.O.R..RO.F.";

// Chord bars.
constexpr const char* eighths = "X.x.X.x.X.x.X.x.";
constexpr const char* offbeat = "X..x..X..x..X.x.";
constexpr const char* whole = "X...............";

struct Bar {
    Chord chord;
    const char* bassRoot;
};
constexpr Bar am{aMinor, "A-2"};
constexpr Bar f{fMajor, "F-2"};
constexpr Bar c{cMajor, "C-3"};
constexpr Bar g{gMajor, "G-2"};
constexpr Bar em{eMinor, "E-2"};

// A section fills one pattern: harmony, drums, bass and chord rhythms per
// bar, and the lead. A section shorter than four bars ends its pattern early
// with a pattern break.
struct Section {
    Bar bars[4];
    const char* drums[4];
    const char* bass[4];
    const char* chords[4];
    const char* lead;
    int barCount = 4;
};

PatternRows makePattern(const Section& s)
{
    PatternRows rows(patternRows);
    for (int b = 0; b < s.barCount; ++b) {
        drums(rows, b, s.drums[b]);
        bassLine(rows, b, s.bars[b].bassRoot, s.bass[b]);
        chords(rows, b, s.bars[b].chord, s.chords[b]);
    }
    melody(rows, 0, s.lead);
    if (s.barCount < 4)
        cell(rows, s.barCount * barRows - 1, drumChannel).effect = patternBreak;
    return rows;
}

const Section intro{
    {am, f, c, g},
    {"h...h...h...h...", "h.h.h.h.h.h.h.h.", "K...h.h.K...h.h.", "K...h.h.K.h.SsSS"},
    {"R...............", "R.......R.......", "R...R...R...R...", drive},
    {whole, whole, "X.......X.......", eighths},
    ". . . . . . . . . . . . . . . . "
    ". . . . . . . . . . . . . . . . "
    ". . . . . . . . . . . . . . . . "
    ". . . . . . . . . . . . E-4 . G-4 . ",
};

const Section themeA{
    {am, f, c, g},
    {groove, groove, groove, fill},
    {drive, drive, drive, driveB},
    {eighths, eighths, eighths, offbeat},
    "A-4 . . . C-5 . E-5 . A-5 . . . . . G-5 . "
    "F-5 . . . E-5 . C-5 . A-4 . . . . . . . "
    "G-4 . . . C-5 . E-5 . G-5 . . . . . F-5 . "
    "E-5 . . . D-5 . B-4 . D-5 . . . . . ^ . ",
};

const Section themeA2{
    {am, f, c, g},
    {groove, grooveB, groove, fillB},
    {drive, driveB, drive, driveB},
    {eighths, offbeat, eighths, offbeat},
    "A-4 . . . C-5 . E-5 . A-5 . . . . . G-5 . "
    "A-5 . . . G-5 . F-5 . E-5 . . . C-5 . . . "
    "E-5 . . . G-5 . . . C-6 . . . . . B-5 . "
    "~G-5 . . . . . . . . . . . > . ^ . ",
};

const Section themeB{
    {f, g, em, am},
    {grooveB, grooveB, grooveB, fill},
    {driveB, driveB, driveB, drive},
    {offbeat, offbeat, offbeat, eighths},
    "C-6 . . . . . . . ~A-5 . . . . . . . "
    "B-5 . . . . . . . ~G-5 . . . . . . . "
    "E-5 . . . G-5 . . . B-5 . . . . . . . "
    "A-5 . . . . . . . . . . . > . . ^ ",
};

// Two bars only: the pattern break on its 32nd row moves on to B'.
const Section breakdown{
    {am, f},
    {"K.......K.......", "K...h...K.h.SsSS"},
    {"R...............", "R.......R.R.R.R."},
    {"q<.<.<.<.<.<.<.<", "X.......X.x.X.x."},
    "A-4 . . . . . . . . . . . . . . . "
    "C-5 . . . . . / . . . . . . . ^ . ",
    2,
};

const Section themeB2{
    {f, g, em, am},
    {grooveB, groove, grooveB, fillB},
    {driveB, drive, driveB, drive},
    {offbeat, eighths, offbeat, eighths},
    "A-5 . C-6 . A-5 . F-5 . A-5 . . . C-6 . . . "
    "B-5 . . . D-6 . . . B-5 . G-5 . D-5 . . . "
    "E-5 . G-5 . B-5 . . . E-6 . . . D-6 . B-5 . "
    "C-6 . . . ~A-5 . . . . . . . > . ^ . ",
};

const Section themeA3{
    {am, f, c, g},
    {grooveB, groove, grooveB, fill},
    {driveB, drive, driveB, driveB},
    {offbeat, eighths, offbeat, eighths},
    "A-5 . . . G-5 . E-5 . A-5 . . . C-6 . B-5 . "
    "A-5 . . . G-5 . F-5 . E-5 . . . F-5 . E-5 . "
    "G-5 . . . E-5 . C-5 . G-5 . . . A-5 . G-5 . "
    "E-5 . . . D-5 . . . B-4 . . . D-5 . ^ . ",
};

// Ends on G, and its last bar is the intro's: E-4, G-4 lead back into A.
const Section outro{
    {am, f, g, g},
    {groove, grooveB, steady, fillB},
    {drive, driveB, drive, driveB},
    {eighths, offbeat, eighths, offbeat},
    "E-5 . . . . . . . D-5 . C-5 . . . . . "
    "C-5 . . . . . . . A-4 . . . . . . . "
    "B-4 . . . D-5 . . . G-5 . . . . . . . "
    "F-5 . E-5 . D-5 . . . B-4 . . . E-4 . G-4 . ",
};

// Stored but not in the order table: the intro's module holds nine patterns
// and plays eight. A quiet close on A minor, for a cut that ends.
const Section ending{
    {am, am, am, am},
    {"K...............", "................", "................", "................"},
    {"R...............", "................", "................", "^..............."},
    {whole, "................", "................", "^..............."},
    "A-4 . . . . . . . . . . . . . . . "
    ". . . . . . . . > . . . . . . . "
    ". . . . . . . . . . . . . . . . "
    "^ . . . . . . . . . . . . . . . ",
};

} // namespace

void writeScore(Module& module)
{
    const Section* sections[] = {&intro, &themeA, &themeA2, &themeB, &breakdown, &themeB2, &themeA3, &outro, &ending};
    for (const Section* s : sections)
        module.patterns.push_back(makePattern(*s));
    module.orders = {0, 1, 2, 3, 4, 5, 6, 7};
    module.restartPosition = 1;
}
