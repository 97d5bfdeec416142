// The embedded font and logo against the layout the text pages and the logo
// panel address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/gl.h"
#include "platform/offscreen.h"
#include "platform/resources.h"
#include "textures/textures.h"

namespace {

// The glyph cells as the text pages address them: the characters of each glyph
// row by column, and the row's v (lower edge of the cell, in texture units).
constexpr std::string_view glyphRows[3] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ!",
    ".,%?;/+\\=)(@#'\":><-12345678",
    "90",
};
constexpr float glyphRowV[3] = {0.918f, 0.839875f, 0.76175f};
constexpr float cellU = 0.01953125f;
constexpr float cellV = 0.078125f;

struct Picture {
    Bitmap bitmap;
    // Pixel (x, y), y counted from the top of the picture, as R, G, B.
    std::array<int, 3> at(int x, int y) const
    {
        const std::uint8_t* p = &bitmap.pixels[3 * ((255 - y) * 1024 + x)];
        return {p[2], p[1], p[0]};
    }
};

Picture embedded(const char* name)
{
    Picture picture;
    EXPECT_EQ(decodeBitmap(findResource("BITMAP", name), picture.bitmap), BitmapError::none);
    return picture;
}

bool isKey(const std::array<int, 3>& rgb)
{
    return rgb == std::array<int, 3>{0, 255, 0};
}

// Glyph row r (1 … 3), column c: picture columns 20c … 20c + 19 and rows
// 20r − 19 … 20r from the top.
bool inCell(int x, int y, int r, int c)
{
    return x >= 20 * c && x <= 20 * c + 19 && y >= 20 * r - 19 && y <= 20 * r;
}

TEST(Font, EveryGlyphIsInkInsideItsOwnCellAndNothingElseIsInked)
{
    const Picture font = embedded("IDB_FONT");
    std::set<std::vector<int>> shapes;
    for (int r = 1; r <= 3; ++r) {
        for (int c = 0; c < static_cast<int>(glyphRows[r - 1].size()); ++c) {
            std::vector<int> shape;
            for (int y = 20 * r - 19; y <= 20 * r; ++y)
                for (int x = 20 * c; x <= 20 * c + 19; ++x)
                    shape.push_back(!isKey(font.at(x, y)));
            EXPECT_GE(std::count(shape.begin(), shape.end(), 1), 20) << "glyph " << glyphRows[r - 1][c];
            EXPECT_TRUE(shapes.insert(shape).second) << "glyph " << glyphRows[r - 1][c] << " repeats another";
        }
    }
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 1024; ++x) {
            bool celled = false;
            for (int r = 1; r <= 3; ++r)
                celled |= inCell(x, y, r, x / 20) && x / 20 < static_cast<int>(glyphRows[r - 1].size());
            if (!celled) {
                ASSERT_TRUE(isKey(font.at(x, y))) << "ink outside the cells at " << x << ", " << y;
            }
        }
    }
}

// Drawn as the text pages draw it (a 20×20 quad per glyph, nearest filtering),
// each glyph shows exactly its cell: not one texel row or column shifted.
TEST(Font, GlyphQuadsShowTheirWholeCell)
{
    ASSERT_TRUE(openOffscreenContext(640, 480));
    ASSERT_TRUE(loadTextures());
    const Picture font = embedded("IDB_FONT");
    const std::vector<std::uint8_t> image = fontImage(font.bitmap);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures.fontTexture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < static_cast<int>(glyphRows[r].size()); ++c) {
            const float u = c * cellU - 1, v = glyphRowV[r];
            const float x = 20 * (c % 27) + 40, y = 400 - 40 * r;
            glTexCoord2f(u, v), glVertex2f(x, y);
            glTexCoord2f(u + cellU, v), glVertex2f(x + 20, y);
            glTexCoord2f(u + cellU, v + cellV), glVertex2f(x + 20, y + 20);
            glTexCoord2f(u, v + cellV), glVertex2f(x, y + 20);
        }
    }
    glEnd();
    glFinish();
    const std::uint8_t* frame = offscreenPixels();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < static_cast<int>(glyphRows[r].size()); ++c) {
            for (int j = 0; j < 20; ++j) {
                for (int i = 0; i < 20; ++i) {
                    // Frame row j of the quad (from its bottom) is picture row 20(r+1) − j from the top.
                    const std::uint8_t* drawn = frame + 4 * ((400 - 40 * r + j) * 640 + 40 + 20 * c + i);
                    const std::uint8_t* texel = &image[4 * ((255 - (20 * (r + 1) - j)) * 1024 + 20 * c + i)];
                    ASSERT_EQ(0, std::memcmp(drawn, texel, 4))
                        << "glyph " << glyphRows[r][c] << " at " << i << ", " << j;
                }
            }
        }
    }
    releaseTextures();
    closeOffscreenContext();
}

// Characters the font lacks are drawn from v = −0.5: a fully transparent cell.
TEST(Font, MissingCharactersAddressAnEmptyPart)
{
    const std::vector<std::uint8_t> image = fontImage(embedded("IDB_FONT").bitmap);
    // v = −0.5 wraps to texture rows 128 … 147, u = 0 to columns 0 … 19.
    for (int t = 128; t < 148; ++t)
        for (int s = 0; s < 20; ++s)
            ASSERT_EQ(image[4 * (t * 1024 + s) + 3], 0);
}

// The logo quad shows the picture's columns ≈ 108 … 916 and rows ≈ 31 … 216
// counted from the bottom (rows 30 … 239 of black are the opaque band).
TEST(Logo, ArtworkLiesWhereTheLogoQuadIsOnScreen)
{
    const Picture logo = embedded("IDB_LOGO");
    int inked = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 1024; ++x) {
            if (logo.at(x, y) == std::array<int, 3>{0, 0, 0})
                continue;
            const int rowFromBottom = 255 - y;
            ASSERT_TRUE(x >= 108 && x <= 916 && rowFromBottom >= 31 && rowFromBottom <= 216)
                << "artwork off screen at " << x << ", row " << rowFromBottom;
            ++inked;
        }
    }
    EXPECT_GT(inked, 800 * 90 / 2); // a real piece, not a line
}

} // namespace
