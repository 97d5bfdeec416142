// The page table, the glyph cells and the typewriter's pacing, without GL.
#include "scene/scene.h"

#include "timeline/frame_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr float cell = 0.01953125f;

void resetPages()
{
    textPages = TextPageState{};
    frameClock.pageTime = 0.0;
}

} // namespace

// Every line's 31 characters are checked where the table is built, at
// compile time.
TEST(PageLines, FillerPagesFollowTheirForm)
{
    EXPECT_STREQ(pageLines[5 * 14].data(), ".............PAGE 6............");
    EXPECT_STREQ(pageLines[9 * 14 + 13].data(), ".............PAGE 10...........");
}

TEST(PageLines, ShownPagesUseOnlyBlanksAndCharactersTheFontHas)
{
    for (int line = 0; line < 5 * 14; ++line)
        for (char c : std::string(pageLines[line].data()))
            EXPECT_TRUE(c == ' ' || glyphCell(static_cast<unsigned char>(c)).v != -0.5f)
                << "page " << line / 14 << " line " << line % 14 << " has '" << c << "'";
}

TEST(GlyphCell, MapsEachRowAndLeavesEverythingElseTransparent)
{
    struct Case {
        unsigned char character;
        int column;
        float v;
    };
    const Case cases[] = {
        {'A', 0, 0.918f},     {'Z', 25, 0.918f},    {'!', 26, 0.918f},    {'[', 26, 0.918f},    {'.', 0, 0.839875f},
        {'\\', 7, 0.839875f}, {'@', 11, 0.839875f}, {'"', 14, 0.839875f}, {'-', 18, 0.839875f}, {'1', 19, 0.839875f},
        {'8', 26, 0.839875f}, {'9', 0, 0.76175f},   {'0', 1, 0.76175f},
    };
    for (const Case& c : cases) {
        const GlyphCell got = glyphCell(c.character);
        EXPECT_FLOAT_EQ(got.u, c.column * cell - 1.0f) << c.character;
        EXPECT_FLOAT_EQ(got.v, c.v) << c.character;
    }
    for (unsigned char missing : {' ', 'a', 'z', '$', '&', '*', ']', '\0', '\n', '\x7f', '\xc4'}) {
        EXPECT_EQ(glyphCell(missing).u, 0.0f) << int(missing);
        EXPECT_EQ(glyphCell(missing).v, -0.5f) << int(missing);
    }
}

TEST(Typewriter, StepsOnlyMoreThanTwelveMillisecondsApart)
{
    resetPages();
    frameClock.pageTime = 0.012;
    advanceTypewriter();
    EXPECT_EQ(textPages.lineSpread[0], 0.0f);
    frameClock.pageTime = 0.0121;
    advanceTypewriter();
    EXPECT_EQ(textPages.lineSpread[0], 1.0f);
    advanceTypewriter(); // same frame time again: no second step
    EXPECT_EQ(textPages.lineSpread[0], 1.0f);
}

TEST(Typewriter, TurnsToTheNextPageAtTenSecondsAndWrapsAfterTheLastShownPage)
{
    resetPages();
    textPages.pageIndex = 4;
    textPages.typedLine = 13;
    textPages.lineSpacing = 3.0f;
    textPages.lineSpread.fill(7.0f);
    frameClock.pageTime = 10.0;
    textPages.lastStepTime = 9.995; // no step due: only the page turns
    advanceTypewriter();
    EXPECT_EQ(textPages.pageIndex, 0);
    EXPECT_EQ(textPages.typedLine, 0);
    EXPECT_EQ(textPages.lineSpacing, 20.0f);
    EXPECT_EQ(frameClock.pageTime, 0.0);
    EXPECT_EQ(textPages.lastStepTime, 0.0);
    EXPECT_EQ(textPages.lineSpread[0], 7.0f); // left as the fold left it
}

