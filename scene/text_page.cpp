// The typed text page: the glyph cells of the font, drawing the typed lines,
// and the typewriter that fans them out, folds them back and turns the page.
#include "scene/scene.h"

#include "textures/textures.h"
#include "timeline/frame_clock.h"

#include "platform/gl.h"

#include <cstring>
#include <string_view>

TextPageState textPages;

namespace {

// A cell is 20 x 20 texels of the 1024 x 256 font texture.
constexpr float cellWidth = 0.01953125f; // 20 / 1024
constexpr float cellHeight = 0.078125f;  // 20 / 256

// v of glyph rows 1 to 3, counted from the top of the bitmap.
constexpr float glyphRowV[3] = {0.918f, 0.839875f, 0.76175f};

// Row 1: A-Z, then "!" (and "[", which shares its cell); row 2 and row 3 by column.
constexpr std::string_view glyphRows[3] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ!",
    ".,%?;/+\\=)(@#'\":><-12345678",
    "90",
};

constexpr GlyphCell emptyCell = {0.0f, -0.5f}; // an empty part of the bitmap

// glyphCell for every byte, built from the rows above.
constexpr std::array<GlyphCell, 256> buildGlyphCells()
{
    std::array<GlyphCell, 256> cells{};
    cells.fill(emptyCell);
    for (int row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < glyphRows[row].size(); ++column) {
            // u is one texture width to the left; the repeat wrap makes that 0.
            const float u = static_cast<float>(column) * cellWidth - 1.0f;
            cells[static_cast<unsigned char>(glyphRows[row][column])] = {u, glyphRowV[row]};
        }
    cells['['] = cells['!'];
    return cells;
}
constexpr std::array<GlyphCell, 256> glyphCells = buildGlyphCells();

// Single-precision values: 0.012 lies a hair above 12 ms and 9.65 a hair
// below 9.65 s, so a frame exactly 12 ms after a step takes none and a frame
// at exactly 9.65 s folds, whatever rounding the summed frame times carry.
constexpr double stepInterval = 0.012f; // seconds of page time between steps, exclusive
constexpr double foldTime = 9.65f;      // page time from which the lines fold back
constexpr double pagePeriod = 10.0f;    // page time at which the next page starts
constexpr int lastLine = linesPerPage - 1;

void drawGlyph(unsigned char character, float x, float y)
{
    const GlyphCell cell = glyphCell(character);
    glTexCoord2f(cell.u, cell.v);
    glVertex2f(x, y);
    glTexCoord2f(cell.u + cellWidth, cell.v);
    glVertex2f(x + glyphPitch, y);
    glTexCoord2f(cell.u + cellWidth, cell.v + cellHeight);
    glVertex2f(x + glyphPitch, y + glyphPitch);
    glTexCoord2f(cell.u, cell.v + cellHeight);
    glVertex2f(x, y + glyphPitch);
}

// Even lines fan out from the left edge, odd lines from the right, laid out
// from their last character backwards; fully fanned out (s = 20) character k
// stands at x = 8 + 20k either way.
void drawLine(int i, const PageLine& line)
{
    const std::size_t length = std::strlen(line.data());
    const float s = textPages.lineSpread[i];
    const float y = 283.0f - static_cast<float>(i) * textPages.lineSpacing;
    for (std::size_t j = 0; j < length; ++j) {
        const auto k = static_cast<float>(j);
        if (i % 2 == 0)
            drawGlyph(static_cast<unsigned char>(line[j]), (k + 1.0f) * s - 12.0f, y);
        else
            drawGlyph(static_cast<unsigned char>(line[lineLength - 1 - j]), (628.0f - s) - k * s, y);
    }
}

void typeStep()
{
    float& spread = textPages.lineSpread[textPages.typedLine];
    if (spread < glyphPitch)
        spread += 1.0f;
    else if (textPages.typedLine < lastLine)
        ++textPages.typedLine;
}

void foldStep()
{
    for (float& spread : textPages.lineSpread)
        if (spread > 0.0f)
            spread -= 1.0f;
    if (textPages.lineSpacing > 0.0f)
        textPages.lineSpacing -= 1.0f;
}

// lineSpread is left as it is: a fold cut short carries into the next page.
void turnPage()
{
    ++textPages.pageIndex;
    if (textPages.pageIndex >= textPages.pageCount)
        textPages.pageIndex = 0;
    textPages.typedLine = 0;
    textPages.lineSpacing = glyphPitch;
    frameClock.pageTime = 0.0;
    textPages.lastStepTime = 0.0;
}

} // namespace

GlyphCell glyphCell(unsigned char character)
{
    return glyphCells[character];
}

void drawTextPage()
{
    glColor4f(1.0f, 1.0f, 1.0f, overlayAlpha());
    glBindTexture(GL_TEXTURE_2D, textures.fontTexture);
    glBegin(GL_QUADS);
    for (int i = 0; i <= textPages.typedLine; ++i)
        drawLine(i, pageLines[textPages.pageIndex * linesPerPage + i]);
    glEnd();
}

void advanceTypewriter()
{
    const double pageTime = frameClock.pageTime;
    if (pageTime - textPages.lastStepTime > stepInterval) {
        if (pageTime < foldTime)
            typeStep();
        else
            foldStep();
        textPages.lastStepTime = pageTime;
    }
    if (pageTime >= pagePeriod)
        turnPage();
}
