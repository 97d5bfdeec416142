// The picture, rendered off-screen through the intro's own start-up and main
// loop (tools/capture) and read back.
#include "tools/capture/capture.h"

#include "platform/resources.h"
#include "textures/textures.h"
#include "timeline/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include <unistd.h>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// y counts from the bottom, as in the overlay's coordinates.
Rgb at(const CapturedFrame& frame, int x, int y)
{
    const std::uint8_t* p = &frame.rgb[3 * (static_cast<std::size_t>(frame.height - 1 - y) * frame.width + x)];
    return {p[0], p[1], p[2]};
}

CapturedFrame capture(double time, SceneLayers layers = {}, int framesPerSecond = 60)
{
    CaptureRequest request;
    request.time = time;
    request.framesPerSecond = framesPerSecond;
    request.layers = layers;
    CapturedFrame frame;
    EXPECT_TRUE(captureFrame(request, frame)) << "at " << time << " s";
    return frame;
}

// metaballs, logo panel, text page
constexpr SceneLayers withoutMetaballs = {false, true, true};
constexpr SceneLayers cubeOnly = {false, false, false};

// The font's texels, R, G, B, A, bottom row first, as fontTexture holds them.
struct Font {
    int width = 0;
    std::vector<std::uint8_t> texels;

    Font()
    {
        Bitmap bitmap;
        if (decodeBitmap(findResource("BITMAP", "IDB_FONT"), bitmap) == BitmapError::none) {
            width = bitmap.width;
            texels = fontImage(bitmap);
        }
    }
    const std::uint8_t* texel(int x, int y) const { return &texels[4 * (static_cast<std::size_t>(y) * width + x)]; }
};

// Whether the 20 x 20 cell of a fully fanned-out line shows the character:
// every opaque texel of its glyph stands at its pixel in its own colour.
bool cellShows(const CapturedFrame& frame, int line, int k, char character)
{
    static const Font font;
    const GlyphCell cell = glyphCell(static_cast<unsigned char>(character));
    const int column = static_cast<int>(std::lround((cell.u + 1.0f) / 0.01953125f));
    const int row = static_cast<int>(cell.v * 256.0f); // bottom texel row of the cell
    const int x0 = 8 + 20 * k;
    const int y0 = 283 - 20 * line;
    int ink = 0;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            const std::uint8_t* t = font.texel(20 * column + i, row + j);
            if (t[3] == 0)
                continue;
            ++ink;
            if (at(frame, x0 + i, y0 + j) != Rgb{t[0], t[1], t[2]})
                return false;
        }
    return ink > 0;
}

} // namespace

TEST(Render, FramesBeforeThreeSecondsAreBlack)
{
    const CapturedFrame frame = capture(2.95);
    ASSERT_EQ(frame.rgb.size(), 640u * 480u * 3u);
    EXPECT_TRUE(std::all_of(frame.rgb.begin(), frame.rgb.end(), [](std::uint8_t c) { return c == 0; }));
}

TEST(Render, AtFourSecondsThePanelIsHalfFadedInOverTheFullCube)
{
    // At 144 frames per second the fly-in (per frame) is over by 4 s.
    const CapturedFrame panel = capture(4.0, withoutMetaballs, 144);
    const CapturedFrame cube = capture(4.0, cubeOnly, 144);
    // The panel texel (0, 0, 95, 95) at overlay alpha 0.5, blended over the cube.
    const double alpha = 95.0 / 255.0 * 0.5;
    int cubePixels = 0;
    for (int y = 20; y < 220; ++y) // between the lower line and the lines typed by 4 s
        for (int x = 0; x < 640; ++x) {
            const Rgb under = at(cube, x, y);
            const Rgb over = at(panel, x, y);
            cubePixels += std::max({under.r, under.g, under.b}) > 64;
            EXPECT_NEAR(over.r, under.r * (1 - alpha), 1.0) << x << "," << y;
            EXPECT_NEAR(over.g, under.g * (1 - alpha), 1.0) << x << "," << y;
            EXPECT_NEAR(over.b, under.b * (1 - alpha) + 95 * alpha, 1.0) << x << "," << y;
            if (HasFailure())
                return;
        }
    EXPECT_GT(cubePixels, 2000); // the comparison did look through the panel at the cube
}

