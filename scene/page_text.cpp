// The page text. Pages 1 to 5 are shown in turn; their lines are typed out on
// the logo panel, 31 glyph cells wide, in capitals, digits, blanks and the
// font's punctuation only (any other character shows as a gap).
#include "scene/scene.h"

#include <string_view>

namespace {

// Pages with text of their own. It sizes ownLines at 5 * 14 = 70 strings and marks where the
// filler begins. TextPageState::pageCount sets the rotation separately, so a count above this one
// would put filler on screen.
constexpr int shownPages = 5;

// Stored page after page, 14 strings each, in the order that p * linesPerPage + i expects. One
// string too many does not compile; one left out makes the last entry an empty view, which the
// length check in buildPageLines catches.
constexpr std::string_view ownLines[shownPages * linesPerPage] = {
    // Page 1
    "                               ",
    "          MORVELANTS           ",
    "                               ",
    "  A REAL-TIME INTRO IN ONE     ",
    "  PROGRAM. IT READS NO FILE    ",
    "  AND WRITES NONE: ALL YOU SEE ",
    "  AND HEAR IS BUILT INTO IT OR ",
    "  MADE WHILE IT STARTS UP.     ",
    "                               ",
    "  A MARBLE CUBE SPINS BEHIND   ",
    "  THREE SHELLS OF MELTING BALLS",
    "  WHILE THESE LINES TYPE       ",
    "  THEMSELVES OUT, ONE BY ONE.  ",
    "                               ",
    // Page 2
    "                               ",
    "        PAINTED BY CODE        ",
    "                               ",
    "  NO PICTURE OF THE CUBE OR    ",
    "  THE BALLS IS STORED. A SMALL ",
    "  BYTE-CODE INTERPRETER RUNS   ",
    "  THREE SCRIPTS AT START-UP    ",
    "  AND PAINTS THE MARBLE AND    ",
    "  THE TWO MIRROR MAPS, 256 BY  ",
    "  256 TEXELS EACH.             ",
    "                               ",
    "  THE FONT AND THE LOGO ARE    ",
    "  DRAWN BY TOOLS FROM CODE TOO.",
    "                               ",
    // Page 3
    "                               ",
    "        MARCHING CUBES         ",
    "                               ",
    "  FOUR BALLS DRIFT ON SINE     ",
    "  PATHS. EVERY FRAME THEIR     ",
    "  FIELD IS SAMPLED AT 10648    ",
    "  POINTS AND TURNED INTO       ",
    "  TRIANGLES THREE TIMES, AT    ",
    "  0.08, 0.12 AND 0.14: THREE   ",
    "  NESTED SHELLS, SPHERE-MAPPED ",
    "  AND ADDED ONTO THE PICTURE.  ",
    "  WITH NO DEPTH WRITTEN, EACH  ",
    "  SHELL GLOWS THROUGH THE NEXT.",
    "                               ",
    // Page 4
    "                               ",
    "         ITS OWN MUSIC         ",
    "                               ",
    "  THE TUNE IS AN XM MODULE     ",
    "  PLAYED BY OUR OWN REPLAY     ",
    "  ENGINE: ROWS, TICKS, NOTES,  ",
    "  ENVELOPES AND EFFECTS.       ",
    "  A SOFTWARE MIXER RENDERS IT  ",
    "  AT 44100 HZ, 16-BIT STEREO,  ",
    "  ON A THREAD OF ITS OWN THAT  ",
    "  KEEPS TWO SECONDS AHEAD.     ",
    "                               ",
    "  PICTURE AND SOUND EACH RUN   ",
    "  ON A CLOCK OF THEIR OWN.     ",
    // Page 5
    "                               ",
    "  HELLO, VIEWER! THANKS FOR    ",
    "  WATCHING. PRESS ESCAPE WHEN  ",
    "  YOU HAVE SEEN ENOUGH.        ",
    "                               ",
    "            CREDITS            ",
    "                               ",
    "  SHELL + WINDOW ... FOUNDATION",
    "  TEXTURES + FONT .... TEXTURES",
    "  FIELD + CUBES ..... METABALLS",
    "  XM LOADER ........ MUSIC CORE",
    "  REPLAY ......... MUSIC ENGINE",
    "  MIXER + OUTPUT ........ SOUND",
    "  PICTURE + PAGES ....... SCENE",
};

// Writes indexes 0 to 30 only, so element 31 keeps the zero it got from the empty braces. drawLine
// finds the end of a line with strlen and depends on that zero. Text beyond 31 characters is cut
// without notice.
constexpr PageLine padded(std::string_view text)
{
    PageLine line{};
    for (int i = 0; i < lineLength; ++i)
        line[i] = i < static_cast<int>(text.size()) ? text[i] : ' ';
    return line;
}

// Pages 6 to 10 are filler, never in rotation: 13 dots, "PAGE n", dots to 31.
constexpr PageLine fillerLine(int pageNumber)
{
    // 13 dots and "PAGE " make 18 characters, so the number starts at index 18. Page 6 puts its
    // digit there and dots from 19 to 30; page 10 takes 18 and 19, with dots from 20. Two digits
    // are the most this handles.
    PageLine line = padded(".............PAGE ");
    int at = 18;
    if (pageNumber >= 10)
        line[at++] = static_cast<char>('0' + pageNumber / 10);
    line[at++] = static_cast<char>('0' + pageNumber % 10);
    while (at < lineLength)
        line[at++] = '.';
    return line;
}

// Runs during compilation, because pageLines is constinit. Reaching the throw therefore stops the
// build instead of raising an exception in the running program.
constexpr std::array<PageLine, pageSlots * linesPerPage> buildPageLines()
{
    std::array<PageLine, pageSlots * linesPerPage> lines{};
    for (int i = 0; i < shownPages * linesPerPage; ++i) {
        // Has to come before padded, which would hide a wrong length by filling or cutting the
        // line.
        if (ownLines[i].size() != lineLength)
            throw "every page line is exactly 31 characters";
        lines[i] = padded(ownLines[i]);
    }
    // The index counts from 0 and the printed number from 1: page 5 fills entries 70 to 83 with
    // "PAGE 6".
    for (int page = shownPages; page < pageSlots; ++page)
        for (int i = 0; i < linesPerPage; ++i)
            lines[page * linesPerPage + i] = fillerLine(page + 1);
    return lines;
}

} // namespace

// The table is complete before any run-time initialiser executes. The extern declaration in
// scene.h is what gives this const object external linkage.
constinit const std::array<PageLine, pageSlots* linesPerPage> pageLines = buildPageLines();
