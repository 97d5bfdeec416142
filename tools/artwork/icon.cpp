// The program's icon: the logo's first letter, its M with bevel, rim and
// glow, cut square out of the logo and resampled to the four sizes a
// Windows shell asks for. 16, 32 and 48 pixels are 32-bit DIBs; 256 pixels a
// PNG, as Windows Vista and later read it, for as a DIB it alone would add
// 270 KB to the .exe. zlib at a fixed level gives the same bytes every run.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "tools/artwork/artwork.h"
#include "tools/common/output_file.h"

namespace {

// The square around the M in the logo (pixels, from the top left). Right of
// the slanted line through the dark gap between the M and the O (x = gapX at
// row gapRow, leaning as the letters lean) it is black: no part of the O.
constexpr double cropLeft = 160;
constexpr double cropTop = 74;
constexpr double cropSize = 118;
constexpr double gapX = 258.5;
constexpr double gapRow = 92;
constexpr double slant = 0.2;
constexpr std::array<int, 4> iconSizes = {16, 32, 48, 256};
constexpr int tapsPerAxis = 4; // samples per icon pixel and axis

using Bytes = std::vector<std::uint8_t>;

void putU16(Bytes& out, std::uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back(v >> 8 & 0xFF);
}

void putU32(Bytes& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putU32BigEndian(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(v >> shift & 0xFF);
}

// The logo at (x, y) in pixels, bilinear between pixel centres.
std::array<double, 3> logoAt(const Picture& logo, double x, double y)
{
    if (x >= gapX - slant * (y - gapRow))
        return {0, 0, 0};
    x = std::clamp(x - 0.5, 0.0, logo.width - 1.0);
    y = std::clamp(y - 0.5, 0.0, logo.height - 1.0);
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, logo.width - 1), y1 = std::min(y0 + 1, logo.height - 1);
    const double fx = x - x0, fy = y - y0;
    const Rgb a = logo.at(x0, y0), b = logo.at(x1, y0), c = logo.at(x0, y1), d = logo.at(x1, y1);
    auto mix = [&](std::uint8_t pa, std::uint8_t pb, std::uint8_t pc, std::uint8_t pd) {
        return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pd * fx) * fy;
    };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)};
}

// The crop at size x size, each pixel the mean of its taps; rows top first.
Picture resampled(const Picture& logo, int size)
{
    Picture icon(size, size, Rgb{0, 0, 0});
    const double step = cropSize / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::array<double, 3> sum{};
            for (int j = 0; j < tapsPerAxis; ++j)
                for (int i = 0; i < tapsPerAxis; ++i) {
                    const auto c = logoAt(logo, cropLeft + (x + (i + 0.5) / tapsPerAxis) * step,
                                          cropTop + (y + (j + 0.5) / tapsPerAxis) * step);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += c[k];
                }
            auto byte = [&](int k) {
                return static_cast<std::uint8_t>(std::clamp(sum[k] / (tapsPerAxis * tapsPerAxis) + 0.5, 0.0, 255.0));
            };
            icon.at(x, y) = {byte(0), byte(1), byte(2)};
        }
    return icon;
}

// An icon directory image: BITMAPINFOHEADER of twice the height, BGRA rows
// bottom first, then the AND mask (all clear: the alpha is opaque).
Bytes dibImage(const Picture& icon)
{
    Bytes out;
    putU32(out, 40);
    putU32(out, icon.width);
    putU32(out, icon.height * 2);
    putU16(out, 1);
    putU16(out, 32);
    putU32(out, 0); // BI_RGB
    const std::uint32_t maskRowBytes = (icon.width + 31) / 32 * 4;
    putU32(out, icon.width * icon.height * 4 + maskRowBytes * icon.height);
    for (int i = 0; i < 4; ++i)
        putU32(out, 0);
    for (int y = icon.height - 1; y >= 0; --y)
        for (int x = 0; x < icon.width; ++x) {
            const Rgb& p = icon.at(x, y);
            out.insert(out.end(), {p.b, p.g, p.r, 0xFF});
        }
    out.resize(out.size() + maskRowBytes * icon.height, 0);
    return out;
}

void putPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    putU32BigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putU32BigEndian(out, crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
}

// An 8-bit RGB PNG; false when zlib fails.
bool pngImage(const Picture& icon, Bytes& out)
{
    Bytes raw;
    for (int y = 0; y < icon.height; ++y) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < icon.width; ++x) {
            const Rgb& p = icon.at(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b});
        }
    }
    uLongf packedBytes = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedBytes);
    if (compress2(packed.data(), &packedBytes, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedBytes);
    Bytes header;
    putU32BigEndian(header, icon.width);
    putU32BigEndian(header, icon.height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter set, no interlace
    out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putPngChunk(out, "IHDR", header);
    putPngChunk(out, "IDAT", packed);
    putPngChunk(out, "IEND", {});
    return true;
}

} // namespace

bool writeIcon(const Picture& logo, const std::string& path, std::string& error)
{
    std::vector<Bytes> images;
    for (int size : iconSizes) {
        const Picture icon = resampled(logo, size);
        Bytes image;
        if (size < 256)
            image = dibImage(icon);
        else if (!pngImage(icon, image)) {
            error = "cannot compress the icon's PNG";
            return false;
        }
        images.push_back(std::move(image));
    }
    Bytes out;
    putU16(out, 0);
    putU16(out, 1); // an icon
    putU16(out, iconSizes.size());
    std::uint32_t offset = 6 + 16 * iconSizes.size();
    for (std::size_t i = 0; i < iconSizes.size(); ++i) {
        const auto side = static_cast<std::uint8_t>(iconSizes[i] & 0xFF); // 0 stands for 256
        out.insert(out.end(), {side, side, 0, 0});
        putU16(out, 1);  // planes
        putU16(out, 32); // bits per pixel
        putU32(out, static_cast<std::uint32_t>(images[i].size()));
        putU32(out, offset);
        offset += images[i].size();
    }
    for (const Bytes& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return writeWholeFile(path, out, error);
}