TEST(Render, TypedPageStandsOnItsCellsAboveABlackBand)
{
    const CapturedFrame frame = capture(8.0, withoutMetaballs); // 5 s into page 0: fully typed
    // Odd line 1 is laid out from its end, even line 3 from its start; both
    // end on the same cells.
    EXPECT_TRUE(cellShows(frame, 1, 10, 'M'));
    EXPECT_TRUE(cellShows(frame, 1, 19, 'S'));
    EXPECT_TRUE(cellShows(frame, 3, 2, 'A'));
    EXPECT_TRUE(cellShows(frame, 12, 28, '.'));
    EXPECT_FALSE(cellShows(frame, 1, 11, 'M'));
    for (int y = 0; y < 13; ++y) // below the lower line, about 14 rows at 480
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(at(frame, x, y), (Rgb{0, 0, 0})) << x << "," << y;
}

TEST(Render, LinesFoldBackFromNineSixtyFiveAndThePageChangesAtTen)
{
    // Page time runs from the first drawn frame at 3 s.
    EXPECT_TRUE(cellShows(capture(12.6, withoutMetaballs), 1, 10, 'M'));  // 9.62 s: still standing
    EXPECT_FALSE(cellShows(capture(12.9, withoutMetaballs), 1, 10, 'M')); // 9.92 s: folding
    const CapturedFrame next = capture(14.0, withoutMetaballs);           // 1 s into page 1
    EXPECT_TRUE(cellShows(next, 1, 8, 'P'));
    EXPECT_TRUE(cellShows(next, 1, 10, 'I'));
}

TEST(Render, MetaballsChangeThePictureOnlyInsideTheirScreenArea)
{
    const CapturedFrame noBalls = capture(8.0, withoutMetaballs);
    const CapturedFrame with = capture(8.0);

    // The shells lie inside the lattice, -0.8595 to 1.0405 on each axis of the
    // scene. Project its corners with the camera of the frame just drawn (the
    // angles have taken their step since; a turn by 360 is no turn).
    const double t = frameClock.totalTime;
    const double pitch = (scene.cameraPitch - pitchStep) * std::numbers::pi / 180.0;
    const double yaw = (scene.cameraYaw - yawStep) * std::numbers::pi / 180.0;
    const double wobbleX = static_cast<float>(std::sin(0.6f * t));
    const double wobbleY = static_cast<float>(std::cos(0.9f * t));
    const double focal = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);
    double left = 640, right = 0, bottom = 480, top = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const double px = (corner & 1 ? 1.0405 : -0.8595) + wobbleX;
        const double py = (corner & 2 ? 1.0405 : -0.8595) + wobbleY;
        const double pz = corner & 4 ? 1.0405 : -0.8595;
        // Rotate about y, then about x, then move by the camera distance.
        const double x1 = px * std::cos(yaw) + pz * std::sin(yaw);
        const double z1 = -px * std::sin(yaw) + pz * std::cos(yaw);
        const double y2 = py * std::cos(pitch) - z1 * std::sin(pitch);
        const double z2 = py * std::sin(pitch) + z1 * std::cos(pitch) + frameClock.cameraDistance;
        ASSERT_LT(z2, -0.1);
        const double sx = (x1 / -z2 * focal / (4.0 / 3.0) + 1) * 320;
        const double sy = (y2 / -z2 * focal + 1) * 240;
        left = std::min(left, sx), right = std::max(right, sx);
        bottom = std::min(bottom, sy), top = std::max(top, sy);
    }

    int changed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (at(with, x, y) != at(noBalls, x, y)) {
                ++changed;
                ASSERT_TRUE(x >= left - 1 && x <= right + 1 && y >= bottom - 1 && y <= top + 1)
                    << "changed at " << x << "," << y << " outside " << left << "-" << right << " x " << bottom << "-"
                    << top;
            }
    EXPECT_GT(changed, 500);
}

TEST(CaptureProgram, SameArgumentsGiveTheSamePngOfTheAskedSize)
{
    // Named by process, so that test runs side by side keep to their own files.
    const std::string dir = ::testing::TempDir() + "capture-" + std::to_string(getpid()) + "-";
    std::string paths[2];
    for (int run = 0; run < 2; ++run) {
        paths[run] = dir + "shot" + std::to_string(run) + ".png";
        const std::string command =
            std::string(MORVELANTS_CAPTURE) + " --frame 3.5 " + paths[run] + " --fps 20 --size 320x200";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> first = bytes(paths[0]);
    EXPECT_EQ(first, bytes(paths[1]));
    for (const std::string& path : paths)
        std::remove(path.c_str());
    // The IHDR chunk: width and height, big-endian, at bytes 16 and 20.
    ASSERT_GT(first.size(), 24u);
    auto word = [&](int at) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | static_cast<std::uint8_t>(first[at + i]);
        return value;
    };
    EXPECT_EQ(word(16), 320u);
    EXPECT_EQ(word(20), 200u);
    EXPECT_NE(std::system((std::string(MORVELANTS_CAPTURE) + " --frame 2 2>/dev/null").c_str()), 0);
}
