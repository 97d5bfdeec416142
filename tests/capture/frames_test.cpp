// Frames reached by passes that are not drawn against the same frames of a
// run in which every pass is drawn.
#include "tools/capture/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// One row of the comparison. Its times are turned into pass numbers at its own rate, one run draws
// every pass up to the highest of them, and each time is then captured alone and held against the
// picture kept for its pass. The times must fall on different passes, since the kept pictures are
// counted against them.
struct CaptureRun {
    int framesPerSecond;
    double exitAt;
    std::vector<double> times; // frames compared
    const char* what;
};

// Every pass drawn, as a video is made; the frames of the wanted passes.
std::map<long long, CapturedFrame> fullyDrawn(const CaptureRequest& request, const std::vector<long long>& passes)
{
    // Keyed by pass number; stays empty when the capture cannot start, which the caller's size
    // check then reports.
    std::map<long long, CapturedFrame> frames;
    if (!startCapture(request))
        return frames;
    // Dereferencing the maximum needs at least one wanted pass.
    const long long last = *std::max_element(passes.begin(), passes.end());
    bool running = true;
    // The count is one past the pass last drawn, so the loop ends once `last` itself has been
    // drawn, or earlier if the intro ends.
    while (running && capturedPasses() <= last) {
        running = capturePass(true);
        // Looked up even when capturePass has just returned false, so the final pass of a run that
        // ends can still be kept.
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
        // Fails if the run ended before a wanted pass or if two times share one. It also guards
        // the at() below, which would throw for an absent pass.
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
    // Rounding, not truncation: 4.683333 s at 60 is 280.99998 and must give 281, and 0.004 s at
    // 144 is 0.576 and must give 1.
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
    // A capture that fails must leave the caller's frame without pixels.
    EXPECT_TRUE(frame.rgb.empty());
}

// The rows of `frame` from `top`, `rows` high, and from `left`, `columns`
// wide, as one picture.
std::vector<std::uint8_t> part(const CapturedFrame& frame, int left, int top, int columns, int rows)
{
    std::vector<std::uint8_t> bytes;
    for (int y = top; y < top + rows; ++y) {
        // Three bytes a pixel, rows from the top without padding: in a 1920-wide frame, row 1 from
        // column 240 starts at byte (1920 + 240) * 3 = 6480. Nothing is clipped, so the rectangle
        // must lie within the frame.
        const auto start = frame.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * frame.width + left) * 3;
        bytes.insert(bytes.end(), start, start + static_cast<std::ptrdiff_t>(columns) * 3);
    }
    return bytes;
}

// True for no bytes at all, so a bar of zero width or height passes, as in the 4:3 case.
bool black(const std::vector<std::uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// At a shape other than 4:3 the frame holds the 4:3 picture, exactly as
// captured at its own size, in the middle between black bars; with `fill`
// the whole frame is drawn.
TEST(FramedPicture, AnotherShapeGetsTheFourByThreePictureBetweenBlackBars)
{
    struct Case {
        int width, height;
        PictureArea area;
        const char* what;
    };
    // For 1920x1080 the picture is 1080 * 4 / 3 = 1440 wide, leaving 480 columns, 240 a side. For
    // 101x50 the width 66.7 rounds to 67, and the 34 left over split into 17 and 17.
    const Case cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}, "16:9, bars at the sides"},
        {200, 200, {0, 25, 200, 150}, "square, bars above and below"},
        {101, 50, {17, 0, 67, 50}, "odd sizes"},
        {640, 480, {0, 0, 640, 480}, "4:3, no bars"},
    };
    for (const Case& c : cases) {
        CaptureRequest request;
        request.time = 8.0;
        request.width = c.width;
        request.height = c.height;
        const PictureArea area = pictureArea(request);
        EXPECT_EQ(area.left, c.area.left) << c.what;
        EXPECT_EQ(area.bottom, c.area.bottom) << c.what;
        // Fatal, unlike the offsets, because the second capture takes its size from these.
        ASSERT_EQ(area.width, c.area.width) << c.what;
        ASSERT_EQ(area.height, c.area.height) << c.what;
        CapturedFrame framed, own;
        ASSERT_TRUE(captureFrame(request, framed)) << c.what;
        request.width = area.width;
        request.height = area.height;
        ASSERT_TRUE(captureFrame(request, own)) << c.what;
        // The area is measured from the bottom edge but the captured rows run from the top, so the
        // offset is turned over: 200 - 25 - 150 = 25 for the square.
        const int top = c.height - area.bottom - area.height;
        EXPECT_TRUE(part(framed, area.left, top, area.width, area.height) == own.rgb) << c.what;
        EXPECT_TRUE(black(part(framed, 0, 0, area.left, c.height))) << c.what;
        EXPECT_TRUE(black(part(framed, area.left + area.width, 0, c.width - area.left - area.width, c.height)))
            << c.what;
        EXPECT_TRUE(black(part(framed, 0, 0, c.width, top))) << c.what;
        EXPECT_TRUE(black(part(framed, 0, top + area.height, c.width, area.bottom))) << c.what;
    }

    // Filled, the scene reaches the sides.
    CaptureRequest request;
    request.time = 8.0;
    request.width = 320;
    request.height = 180;
    request.fill = true;
    const PictureArea whole = pictureArea(request);
    EXPECT_EQ(whole.width, 320);
    EXPECT_EQ(whole.left, 0);
    CapturedFrame filled;
    ASSERT_TRUE(captureFrame(request, filled));
    // Unfilled, a 4:3 picture 180 high would be 240 wide and leave these 40 columns as the left
    // bar.
    EXPECT_FALSE(black(part(filled, 0, 0, 40, 180)));
}
