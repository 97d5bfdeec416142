// The logo: MORVELANTS in slanted geometric capitals with a chrome gradient
// (sky above a horizon line, warm ground below), a rounded bevel lit from the
// upper left, a dark rim, a magenta outline and a faint glow, on black.
//
// The letters are shapes in design units (capital height 100, y up), sampled
// 4×4 per pixel; distance transforms of that mask give the bevel and the
// outline; the samples are then averaged. Only + − × ÷ and square roots are
// used, so every machine draws the same bytes.
//
// Where it sits: the intro shows the picture's columns ≈ 110 … 914 and its rows
// ≈ 31 … 216 counted from the bottom; the letters stay inside that.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/artwork/artwork.h"

namespace {

constexpr int pictureWidth = 1024;
constexpr int pictureHeight = 256;
constexpr int samples = 4; // per pixel and axis
constexpr int gridWidth = pictureWidth * samples;
constexpr int gridHeight = pictureHeight * samples;

// ---- Letter shapes (design units, y up) -------------------------------------

constexpr double stroke = 20;
constexpr double slant = 0.2; // x shifts by slant·y
constexpr double letterGap = 10;
constexpr double pixelsPerUnit = 0.94;
constexpr double baselineRow = 180; // picture row (from the top) of y = 0

bool inBox(double x, double y, double x0, double y0, double x1, double y1)
{
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool inRoundBox(double x, double y, double x0, double y0, double x1, double y1, double r)
{
    if (!inBox(x, y, x0, y0, x1, y1))
        return false;
    const double cx = std::clamp(x, x0 + r, x1 - r);
    const double cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A rounded frame of stroke width, outer corner radius r.
bool inRing(double x, double y, double x0, double y0, double x1, double y1, double r)
{
    return inRoundBox(x, y, x0, y0, x1, y1, r) &&
        !inRoundBox(x, y, x0 + stroke, y0 + stroke, x1 - stroke, y1 - stroke, std::max(r - stroke, 2.0));
}

// A stroke of the given width along a segment, clipped to the capital box.
bool inSegment(double x, double y, double ax, double ay, double bx, double by, double width)
{
    if (y < 0 || y > 100)
        return false;
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= width * width / 4;
}

struct Letter {
    double width;
    std::function<bool(double, double)> inside;
};

const Letter letters[] = {
    {72,
     [](double x, double y) { // M
         return inBox(x, y, 0, 0, stroke, 100) || inBox(x, y, 72 - stroke, 0, 72, 100) ||
             (x >= 0 && x <= 72 && (inSegment(x, y, 10, 100, 36, 40, 22) || inSegment(x, y, 62, 100, 36, 40, 22)));
     }},
    {62, [](double x, double y) { return inRing(x, y, 0, 0, 62, 100, 26); }}, // O
    {62,
     [](double x, double y) { // R
         return inBox(x, y, 0, 0, stroke, 100) || inRing(x, y, 0, 42, 62, 100, 24) ||
             inSegment(x, y, 30, 52, 52, 4, stroke);
     }},
    {64,
     [](double x, double y) { // V
         return x >= 0 && x <= 64 && (inSegment(x, y, 10, 100, 32, 10, 21) || inSegment(x, y, 54, 100, 32, 10, 21));
     }},
    {54,
     [](double x, double y) { // E
         return inBox(x, y, 0, 0, stroke, 100) || inBox(x, y, 0, 100 - stroke, 54, 100) ||
             inBox(x, y, 0, 40, 46, 40 + stroke) || inBox(x, y, 0, 0, 54, stroke);
     }},
    {52, [](double x, double y) { return inBox(x, y, 0, 0, stroke, 100) || inBox(x, y, 0, 0, 52, stroke); }}, // L
    {64,
     [](double x, double y) { // A
         return (y >= 0 && inRing(x, y, 0, -40, 64, 100, 28)) || inBox(x, y, 0, 34, 64, 34 + 0.9 * stroke);
     }},
    {62,
     [](double x, double y) { // N
         return inBox(x, y, 0, 0, stroke, 100) || inBox(x, y, 62 - stroke, 0, 62, 100) ||
             (x >= 0 && x <= 62 && inSegment(x, y, 10, 100, 52, 0, 22));
     }},
    {62,
     [](double x, double y) { // T
         return inBox(x, y, 0, 100 - stroke, 62, 100) || inBox(x, y, 31 - stroke / 2, 0, 31 + stroke / 2, 100);
     }},
    {60,
     [](double x, double y) { // S: two rounded frames, each opened on one side
         const bool upper = inRing(x, y, 0, 40, 60, 100, 22) && !(x > 30 && y > 40 + stroke && y < 78);
         const bool lower = inRing(x, y, 0, 0, 60, 60, 22) && !(x < 30 && y > 22 && y < 40);
         return upper || lower;
     }},
};

double wordWidth()
{
    double width = slant * 100 - letterGap;
    for (const Letter& letter : letters)
        width += letter.width + letterGap;
    return width;
}

// The letter mask over the sample grid.
std::vector<bool> letterMask()
{
    std::vector<bool> mask(static_cast<std::size_t>(gridWidth) * gridHeight);
    const double left = (pictureWidth - wordWidth() * pixelsPerUnit) / 2;
    for (int sy = 0; sy < gridHeight; ++sy) {
        const double y = (baselineRow - (sy + 0.5) / samples) / pixelsPerUnit;
        if (y < -1 || y > 101)
            continue;
        for (int sx = 0; sx < gridWidth; ++sx) {
            double x = ((sx + 0.5) / samples - left) / pixelsPerUnit - slant * y;
            for (const Letter& letter : letters) {
                if (x < letter.width + letterGap / 2 && letter.inside(x, y)) {
                    mask[static_cast<std::size_t>(sy) * gridWidth + sx] = true;
                    break;
                }
                x -= letter.width + letterGap;
            }
        }
    }
    return mask;
}

// ---- Distance transform ----------------------------------------------------

constexpr double far = 1e20;

// Squared distances along one line (lower envelope of parabolas).
void transformLine(std::vector<double>& f, int n, std::vector<double>& d, std::vector<int>& v, std::vector<double>& z)
{
    int k = 0;
    v[0] = 0;
    z[0] = -far;
    z[1] = far;
    for (int q = 1; q < n; ++q) {
        double s;
        while (true) {
            s = ((f[q] + q * q) - (f[v[k]] + v[k] * v[k])) / (2.0 * q - 2.0 * v[k]);
            if (s > z[k] || k == 0)
                break;
            --k;
        }
        if (s <= z[k]) {
            v[0] = q;
            z[0] = -far;
            z[1] = far;
            k = 0;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = far;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        d[q] = (q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Distance, in pixels, from each sample to the nearest sample where `target` is
// the mask's value.
std::vector<double> distanceTo(const std::vector<bool>& mask, bool target)
{
    std::vector<double> grid(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        grid[i] = mask[i] == target ? 0 : far;
    const int longest = std::max(gridWidth, gridHeight);
    std::vector<double> f(longest), d(longest), z(longest + 1);
    std::vector<int> v(longest);
    for (int x = 0; x < gridWidth; ++x) {
        for (int y = 0; y < gridHeight; ++y)
            f[y] = grid[static_cast<std::size_t>(y) * gridWidth + x];
        transformLine(f, gridHeight, d, v, z);
        for (int y = 0; y < gridHeight; ++y)
            grid[static_cast<std::size_t>(y) * gridWidth + x] = d[y];
    }
    for (int y = 0; y < gridHeight; ++y) {
        std::copy_n(grid.begin() + static_cast<std::size_t>(y) * gridWidth, gridWidth, f.begin());
        transformLine(f, gridWidth, d, v, z);
        std::copy_n(d.begin(), gridWidth, grid.begin() + static_cast<std::size_t>(y) * gridWidth);
    }
    for (double& value : grid)
        value = std::sqrt(value) / samples;
    return grid;
}

// ---- Shading ---------------------------------------------------------------

struct Colour {
    double r, g, b;
};

Colour lerp(Colour a, Colour b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scale(Colour c, double k)
{
    return {c.r * k, c.g * k, c.b * k};
}

// Design height y (0 foot … 100 top of the capitals).
Colour chrome(double y)
{
    constexpr double horizon = 50;
    if (y >= horizon)
        return lerp({236, 246, 255}, {52, 104, 214}, std::clamp((y - horizon) / (100 - horizon), 0.0, 1.0));
    return lerp({96, 40, 84}, {255, 196, 112}, std::clamp((horizon - y) / horizon, 0.0, 1.0));
}

constexpr double bevelPixels = 5;

double bevelHeight(double inside)
{
    const double t = std::min(inside / bevelPixels, 1.0);
    return bevelPixels * (1 - (1 - t) * (1 - t));
}

double power(double base, int exponentLog2)
{
    for (int i = 0; i < exponentLog2; ++i)
        base *= base;
    return base;
}

Colour letterColour(const std::vector<double>& inside, int sx, int sy)
{
    auto heightAt = [&](int x, int y) {
        return bevelHeight(inside[static_cast<std::size_t>(std::clamp(y, 0, gridHeight - 1)) * gridWidth +
                                  std::clamp(x, 0, gridWidth - 1)]);
    };
    // Slopes per pixel; picture y grows downwards, the normal's y upwards.
    const double hx = (heightAt(sx + 1, sy) - heightAt(sx - 1, sy)) * samples / 2;
    const double hy = (heightAt(sx, sy - 1) - heightAt(sx, sy + 1)) * samples / 2;
    const double length = std::sqrt(hx * hx + hy * hy + 1);
    const double nx = -hx / length, ny = -hy / length, nz = 1 / length;
    constexpr double lx = -0.5, ly = 0.6, lz = 0.62; // toward the light, about unit length
    const double diffuse = std::max(nx * lx + ny * ly + nz * lz, 0.0);
    // Halfway between the light and the viewer (0, 0, 1).
    const double hl = std::sqrt(lx * lx + ly * ly + (lz + 1) * (lz + 1));
    const double specular = power(std::max((nx * lx + ny * ly + nz * (lz + 1)) / hl, 0.0), 5);
    const double y = (baselineRow - (sy + 0.5) / samples) / pixelsPerUnit;
    const Colour lit = scale(chrome(y), 0.5 + 0.62 * diffuse);
    return {lit.r + 230 * specular, lit.g + 230 * specular, lit.b + 230 * specular};
}

Colour rimColour(double outside, int sy)
{
    constexpr double rim = 1.0, outline = 3.5, glow = 12;
    if (outside <= rim)
        return {14, 8, 36};
    const double t = static_cast<double>(sy) / gridHeight;
    if (outside <= outline)
        return lerp({255, 110, 220}, {150, 40, 230}, std::clamp((t - 0.3) * 2.5, 0.0, 1.0));
    const double fade = 1 - std::min((outside - outline) / glow, 1.0);
    return scale({120, 40, 200}, 0.55 * fade * fade);
}

std::uint8_t toByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

} // namespace

Picture drawLogo()
{
    const std::vector<bool> mask = letterMask();
    const std::vector<double> inside = distanceTo(mask, false);
    const std::vector<double> outside = distanceTo(mask, true);
    Picture picture(pictureWidth, pictureHeight, Rgb{0, 0, 0});
    for (int py = 0; py < pictureHeight; ++py) {
        for (int px = 0; px < pictureWidth; ++px) {
            Colour sum{0, 0, 0};
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    const int sx = px * samples + i, sy = py * samples + j;
                    const std::size_t at = static_cast<std::size_t>(sy) * gridWidth + sx;
                    const Colour c = mask[at] ? letterColour(inside, sx, sy) : rimColour(outside[at], sy);
                    sum = {sum.r + std::min(c.r, 255.0), sum.g + std::min(c.g, 255.0), sum.b + std::min(c.b, 255.0)};
                }
            }
            picture.at(px, py) = {toByte(sum.r / (samples * samples)), toByte(sum.g / (samples * samples)),
                                  toByte(sum.b / (samples * samples))};
        }
    }
    return picture;
}
