// The live intro for bench/soak.sh: its own code on its real SDL window and
// sound device, with the frames it presents counted. When it has ended (by
// Escape, as for a user) it prints the frames and the sound output's late
// blocks, then ends the process as the intro does.
#include <cstdio>

#include "app/shell.h"
#include "music/output.h"
#include "platform/audio.h"
#include "platform/sdl_window.h"

namespace {

long framesPresented = 0;

void countedSwap()
{
    sdlWindowOps().swapBuffers();
    ++framesPresented;
}

} // namespace

int main()
{
    WindowOps ops = sdlWindowOps();
    ops.swapBuffers = countedSwap;
    setWindowOps(ops);
    const int exitCode = runIntro();
    std::printf("frames presented: %ld\nlate blocks: %llu\n", framesPresented,
                static_cast<unsigned long long>(lateBlocks()));
    endProcess(exitCode);
}
