// Frames reached by passes that are not drawn against the same frames of a
// run in which every pass is drawn.
#include "tools/capture/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct CaptureRun {
    int framesPerSecond;
    double exitAt;
    std::vector<double> times; // frames compared
    const char* what;
};

// Every pass drawn, as a video is made; the frames of the wanted passes.
std::map<long long, CapturedFrame> fullyDrawn(const CaptureRequest& request, const std::vector<long long>& passes)
{
    std::map<long long, CapturedFrame> frames;
    if (!startCapture(request))
        return frames;
    const long long last = *std::max_element(passes.begin(), passes.end());
    bool running = true;
    while (running && capturedPasses() <= last) {
        running = capturePass(true);
        const long long pass = capturedPasses() - 1;
        if (std::find(passes.begin(), passes.end(), pass) != passes.end())
            frames[pass] = uprightFrame(capturedFrame());
    }
    endCapture();
    return frames;
}

} // namespace

TEST(FastFrames, EqualTheFramesOfARunThatDrawsEveryPass)
{
    const CaptureRun runs[] = {
        {30, noExit, {3.0, 12.9, 13.0, 13.1}, "the first composed frame, the fold and the page change"},
        {144, noExit, {4.0}, "the fly-in at 144 frames per second"},
        {60, 3.5, {3.5, 3.75, 4.5}, "the exit fade, to its last pass"},
    };
    for (const CaptureRun& run : runs) {
        CaptureRequest request;
        request.framesPerSecond = run.framesPerSecond;
        request.width = 160;
        request.height = 120;
        request.exitAt = run.exitAt;
        std::vector<long long> passes;
        for (double time : run.times)
            passes.push_back(passForTime(time, run.framesPerSecond));
        const std::map<long long, CapturedFrame> drawn = fullyDrawn(request, passes);
        ASSERT_EQ(drawn.size(), passes.size()) << run.what;
        for (double time : run.times) {
            request.time = time;
            CapturedFrame fast;
            ASSERT_TRUE(captureFrame(request, fast)) << run.what << " at " << time << " s";
            const CapturedFrame& full = drawn.at(passForTime(time, run.framesPerSecond));
            EXPECT_TRUE(fast.rgb == full.rgb) << run.what << " at " << time << " s";
        }
    }
}

TEST(FastFrames, TheNearestPassAndNoneAfterTheEnd)
{
    struct Case {
        double time;
        int framesPerSecond;
        long long pass;
    };
    const Case cases[] = {{4.666667, 60, 280}, {4.683333, 60, 281}, {4.1, 10, 41}, {0.0, 60, 0}, {0.004, 144, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(passForTime(c.time, c.framesPerSecond), c.pass) << c.time << " s at " << c.framesPerSecond;

    // The fade started at 3.5 s ends the intro about a second later.
    CaptureRequest request;
    request.width = 64;
    request.height = 48;
    request.exitAt = 3.5;
    request.time = 4.6;
    CapturedFrame frame;
    EXPECT_FALSE(captureFrame(request, frame));
    EXPECT_TRUE(frame.rgb.empty());
}
