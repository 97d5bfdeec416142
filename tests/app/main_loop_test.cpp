// The main loop, pass by pass, with scripted window messages and a scripted
// clock through the fake windowing layer: one table of cases, each checked
// against the trace of its passes.
#include <gtest/gtest.h>

#include "platform/gl.h"

#include <functional>
#include <vector>

#include "app/shell.h"
#include "fake_window.h"
#include "timeline/frame_clock.h"

namespace {

// 600 / 60 = 10 ticks, a whole number, so pass times carry no rounding from the counter.
constexpr std::int64_t ticksPerPass = fakeTicksPerSecond / 60; // 60 passes a second
constexpr double passSeconds = 1.0 / 60;
// The clock has run this long between startClock and the first pass.
constexpr std::int64_t startUpTicks = 30 * ticksPerPass;

// The state after a pass has returned: t[n] shows what pass n left behind, not what it started
// from.
struct PassRecord {
    double totalTime, frameDelta, pageTime;
    float cameraDistance, exitFade;
    bool exitDone;
    bool swapped; // presented
    bool drew;    // drawFrame touched the framebuffer
};
using Trace = std::vector<PassRecord>;

// Entries naming the same pass are queued together, in script order.
struct ScriptedMessage {
    int pass;
    WindowMessage message;
};

constexpr WindowMessage escapeDown{.type = MessageType::keyDown, .virtualKey = virtualKeyEscape};
constexpr WindowMessage escapeUp{.type = MessageType::keyUp, .virtualKey = virtualKeyEscape};
constexpr WindowMessage closeRequest{.type = MessageType::close};
constexpr WindowMessage minimised{.type = MessageType::activate, .minimised = true};
constexpr WindowMessage restored{.type = MessageType::activate, .minimised = false};
constexpr WindowMessage focusLost{.type = MessageType::activate, .focusLost = true};

// A frame drawn or not shows in the framebuffer: it is filled with a colour
// drawFrame never leaves before each pass.
constexpr GLubyte marker[4] = {255, 0, 255, 255};

// The clear colour is OpenGL state that outlives this call, so it is saved and put back; otherwise
// a later clear in the code under test could use the marker colour.
void markFramebuffer()
{
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(marker[0] / 255.0f, marker[1] / 255.0f, marker[2] / 255.0f, marker[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

// One corner pixel stands for the whole frame. The marker uses only 0 and 255, which survive the
// conversion to and from floating point exactly, so no tolerance is needed.
bool framebufferStillMarked()
{
    GLubyte pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return std::equal(pixel, pixel + 4, marker);
}

// Runs the shell from start-up to shut-down and returns one record per pass. The trace ends with
// the pass for which mainLoopPass returned false, or at maxPasses if the loop is still running.
Trace runPasses(const std::vector<ScriptedMessage>& script, int maxPasses)
{
    resetShellWithFakeWindow();
    EXPECT_TRUE(startUp());
    Trace trace;
    bool running = true;
    for (int pass = 0; running && pass < maxPasses; ++pass) {
        // The counter is set outright and ticksPerRead is 0 after the reset, so all readings
        // within a pass agree: 300 in pass 0, 310 in pass 1. startUp ran at 0, which leaves half a
        // second that must not show up in the first delta.
        fakeWindow.ticks = startUpTicks + pass * ticksPerPass;
        for (const ScriptedMessage& m : script) {
            if (m.pass == pass)
                fakeWindow.messages.push_back(m.message);
        }
        markFramebuffer();
        // swaps counts over the whole run; only the difference across the pass tells whether this
        // one presented.
        const int swaps = fakeWindow.swaps;
        running = mainLoopPass();
        trace.push_back({frameClock.totalTime, frameClock.frameDelta, frameClock.pageTime, frameClock.cameraDistance,
                         frameClock.exitFade, frameClock.exitDone, fakeWindow.swaps > swaps,
                         !framebufferStillMarked()});
    }
    // Comes after the last pixel has been read, since glReadPixels needs the context.
    shutDown();
    return trace;
}

// Seconds from the pass that last (re)started the fade to the pass that ended
// the loop; the loop must have ended.
double fadeSeconds(const Trace& trace)
{
    EXPECT_TRUE(trace.back().exitDone);
    // Searches backwards because the fade stays at 1 while Escape is held and returns to 1 on a
    // restart; only the last such pass begins the final second. Testing before decrementing lets
    // the unsigned index reach 0 without wrapping.
    for (std::size_t i = trace.size(); i-- > 0;) {
        if (trace[i].exitFade == 1.0f)
            return trace.back().totalTime - trace[i].totalTime;
    }
    ADD_FAILURE() << "no fade started";
    return 0;
}

// The loop can only end on a pass, so the fade may overrun its second by up to one pass, 1/60 s.
// The 1e-6 absorbs rounding in the summed times.
void expectEndsOneSecondAfterFadeStart(const Trace& trace)
{
    const double seconds = fadeSeconds(trace);
    EXPECT_GE(seconds, 1.0 - 1e-6);
    EXPECT_LE(seconds, 1.0 + passSeconds + 1e-6);
}

// For scripts that end the intro, maxPasses is only a bound against a loop that never stops, set
// well beyond the expected end. The case without messages runs right up to it.
struct LoopCase {
    const char* name;
    std::vector<ScriptedMessage> script;
    int maxPasses;
    std::function<void(const Trace&)> check;
};

// The pass numbers rest on a pass handling one message instead of drawing. A key-down queued for
// pass 60 shows its effect in pass 61; a down and an up both queued for 60 take passes 60 and 61,
// so 62 is the first to draw.
const std::vector<LoopCase> loopCases = {
    {"the first pass has a delta of 0, however long start-up took",
     {},
     3,
     [](const Trace& t) {
         EXPECT_EQ(t[0].frameDelta, 0.0);
         EXPECT_EQ(t[0].totalTime, 0.0);
         EXPECT_NEAR(t[1].frameDelta, passSeconds, 1e-12);
         EXPECT_TRUE(t[0].drew && t[0].swapped);
     }},
    {"Escape pressed and released ends the intro a second later",
     {{60, escapeDown}, {63, escapeUp}},
     400,
     [](const Trace& t) {
         // Passes 61 and 62 draw with Escape down: the fade starts, nothing is presented.
         EXPECT_TRUE(t[61].drew);
         EXPECT_FALSE(t[61].swapped);
         EXPECT_FALSE(t[62].swapped);
         EXPECT_EQ(t[62].exitFade, 1.0f);
         EXPECT_TRUE(t[64].swapped);
         expectEndsOneSecondAfterFadeStart(t);
     }},
    {"Escape held for three seconds: no swap while held, the scene moves 4 per second",
     {{60, escapeDown}, {240, escapeUp}},
     600,
     [](const Trace& t) {
         for (int pass = 61; pass < 240; ++pass)
             EXPECT_FALSE(t[pass].swapped) << pass;
         // 178 passes lie between the two records, about 2.97 s, so the scene should have moved
         // about 11.87 units.
         const double held = t[239].totalTime - t[61].totalTime;
         EXPECT_NEAR(t[239].cameraDistance - t[61].cameraDistance, 4.0 * held, 1e-3);
         EXPECT_EQ(t[239].exitFade, 1.0f);
         expectEndsOneSecondAfterFadeStart(t);
     }},
    {"an Escape tap handled whole between two message-free passes starts the fade",
     {{60, escapeDown}, {60, escapeUp}},
     400,
     [](const Trace& t) {
         EXPECT_TRUE(t[62].drew);
         EXPECT_FALSE(t[62].swapped);
         EXPECT_EQ(t[62].exitFade, 1.0f);
         EXPECT_TRUE(t[63].swapped);
         expectEndsOneSecondAfterFadeStart(t);
     }},
    {"focus lost with Escape down: no key-up will come, the key reads released",
     {{60, escapeDown}, {90, focusLost}},
     400,
     [](const Trace& t) {
         EXPECT_FALSE(t[89].swapped);
         EXPECT_TRUE(t[91].swapped);
         EXPECT_LT(t[91].exitFade, 1.0f);
         expectEndsOneSecondAfterFadeStart(t);
     }},
    {"a second close restarts the fade at one second",
     {{60, closeRequest}, {90, closeRequest}},
     400,
     [](const Trace& t) {
         EXPECT_EQ(t[61].exitFade, 1.0f); // the quit message follows the close
         // 29 passes after pass 61, about 0.48 s, a fade that loses 1 per second is near 0.52; the
         // limit of 0.6 leaves some room.
         EXPECT_LT(t[90].exitFade, 0.6f);
         EXPECT_EQ(t[91].exitFade, 1.0f);
         expectEndsOneSecondAfterFadeStart(t);
         // Half a second from pass 61 to the restart at pass 91, then the full second of the new
         // fade.
         EXPECT_NEAR(t.back().totalTime - t[61].totalTime, 1.5, passSeconds);
     }},
    {"minimised: nothing drawn, yet swaps, fly-in and clocks go on",
     {{30, minimised}, {150, restored}, {200, closeRequest}},
     400,
     [](const Trace& t) {
         // Passes 30 and 150 handle the activation messages themselves, so only the passes between
         // them are checked.
         for (int pass = 31; pass < 150; ++pass) {
             EXPECT_FALSE(t[pass].drew) << pass;
             EXPECT_TRUE(t[pass].swapped) << pass;
         }
         // The fly-in moves by a fixed 0.04 per pass, not by elapsed time: 118 passes make 4.72
         // units.
         EXPECT_NEAR(t[149].cameraDistance, t[31].cameraDistance - 118 * 0.04, 1e-3);
         EXPECT_DOUBLE_EQ(t[149].totalTime - t[31].totalTime, 118 * passSeconds);
         EXPECT_DOUBLE_EQ(t[149].pageTime - t[31].pageTime, 118 * passSeconds);
         EXPECT_TRUE(t[151].drew);
     }},
    {"the fly-in crosses -4.8 on the 421st presented pass and rests at about -4.84",
     {{600, closeRequest}},
     800,
     [](const Trace& t) {
         int presented = 0;
         for (const PassRecord& pass : t) {
             // Added before the test, so the pass that crosses -4.8 is itself counted. The resting
             // place is one step of 0.04 beyond that limit.
             presented += pass.swapped;
             if (pass.cameraDistance <= -4.8f)
                 break;
         }
         EXPECT_EQ(presented, 421);
         EXPECT_NEAR(t[599].cameraDistance, -4.84f, 1e-4);
         // Compared exactly: once at rest, the distance must not drift even by rounding.
         EXPECT_EQ(t[599].cameraDistance, t[430].cameraDistance);
         // The fade then moves the scene 4 units in its second.
         EXPECT_NEAR(t.back().cameraDistance, -0.84f, 4 * passSeconds);
     }},
};

} // namespace

TEST(MainLoop, ScriptedCases)
{
    for (const LoopCase& c : loopCases) {
        SCOPED_TRACE(c.name);
        const Trace trace = runPasses(c.script, c.maxPasses);
        // The checks index the trace and call back(), which an empty one does not allow.
        ASSERT_FALSE(trace.empty());
        c.check(trace);
    }
}

// A normal end is exit code 0, a start that failed 1.
TEST(MainLoop, ExitCode)
{
    resetShellWithFakeWindow();
    // runIntro runs its own loop, so the test cannot set the clock between passes. Letting every
    // reading advance it by 10 ticks keeps time moving, without which the fade would never finish.
    fakeWindow.ticksPerRead = ticksPerPass;
    fakeWindow.messages.push_back(closeRequest);
    EXPECT_EQ(runIntro(), 0);

    resetShellWithFakeWindow();
    // A single entry is enough, since this failure leads to no windowed retry.
    fakeWindow.openFailures = {OpenFailure::windowingSystem};
    EXPECT_EQ(runIntro(), 1);
}
