// The browser build's fixed-function vertex pipeline against values worked
// out by hand from OpenGL's definitions of its transforms, lighting and
// sphere-map generation.
#include "web/fixed_function.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float tolerance = 1e-5f;

class FixedFunctionTest : public testing::Test {
protected:
    void SetUp() override { resetFixedFunction(); }
};

// Draws one triangle of the vertex (three times) and returns that vertex.
FinishedVertex finished(float x, float y, float z)
{
    beginPrimitive(Primitive::triangles);
    for (int i = 0; i < 3; ++i)
        addVertex(x, y, z);
    return endPrimitive().at(0);
}

void expectClip(const FinishedVertex& v, float x, float y, float z, float w)
{
    EXPECT_NEAR(v.clip[0], x, tolerance);
    EXPECT_NEAR(v.clip[1], y, tolerance);
    EXPECT_NEAR(v.clip[2], z, tolerance);
    EXPECT_NEAR(v.clip[3], w, tolerance);
}

TEST_F(FixedFunctionTest, TransformsMultiplyOnTheRightInCallOrder)
{
    // Translated after the rotation is applied: (1, 0, 0) turns to (0, 1, 0), then moves.
    translate(1, 2, 3);
    rotate(90, 0, 0, 2); // the axis is normalised
    expectClip(finished(1, 0, 0), 1, 3, 3, 1);

    // Rotations about x and y by the right-hand rule.
    loadIdentity();
    rotate(90, 1, 0, 0);
    expectClip(finished(0, 1, 0), 0, 0, 1, 1);
    loadIdentity();
    rotate(90, 0, 1, 0);
    expectClip(finished(0, 0, 1), 1, 0, 0, 1);
}

TEST_F(FixedFunctionTest, PerspectiveAndOrthoMapAsGluDoes)
{
    // 90° with aspect 2, near 1, far 3: x / 2, y, z' = -2z - 3, w = -z.
    selectMatrix(MatrixStack::projection);
    perspective(90, 2, 1, 3);
    selectMatrix(MatrixStack::modelview);
    expectClip(finished(2, 1, -2), 1, 1, 1, 2);
    expectClip(finished(0, 0, -1), 0, 0, -1, 1); // the near plane at depth -1
    expectClip(finished(0, 0, -3), 0, 0, 3, 3);  // the far plane at depth 1

    // The text overlay's 640 × 480 pixel space.
    selectMatrix(MatrixStack::projection);
    loadIdentity();
    ortho(0, 640, 0, 480, -1, 1);
    selectMatrix(MatrixStack::modelview);
    expectClip(finished(320, 240, 0), 0, 0, 0, 1);
    expectClip(finished(640, 0, 0), 1, -1, 0, 1);
}

TEST_F(FixedFunctionTest, StacksAreSeparateAndBounded)
{
    translate(5, 0, 0);
    ASSERT_TRUE(pushMatrix());
    translate(0, 7, 0);
    selectMatrix(MatrixStack::projection);
    ASSERT_TRUE(pushMatrix());
    loadIdentity();
    translate(0, 0, 9);
    EXPECT_TRUE(popMatrix());
    EXPECT_FALSE(popMatrix()); // the last projection matrix stays
    selectMatrix(MatrixStack::modelview);
    expectClip(finished(0, 0, 0), 5, 7, 0, 1);
    EXPECT_TRUE(popMatrix());
    expectClip(finished(0, 0, 0), 5, 0, 0, 1);
    EXPECT_FALSE(popMatrix());

    int pushes = 0;
    while (pushMatrix())
        ++pushes;
    EXPECT_EQ(pushes, 31); // 32 deep
    expectClip(finished(0, 0, 0), 5, 0, 0, 1);
}

// The intro's light 1 (ambient 0.2, diffuse 1, towards +z) on the default
// material: 0.2·0.2 scene ambient + 0.2·0.2 light ambient + 0.8·cos θ.
TEST_F(FixedFunctionTest, DirectionalLightFollowsLambert)
{
    Light& light = fixedFunction.lights[1];
    light.enabled = true;
    light.ambient = {0.2f, 0.2f, 0.2f, 1};
    light.diffuse = {1, 1, 1, 0};
    const float position[] = {0, 0, 2, 0};
    setLightPosition(1, position);
    fixedFunction.lighting = true;
    fixedFunction.colour = {0.3f, 0.3f, 0.3f, 0.0f}; // no colour material: ignored

    struct Case {
        std::array<float, 3> normal;
        float expected;
    } cases[] = {
        {{0, 0, 1}, 0.88f},
        {{std::sqrt(3.0f) / 2, 0, 0.5f}, 0.48f},
        {{0, 0, -1}, 0.08f}, // facing away: ambient only
        {{0, 0, 2}, 1.0f},   // not renormalised: 1.68, clamped
    };
    for (const Case& c : cases) {
        fixedFunction.normal = c.normal;
        const FinishedVertex v = finished(4, -3, -10); // a direction does not depend on the position
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v.colour[i], c.expected, tolerance) << c.normal[0] << " " << c.normal[2];
        EXPECT_EQ(v.colour[3], 1.0f); // the material's diffuse alpha
    }
}

