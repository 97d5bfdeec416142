// drawMetaballs on a real (off-screen) OpenGL context: the ball paths, the
// state it leaves for the rest of the frame, and that the shells are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "metaballs/metaballs.h"
#include "platform/gl.h"
#include "platform/offscreen.h"
#include "tests/metaballs/recorder.h"

namespace {

constexpr int width = 160, height = 120;

class DrawMetaballs : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openOffscreenContext(width, height));
        createMetaballGrid();
        setVertexOps({glNormal3fv, glVertex3fv});
        glGenTextures(1, &environmentTexture);
        glGenTextures(1, &ballTexture);

        // The state drawFrame hands over: camera on the modelview matrix,
        // texturing, depth test with GL_LEQUAL, light 1, no blending.
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        gluPerspective(45.0, double(width) / height, 0.1, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, -0.5f, -4.0f);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_LIGHT1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void TearDown() override
    {
        glDeleteTextures(1, &environmentTexture);
        glDeleteTextures(1, &ballTexture);
        setVertexOps({glNormal3fv, glVertex3fv});
        closeOffscreenContext();
    }

    void draw(double time) { drawMetaballs(time, environmentTexture, ballTexture); }

    GLuint environmentTexture = 0;
    GLuint ballTexture = 0;
};

bool enabled(GLenum capability)
{
    return glIsEnabled(capability) == GL_TRUE;
}

GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

TEST_F(DrawMetaballs, BallsFollowTheirPathsFromTotalTime)
{
    draw(0.0);
    const auto& balls = metaballField().balls;
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(balls[j].x, 0.0f);
        EXPECT_EQ(balls[j].y, 1.0f);
        EXPECT_EQ(balls[j].z, 0.0f);
    }
    EXPECT_EQ(balls[3].x, 0.0f);
    EXPECT_EQ(balls[3].y, 1.0f);
    EXPECT_EQ(balls[3].z, 1.0f);
    EXPECT_EQ(balls[0].strength, 0.12f);
    EXPECT_EQ(balls[1].strength, 0.15f);
    EXPECT_EQ(balls[2].strength, 0.16f);
    EXPECT_EQ(balls[3].strength, 0.2f);

    draw(7.25);
    EXPECT_EQ(balls[3].x, float(std::sin(double(0.4f) * 7.25)));
    EXPECT_EQ(balls[3].z, float(std::cos(double(1.1f) * 7.25)));
    EXPECT_EQ(balls[1].y, float(std::cos(double(1.4f) * 7.25)));
}

TEST_F(DrawMetaballs, LeavesTheStateTheRestOfTheFrameExpects)
{
    GLfloat modelviewBefore[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);
    draw(4.0);

    EXPECT_FALSE(enabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(enabled(GL_TEXTURE_GEN_T));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    EXPECT_FALSE(enabled(GL_LIGHTING));
    EXPECT_TRUE(enabled(GL_LIGHT0));
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), GLint(ballTexture));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);

    // Light 0 stands at the scene origin: in eye space, the camera translation.
    GLfloat position[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.0f);
    EXPECT_FLOAT_EQ(position[1], -0.5f);
    EXPECT_FLOAT_EQ(position[2], -4.0f);
    EXPECT_FLOAT_EQ(position[3], 1.0f);

    GLfloat modelviewAfter[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewAfter);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(modelviewAfter[i], modelviewBefore[i]);
}

// The shells are drawn additively and leave the depth buffer as it was.
TEST_F(DrawMetaballs, ShellsAddLightAndWriteNoDepth)
{
    draw(4.0);
    glFinish();

    const std::uint8_t* pixels = offscreenPixels();
    int lit = 0;
    for (int i = 0; i < width * height; ++i)
        lit += pixels[4 * i] + pixels[4 * i + 1] + pixels[4 * i + 2] > 0;
    EXPECT_GT(lit, width * height / 20);
    EXPECT_LT(lit, width * height);

    std::vector<GLfloat> depths(width * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    EXPECT_EQ(std::count(depths.begin(), depths.end(), 1.0f), width * height);
}

// drawMetaballs works each vertex out once per pass for all the cells around
// its edge; what it emits must be exactly polygoniseCell over every cell, with
// the AVX2 loops (where the processor has them) and with the plain ones. At
// 3 s and 11.7 s the outer shell crosses all three lattice faces where a
// cell has no neighbour before it, where it works out more of its edges.
TEST_F(DrawMetaballs, EmitsExactlyWhatPolygoniseCellGivesForEveryCell)
{
    for (bool vector : {false, true})
        for (double t : {3.0, 11.7, 64.25}) {
            if (vector && !vectorMetaballLoopsAvailable())
                continue;
            useVectorMetaballLoops(vector);
            SCOPED_TRACE(vector ? "AVX2" : "plain");
            startRecording();
            draw(t);
            const std::vector<RecordedCorner> drawn = recordedCorners;

            startRecording();
            for (float threshold : {0.08f, 0.12f, 0.14f})
                for (const GridCell& cell : metaballField().cells)
                    polygoniseCell(cell, threshold);

            ASSERT_EQ(drawn.size(), recordedCorners.size()) << "t " << t;
            EXPECT_GT(drawn.size(), 3000u);
            EXPECT_EQ(std::memcmp(drawn.data(), recordedCorners.data(), drawn.size() * sizeof(RecordedCorner)), 0)
                << "t " << t;
        }
    useVectorMetaballLoops(true);
}

// Before createMetaballGrid there is no lattice: a frame draws no shell and
// reads nothing outside the empty field. Run in a fresh process, where the
// grid was never made.
TEST(DrawMetaballsDeathTest, BeforeTheGridIsMadeNothingIsDrawn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!metaballField().points.empty() || !openOffscreenContext(16, 16))
                std::exit(2);
            startRecording();
            drawMetaballs(5.0, 0, 0);
            std::exit(recordedCorners.empty() && !glIsEnabled(GL_BLEND) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
