// The SDL windowing layer on a real X server of its own (Xvfb 640x480x16):
// opening full screen only in a mode the display has, the key table, SDL's
// events in window-procedure terms, and the swap paced to the display where
// vsync cannot be set.
#include "platform/sdl_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts "Xvfb -displayfd" on a display number it picks itself, so test
// programs running side by side never share a display.
class XvfbEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The server listens on the abstract socket only: one still shutting
        // down on the same number would remove a socket file in
        // /tmp/.X11-unix that was ours by then. It never resets: a reset as
        // the last client leaves drops one that is connecting just then.
        // A start that fails (every number it tried taken, on a machine full
        // of other tests' servers) or a display that does not answer is
        // tried again; each start picks its number afresh.
        bool answering = false;
        for (int attempt = 0; attempt < 10 && !answering; ++attempt) {
            const int display = startXvfb();
            if (display >= 0) {
                setenv("DISPLAY", std::string(":").append(std::to_string(display)).c_str(), 1);
                answering = std::system("xdpyinfo >/dev/null 2>&1") == 0;
            }
            if (!answering)
                stopXvfb();
        }
        ASSERT_TRUE(answering) << "no Xvfb display answered in 10 starts";
        // Mesa's software driver is unloaded at exit before the leak check
        // runs, which then finds memory that only the driver's data pointed
        // to. Kept loaded to the end, that memory is still reachable.
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    }

    void TearDown() override
    {
        SDL_Quit();
        stopXvfb();
    }

private:
    // The display number, -1 when Xvfb did not start or told no number
    // within 20 s.
    int startXvfb()
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return -1;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);                   // gone with the test, even when it crashes
            const int writeEnd = fcntl(pipeFds[1], F_DUPFD, 3); // without close-on-exec
            const std::string fd = std::to_string(writeEnd);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x16", "-nolisten", "tcp",
                   "-nolisten", "unix", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        std::string number;
        pollfd reader{.fd = pipeFds[0], .events = POLLIN, .revents = 0};
        // The number ends with a newline; a server that gives up closes the
        // pipe without one.
        while (number.find('\n') == std::string::npos && poll(&reader, 1, 20000) == 1) {
            char part[16];
            const ssize_t got = read(pipeFds[0], part, sizeof part);
            if (got <= 0)
                break;
            number.append(part, static_cast<std::size_t>(got));
        }
        close(pipeFds[0]);
        return number.find('\n') == std::string::npos ? -1 : std::atoi(number.c_str());
    }

    // SIGTERM lets the server remove its lock and sockets.
    void stopXvfb()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
};

const testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

const PixelFormat introFormat{.colourBits = 16, .depthBits = 16, .doubleBuffer = true};

int closeFailures = 0;

void countCloseFailure(CloseFailure)
{
    ++closeFailures;
}

// The window as the shell opens it, full screen, once for the tests that
// need it; a failure to open it fails each of them.
class SdlWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { opened = sdlWindowOps().openWindow("*MORVELANTS*", 640, 480, true, introFormat); }

    static void TearDownTestSuite() { sdlWindowOps().closeWindow(countCloseFailure); }

    void SetUp() override { ASSERT_EQ(opened, OpenFailure::none) << "openWindow failed: " << SDL_GetError(); }

    static inline OpenFailure opened = OpenFailure::none;
};

SDL_Event windowEvent(Uint8 kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = 320; // the layer reports the drawable's size, not these
    event.window.data2 = 200;
    return event;
}

SDL_Event keyEvent(Uint32 type, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event quitEvent()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

} // namespace

// A full-screen mode must be among the display's own (SDL would take the
// closest without a word); one refused leaves nothing held, and closing puts
// back the cursor that full screen hid.
TEST(SdlOpenWindow, FullScreenOnlyInTheDisplaysOwnMode)
{
    const WindowOps& os = sdlWindowOps();
    EXPECT_EQ(os.openWindow("*MORVELANTS*", 800, 600, true, introFormat), OpenFailure::displayMode);
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    ASSERT_EQ(os.openWindow("*MORVELANTS*", 640, 480, true, introFormat), OpenFailure::none) << SDL_GetError();
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    os.closeWindow(countCloseFailure);
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(closeFailures, 0);
}

