// The camera angle steps, the overlay's alpha and the cube's faces, without GL.
#include "scene/scene.h"

#include "timeline/frame_clock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

TEST(CameraAngle, StepsAndWrapsIntoZeroToThreeSixty)
{
    struct Case {
        float angle, step, expected;
    };
    const Case cases[] = {
        {0.0f, yawStep, 357.2f},   // the first drawn frame's yaw
        {358.8f, pitchStep, 1.4f}, // passes 360: brought back by 360
        {357.5f, 2.5f, 360.0f},    // exactly 360 stays 360
        {360.0f, pitchStep, 2.6f}, {2.8f, yawStep, 0.0f},
    };
    // Floats near 360 lie about 0.00003 apart, so the sums are compared with a small tolerance
    // instead of exactly.
    for (const Case& c : cases)
        EXPECT_NEAR(stepCameraAngle(c.angle, c.step), c.expected, 1e-4f) << c.angle << " + " << c.step;
}

TEST(OverlayAlpha, FadesInFromThreeToFiveSecondsAndFollowsTheExitFade)
{
    struct Case {
        double totalTime;
        float exitFade;
        bool exitDone;
        float expected;
    };
    // The fade-in is (time - 3) / 2, held at 1. A running exit fade replaces it, so 4 s gives 0.75
    // instead of 0.5, and a finished exit gives 0 however late it is.
    const Case cases[] = {
        {3.0, 0.0f, false, 0.0f},  {4.0, 0.0f, false, 0.5f},   {5.0, 0.0f, false, 1.0f},
        {60.0, 0.0f, false, 1.0f}, {4.0, 0.75f, false, 0.75f}, {60.0, 0.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        // overlayAlpha() reads the global clock, so each case starts from a fresh one.
        frameClock = FrameClock{};
        frameClock.totalTime = c.totalTime;
        frameClock.exitFade = c.exitFade;
        frameClock.exitDone = c.exitDone;
        EXPECT_FLOAT_EQ(overlayAlpha(), c.expected) << c.totalTime << " s, fade " << c.exitFade;
    }
    frameClock = FrameClock{};
}

TEST(CubeFaces, EachFaceCoversItsSideOfTheCubeAndTheWholeTexture)
{
    for (const CubeFace& face : cubeFaces) {
        int corners = 0, texels = 0;
        for (const CubeVertex& v : face.vertices) {
            // A dot product of 1 puts the vertex on the plane one unit out along the face's
            // normal.
            EXPECT_EQ(v.x * face.normal[0] + v.y * face.normal[1] + v.z * face.normal[2], 1.0f);
            EXPECT_TRUE(std::abs(v.x) == 1 && std::abs(v.y) == 1 && std::abs(v.z) == 1);
            // Each corner of the cube has its own bit: (1, -1, 1) sets bit 1 + 4 = 5. A repeated
            // corner sets no new bit, so four bits mean four different corners.
            corners |= 1 << ((v.x > 0) + 2 * (v.y > 0) + 4 * (v.z > 0));
            texels |= 1 << static_cast<int>(v.s + 2 * v.t);
        }
        EXPECT_EQ(std::popcount(static_cast<unsigned>(corners)), 4);
        EXPECT_EQ(texels, 0b1111);
    }
}
