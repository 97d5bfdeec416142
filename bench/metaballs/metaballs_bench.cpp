// drawMetaballs' work per frame: ball paths, field and the three
// marching-cubes passes, on a real OSMesa context. Frames step through 20 s of
// the intro at 60 fps, so the figure is an average over the balls' paths.
//   CountingSink: the triangle corners go to a counter; the state calls and
//     the empty glBegin/glEnd batches go to the context. This is the CPU work
//     of the metaballs themselves.
//   OffscreenGl: the corners go to glNormal3fv/glVertex3fv and each frame ends
//     with glFinish: Mesa's immediate mode, vertex work and rasterising
//     (160×120) included.
#include <benchmark/benchmark.h>

#include "metaballs/metaballs.h"
#include "platform/gl.h"
#include "platform/offscreen.h"

namespace {

constexpr int framesPerCycle = 1200;

long cornersSeen = 0;

void countNormal(const float*)
{}

void countVertex(const float*)
{
    ++cornersSeen;
}

bool openScene()
{
    if (!openOffscreenContext(160, 120))
        return false;
    createMetaballGrid();
    glMatrixMode(GL_PROJECTION);
    gluPerspective(45.0, 4.0 / 3.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.0f, 0.0f, -4.8f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LIGHT1);
    return true;
}

void runFrames(benchmark::State& state, bool finish)
{
    int frame = 0;
    for (auto _ : state) {
        drawMetaballs(3.0 + (frame++ % framesPerCycle) / 60.0, 0, 0);
        if (finish)
            glFinish();
    }
}

void CountingSink(benchmark::State& state)
{
    if (!openScene()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    setVertexOps({countNormal, countVertex});
    cornersSeen = 0;
    runFrames(state, false);
    state.counters["triangles/frame"] = double(cornersSeen) / 3 / state.iterations();
    setVertexOps({glNormal3fv, glVertex3fv});
    closeOffscreenContext();
}
BENCHMARK(CountingSink)->Unit(benchmark::kMicrosecond)->Iterations(2 * framesPerCycle);

void OffscreenGl(benchmark::State& state)
{
    if (!openScene()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    runFrames(state, true);
    closeOffscreenContext();
}
BENCHMARK(OffscreenGl)->Unit(benchmark::kMicrosecond)->Iterations(framesPerCycle);

} // namespace

BENCHMARK_MAIN();