TEST(SdlKeys, VirtualKeyCodes)
{
    const struct {
        SDL_Keycode sdl;
        int virtualKey;
    } cases[] = {
        {SDLK_ESCAPE, 0x1B}, {SDLK_a, 'A'},       {SDLK_z, 'Z'},       {SDLK_0, '0'},      {SDLK_9, '9'},
        {SDLK_F1, 0x70},     {SDLK_F12, 0x7B},    {SDLK_RETURN, 0x0D}, {SDLK_SPACE, 0x20}, {SDLK_LEFT, 0x25},
        {SDLK_DOWN, 0x28},   {SDLK_RSHIFT, 0x10}, {SDLK_AUDIOPLAY, 0}, {SDLK_F13, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtualKeyFromSdl(c.sdl), c.virtualKey) << SDL_GetKeyName(c.sdl);
}

TEST_F(SdlWindow, EventsInWindowProcedureTerms)
{
    const struct {
        // clang-format off
        const char* name;
        SDL_Event event;
        bool delivered;
        WindowMessage expected;
        int screenSaverEnabled; // -1: not looked at
    } cases[] = {
        {"Escape down", keyEvent(SDL_KEYDOWN, SDLK_ESCAPE), true,
         {.type = MessageType::keyDown, .virtualKey = 0x1B}, -1},
        {"Escape up", keyEvent(SDL_KEYUP, SDLK_ESCAPE), true, {.type = MessageType::keyUp, .virtualKey = 0x1B}, -1},
        {"a key without a code is left out", keyEvent(SDL_KEYDOWN, SDLK_AUDIOPLAY), false, {}, -1},
        {"window close", windowEvent(SDL_WINDOWEVENT_CLOSE), true, {.type = MessageType::close}, -1},
        {"quit (SIGTERM)", quitEvent(), true, {.type = MessageType::close}, -1},
        {"minimised", windowEvent(SDL_WINDOWEVENT_MINIMIZED), true,
         {.type = MessageType::activate, .minimised = true, .focusLost = true}, -1},
        {"restored", windowEvent(SDL_WINDOWEVENT_RESTORED), true,
         {.type = MessageType::activate, .minimised = false}, -1},
        {"focus gained holds the screen saver off", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true,
         {.type = MessageType::activate, .minimised = false}, 0},
        {"focus lost lets it run", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true,
         {.type = MessageType::activate, .minimised = false, .focusLost = true}, 1},
        {"focus gained again", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true,
         {.type = MessageType::activate, .minimised = false}, 0},
        {"resize gives the drawable's size", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), true,
         {.type = MessageType::size, .width = 640, .height = 480}, -1},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowMessage message;
        ASSERT_EQ(windowMessageFromSdl(c.event, message), c.delivered);
        if (c.delivered) {
            EXPECT_EQ(message.type, c.expected.type);
            EXPECT_EQ(message.minimised, c.expected.minimised);
            EXPECT_EQ(message.focusLost, c.expected.focusLost);
            EXPECT_EQ(message.virtualKey, c.expected.virtualKey);
            EXPECT_EQ(message.width, c.expected.width);
            EXPECT_EQ(message.height, c.expected.height);
        }
        if (c.screenSaverEnabled >= 0) {
            EXPECT_EQ(SDL_IsScreenSaverEnabled(), c.screenSaverEnabled == 1);
        }
    }
}

// Xvfb's GLX offers no swap control: the layer keeps the display's pace
// (60 Hz when the mode tells no rate). Each of 30 swaps waits for its own
// refresh deadline, one period after the last. The deadlines may run up to
// one period behind the clock before they start again from now (a slow swap
// before the first, on a loaded machine), so the first of the 30 may go at
// once: the last is 28 periods after the start at least, and a loaded
// machine only makes that longer.
TEST_F(SdlWindow, SwapKeepsTheDisplaysPaceWithoutVsync)
{
    ASSERT_NE(SDL_GL_GetSwapInterval(), 1) << "vsync works here: nothing to pace";
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
    const int hertz = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    sdlWindowOps().swapBuffers();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 30; ++frame)
        sdlWindowOps().swapBuffers();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed.count(), 28.0 / hertz);
}

TEST(SdlClock, CounterIsMonotonicWithItsFrequency)
{
    const WindowOps& os = sdlWindowOps();
    ASSERT_GT(os.counterFrequency(), 0);
    const std::int64_t before = os.counter();
    SDL_Delay(20);
    const double seconds = static_cast<double>(os.counter() - before) / os.counterFrequency();
    EXPECT_GE(seconds, 0.019);
    EXPECT_LT(seconds, 1.0);
}