// One page run frame by frame at a fixed rate, as drawFrame calls it.
struct PageRun {
    int typedFrame = -1;       // frame on which line 13 reached its full pitch
    float spreadAtFold = 0.0f; // lineSpread[13] when folding began
    bool foldedAtTurn = false; // every line back at its edge when the page turned
    float firstSpreadOfNextPage = 0.0f;
};

PageRun runPage(int fps)
{
    resetPages();
    PageRun run;
    bool folding = false;
    for (int frame = 1; textPages.pageIndex == 0; ++frame) {
        frameClock.pageTime += 1.0 / fps;
        if (!folding && frameClock.pageTime >= 9.65) {
            folding = true;
            run.spreadAtFold = textPages.lineSpread[13];
        }
        advanceTypewriter();
        if (run.typedFrame < 0 && textPages.typedLine == 13 && textPages.lineSpread[13] == 20.0f)
            run.typedFrame = frame;
        if (textPages.pageIndex != 0) {
            run.foldedAtTurn = true;
            for (float spread : textPages.lineSpread)
                run.foldedAtTurn = run.foldedAtTurn && spread == 0.0f;
            run.firstSpreadOfNextPage = textPages.lineSpread[0];
        }
    }
    return run;
}

TEST(Typewriter, PacingFollowsTheFrameRate)
{
    // A page is 14 x 20 + 13 = 293 steps and the fold 20. Steps come every
    // frame below about 83 fps and every other frame at 144 fps.
    struct Case {
        int fps;
        int typedFrame;     // -1: still typing when the fold begins
        float spreadAtFold; // of line 13
        bool foldedAtTurn;
    };
    const Case cases[] = {
        {30, -1, 16.0f, false}, // 289 steps before 9.65 s: line 13 at 16
        {60, 293, 20.0f, true}, // typed at about 4.9 s; 21 fold frames
        {144, 586, 20.0f, true},
    };
    for (const Case& c : cases) {
        const PageRun run = runPage(c.fps);
        EXPECT_EQ(run.typedFrame, c.typedFrame) << c.fps << " fps";
        EXPECT_EQ(run.spreadAtFold, c.spreadAtFold) << c.fps << " fps";
        EXPECT_EQ(run.foldedAtTurn, c.foldedAtTurn) << c.fps << " fps";
        // A fold cut short leaves the next page's first line partly fanned out.
        EXPECT_EQ(run.firstSpreadOfNextPage > 0.0f, !c.foldedAtTurn) << c.fps << " fps";
    }
}

// Page time is a sum of frame times, so it lands on a step or fold time only
// to within rounding; the steps and folds must still come on the frames that
// land there.
TEST(Typewriter, AStepWaitsForMoreThanTwelveMillisecondsAt250FramesPerSecond)
{
    // Three frames are exactly 12 ms, which is not more: every step comes on
    // the fourth frame after the one before.
    resetPages();
    int lastStepFrame = 0, steps = 0, otherGaps = 0;
    for (int frame = 1; frame <= 2000; ++frame) { // 8 s of typing
        frameClock.pageTime += 1.0 / 250;
        const double before = textPages.lastStepTime;
        advanceTypewriter();
        if (textPages.lastStepTime != before) {
            ++steps;
            otherGaps += frame - lastStepFrame != 4;
            lastStepFrame = frame;
        }
    }
    EXPECT_EQ(steps, 500);
    EXPECT_EQ(otherGaps, 0);
}

TEST(Typewriter, FoldingBeginsOnTheFrameAtNineSixtyFive)
{
    // At 80 frames per second (a step every frame) frame 772 is 9.65 s.
    resetPages();
    for (int frame = 1; frame <= 772; ++frame) {
        frameClock.pageTime += 1.0 / 80;
        advanceTypewriter();
        if (frame == 771) {
            EXPECT_EQ(textPages.lineSpread[0], 20.0f) << "still standing at 9.6375 s";
        }
    }
    EXPECT_EQ(textPages.lineSpread[0], 19.0f) << "one fold step at 9.65 s";
    EXPECT_EQ(textPages.lineSpacing, 19.0f);
}
