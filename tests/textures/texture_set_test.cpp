// The texture set in a real (off-screen) OpenGL context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "metaballs/metaballs.h"
#include "platform/gl.h"
#include "platform/offscreen.h"
#include "platform/resources.h"
#include "tests/textures/failing_resources.h"
#include "textures/textures.h"

namespace {

// Builds the seven textures in an off-screen 64 × 64 OpenGL context and asks OpenGL itself what
// was made: sizes, filters, texels and which names are live. The handles sit in the global
// `textures`, and `filterMode` and the resource operations outlive a test too, so the fixture
// clears the handles first and puts the other two back afterwards. Expected texels come from
// running the scripts or decoding the bitmaps a second time, apart from the two plain-coloured
// textures, whose values are written out.
class TextureSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, whose GL calls need a current
        // context.
        ASSERT_TRUE(openOffscreenContext(64, 64));
        textures = {};
    }
    void TearDown() override
    {
        // Undoes makeBitmapFail, so that the next test finds its bitmaps again.
        setResourceOps(embeddedResourceOps());
        filterMode = 1;
        // Deleting textures needs the context, so this comes before the close.
        releaseTextures();
        closeOffscreenContext();
    }
};

GLint parameter(GLuint texture, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// A level that was never specified has width 0, which is how the filter test sees that there are
// no mipmaps.
GLint levelParameter(GLuint texture, GLint level, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// `bytes` must be width × height × channels of level 0: glGetTexImage is not told the vector's
// length and would write past a shorter one.
std::vector<std::uint8_t> readBack(GLuint texture, GLenum format, int bytes)
{
    std::vector<std::uint8_t> texels(bytes);
    glBindTexture(GL_TEXTURE_2D, texture);
    // No padding at the end of a row, whatever its width, so the bytes compare directly with
    // tightly packed arrays.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

TEST_F(TextureSetTest, LoadTexturesMakesAllSevenWithTheirSizesAndFilters)
{
    ASSERT_TRUE(loadTextures());
    // `size` is the width alone; the font is 1024 wide but 256 high, which is checked after the
    // loop.
    const struct {
        GLuint texture;
        int size;
        GLint filter;
    } table[] = {
        {textures.environmentTexture, 256, GL_LINEAR}, {textures.ballTexture, 256, GL_LINEAR},
        {textures.cubeTexture, 256, GL_LINEAR},        {textures.panelTexture, 16, GL_LINEAR},
        {textures.bandTexture, 16, GL_LINEAR},         {textures.logoTexture, 1024, GL_LINEAR},
        {textures.fontTexture, 1024, GL_NEAREST},
    };
    for (const auto& t : table) {
        // Asked before the helpers bind the name, since binding an unused name can itself create a
        // texture.
        ASSERT_TRUE(glIsTexture(t.texture));
        EXPECT_EQ(levelParameter(t.texture, 0, GL_TEXTURE_WIDTH), t.size);
        EXPECT_EQ(parameter(t.texture, GL_TEXTURE_MIN_FILTER), t.filter);
        EXPECT_EQ(parameter(t.texture, GL_TEXTURE_MAG_FILTER), t.filter);
        EXPECT_EQ(parameter(t.texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(parameter(t.texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    }
    EXPECT_EQ(levelParameter(textures.fontTexture, 0, GL_TEXTURE_HEIGHT), 256);
    EXPECT_EQ(levelParameter(textures.cubeTexture, 0, GL_TEXTURE_ALPHA_SIZE), 0); // GL_RGB
    EXPECT_FALSE(metaballField().points.empty());

    // The generated textures hold Layer 0 of their script as it was computed.
    const auto layers = std::make_unique<LayerSet>();
    // The two arrays run in parallel: script i must be the one that texture i was built from.
    const std::span<const std::uint8_t> scripts[] = {environmentScript, ballScript, cubeScript};
    const GLuint generated[] = {textures.environmentTexture, textures.ballTexture, textures.cubeTexture};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(runTextureScript(scripts[i], *layers), ScriptError::none);
        const std::vector<std::uint8_t> texels = readBack(generated[i], GL_RGB, layerBytes);
        EXPECT_EQ(0, std::memcmp(texels.data(), layers->layers[0].texels.data(), layerBytes)) << "script " << i + 1;
    }
    const std::vector<std::uint8_t> panel = readBack(textures.panelTexture, GL_RGBA, 16 * 16 * 4);
    const std::vector<std::uint8_t> band = readBack(textures.bandTexture, GL_RGBA, 16 * 16 * 4);
    for (int i = 0; i < 16 * 16 * 4; i += 4) {
        // Each texel is four bytes, so i steps from 0 to 1020 over 16 × 16 of them. As ints, a
        // mismatch prints as numbers, and ASSERT stops at the first one.
        ASSERT_EQ(std::vector<int>(panel.begin() + i, panel.begin() + i + 4), (std::vector<int>{0, 0, 95, 95}));
        ASSERT_EQ(std::vector<int>(band.begin() + i, band.begin() + i + 4), (std::vector<int>{0, 0, 0, 255}));
    }
}

TEST_F(TextureSetTest, BitmapTexturesHoldTheDecodedImages)
{
    ASSERT_TRUE(loadTextures());
    Bitmap logo, font;
    ASSERT_EQ(decodeBitmap(findResource("BITMAP", "IDB_LOGO"), logo), BitmapError::none);
    ASSERT_EQ(decodeBitmap(findResource("BITMAP", "IDB_FONT"), font), BitmapError::none);
    // Vectors compare by length as well as content, so both images must be exactly 1024 × 256
    // RGBA, 1,048,576 bytes.
    EXPECT_EQ(readBack(textures.logoTexture, GL_RGBA, 1024 * 256 * 4), logoImage(logo));
    EXPECT_EQ(readBack(textures.fontTexture, GL_RGBA, 1024 * 256 * 4), fontImage(font));
}

// Each bitmap on its own: missing or spoiled, it alone is not made.
TEST_F(TextureSetTest, AFailedBitmapFailsTheLoadButEverythingElseIsMade)
{
    // Four rounds: each of the two bitmaps, first missing, then spoiled.
    for (bool spoil : {false, true}) {
        for (const char* name : {"IDB_LOGO", "IDB_FONT"}) {
            makeBitmapFail(name, spoil);
            // Starts the round with zero handles, so a non-zero one can only come from this load.
            textures = {};
            EXPECT_FALSE(loadTextures()) << name;
            const bool logoFailed = std::string_view(name) == "IDB_LOGO";
            // Exactly one of the two handles must be 0. With IDB_LOGO failing, the logo's is 0 and
            // the font's is not.
            EXPECT_EQ(textures.logoTexture == 0, logoFailed);
            EXPECT_EQ(textures.fontTexture == 0, !logoFailed);
            for (GLuint t : {textures.environmentTexture, textures.ballTexture, textures.cubeTexture,
                             textures.panelTexture, textures.bandTexture})
                EXPECT_TRUE(glIsTexture(t)) << name;
            EXPECT_FALSE(metaballField().points.empty());
            releaseTextures();
        }
    }
}

TEST_F(TextureSetTest, ReleaseDeletesTheGeneratedThreeOnly)
{
    ASSERT_TRUE(loadTextures());
    // The names are copied first because the release zeroes handles in `textures`, and glIsTexture
    // needs the old ones.
    const TextureSet made = textures;
    releaseTextures();
    for (GLuint t : {made.environmentTexture, made.ballTexture, made.cubeTexture})
        EXPECT_FALSE(glIsTexture(t));
    for (GLuint t : {made.panelTexture, made.bandTexture, made.logoTexture, made.fontTexture})
        EXPECT_TRUE(glIsTexture(t));
    EXPECT_EQ(textures.cubeTexture, 0u);
    releaseTextures(); // a second release deletes nothing
}

TEST_F(TextureSetTest, FilterModesOfTheGeneratedTextures)
{
    const auto layers = std::make_unique<LayerSet>();
    filterMode = 0;
    GLuint t = buildScriptTexture(ballScript, *layers, true);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    filterMode = 2;
    t = buildScriptTexture(ballScript, *layers, true);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(levelParameter(t, 8, GL_TEXTURE_WIDTH), 1); // the whole chain down to 1×1
    // With the last argument false, mode 2 is not followed: the filter is plain linear and level 1
    // does not exist.
    t = buildScriptTexture(ballScript, *layers, false);
    EXPECT_EQ(parameter(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(levelParameter(t, 1, GL_TEXTURE_WIDTH), 0);
    // A script that cannot be run gives the handle 0 instead of a texture.
    const std::uint8_t bad[] = {1, 0x01, 0x05};
    EXPECT_EQ(buildScriptTexture(bad, *layers, true), 0u);
}

} // namespace