// The metaballs' light 0: a point at the origin of the scene, set while the
// camera's modelview is in force, then staying there in eye space.
TEST_F(FixedFunctionTest, PositionalLightShinesFromItsPoint)
{
    translate(0, 0, -5);
    const float origin[] = {0, 0, 0, 1};
    setLightPosition(0, origin);
    fixedFunction.lights[0].enabled = true;
    fixedFunction.lighting = true;
    loadIdentity(); // the light does not move with later matrices

    // At (3, 0, -5) facing -x, the light is straight ahead: full diffuse
    // (a light taken as a direction along -z would give ambient only).
    fixedFunction.normal = {-1, 0, 0};
    FinishedVertex v = finished(3, 0, -5);
    EXPECT_NEAR(v.colour[0], 0.04f + 0.8f, tolerance);
    // At (3, 0, -2), 45° off that normal.
    v = finished(3, 0, -2);
    EXPECT_NEAR(v.colour[0], 0.04f + 0.8f * std::sqrt(0.5f), tolerance);
    // Behind the point.
    fixedFunction.normal = {1, 0, 0};
    v = finished(3, 0, -5);
    EXPECT_NEAR(v.colour[0], 0.04f, tolerance);
}

TEST_F(FixedFunctionTest, NormalsTakeTheInverseTranspose)
{
    rotate(90, 0, 0, 1);
    fixedFunction.normal = {1, 0, 0};
    std::array<float, 3> n = eyeNormal();
    EXPECT_NEAR(n[0], 0, tolerance);
    EXPECT_NEAR(n[1], 1, tolerance);
    EXPECT_NEAR(n[2], 0, tolerance);

    // A stretch along x tilts a normal away from x.
    loadIdentity();
    Matrix stretch = identityMatrix();
    stretch[0] = 2;
    multiplyCurrent(stretch);
    fixedFunction.normal = {1, 1, 0};
    n = eyeNormal();
    EXPECT_NEAR(n[0], 0.5f, tolerance);
    EXPECT_NEAR(n[1], 1, tolerance);
}

// s = rx / m + 1/2, t = ry / m + 1/2 with r the eye direction reflected about
// the normal and m = 2 sqrt(rx² + ry² + (rz + 1)²).
TEST_F(FixedFunctionTest, SphereMapReflectsTheEyeDirection)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        std::array<float, 4> eye;
        std::array<float, 3> normal;
        float s, t;
    } cases[] = {
        {{0, 0, -1, 1}, {0, 0, 1}, 0.5f, 0.5f},                             // straight back: the centre
        {{0, 0, -7, 1}, {h, 0, h}, 0.5f + 1 / (2 * std::sqrt(2.0f)), 0.5f}, // reflected to +x
        {{0, 0, -2, 1}, {0, -h, h}, 0.5f, 0.5f - 1 / (2 * std::sqrt(2.0f))},
        {{3, 0, 0, 1}, {0, 0, 1}, 0.5f + 0.5f / std::sqrt(2.0f), 0.5f}, // u = (1, 0, 0), r = u
    };
    for (const Case& c : cases) {
        const std::array<float, 2> st = sphereMap(c.eye, c.normal);
        EXPECT_NEAR(st[0], c.s, tolerance) << c.eye[0] << " " << c.eye[2];
        EXPECT_NEAR(st[1], c.t, tolerance) << c.eye[0] << " " << c.eye[2];
    }
}

TEST_F(FixedFunctionTest, TexgenReplacesOnlyTheEnabledCoordinates)
{
    const float h = std::sqrt(0.5f);
    fixedFunction.normal = {h, 0, h};
    fixedFunction.texture = {0.25f, 0.75f};
    fixedFunction.sphereMapS = true;
    FinishedVertex v = finished(0, 0, -1);
    EXPECT_NEAR(v.texture[0], 0.5f + 1 / (2 * std::sqrt(2.0f)), tolerance);
    EXPECT_EQ(v.texture[1], 0.75f);
    fixedFunction.sphereMapS = false;
    v = finished(0, 0, -1);
    EXPECT_EQ(v.texture[0], 0.25f);
    EXPECT_EQ(v.colour[3], 1.0f); // unlit: the current colour
}

TEST_F(FixedFunctionTest, PrimitivesBecomeWholeTriangles)
{
    ASSERT_TRUE(beginPrimitive(Primitive::quads));
    EXPECT_FALSE(beginPrimitive(Primitive::triangles)); // already inside
    for (int i = 0; i < 9; ++i) {                       // two quads and a stray corner
        fixedFunction.texture = {static_cast<float>(i), 0};
        addVertex(static_cast<float>(i), 0, 0);
    }
    const std::vector<FinishedVertex>& quads = endPrimitive();
    ASSERT_EQ(quads.size(), 12u);
    const int corners[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (std::size_t i = 0; i < quads.size(); ++i)
        EXPECT_EQ(quads[i].clip[0], static_cast<float>(corners[i])) << i;

    ASSERT_TRUE(beginPrimitive(Primitive::triangles));
    for (int i = 0; i < 4; ++i)
        addVertex(0, 0, 0);
    EXPECT_EQ(endPrimitive().size(), 3u);

    addVertex(1, 1, 1); // outside begin/end: nothing
    EXPECT_FALSE(beginPrimitive(Primitive::none));
    ASSERT_TRUE(beginPrimitive(Primitive::triangles));
    EXPECT_TRUE(endPrimitive().empty());
}

} // namespace
