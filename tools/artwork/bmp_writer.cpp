/*
 * Builds a whole BMP file in memory, headers first and pixels after, and hands it to
 * writeWholeFile in one call. Sizes are worked out before the first byte because the headers hold
 * them. The helpers write each number low byte first, whatever the machine's own byte order.
 */
#include "tools/artwork/artwork.h"
#include "tools/common/output_file.h"

namespace {

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back(v >> 8 & 0xFF);
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

} // namespace

bool writeBmp(const Picture& picture, const std::string& path, std::string& error)
{
    // Rounds up to a multiple of four: width 5 gives 15 + 3 = 18, cut to 16.
    const std::uint32_t rowBytes = (picture.width * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * picture.height;
    const std::uint32_t headerBytes = 14 + 40;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    putU32(out, headerBytes + pixelBytes);
    putU32(out, 0);           // reserved
    putU32(out, headerBytes); // pixel offset
    putU32(out, 40);          // BITMAPINFOHEADER
    putU32(out, picture.width);
    putU32(out, picture.height); // positive: bottom row first
    putU16(out, 1);              // planes
    putU16(out, 24);             // bits per pixel
    putU32(out, 0);              // BI_RGB
    putU32(out, pixelBytes);
    putU32(out, 2835); // 72 dpi
    putU32(out, 2835);
    putU32(out, 0); // colours used
    putU32(out, 0); // colours important
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        // Pads the row with zeros to rowBytes: one byte at width 5, none at width 1024.
        out.resize(out.size() + rowBytes - picture.width * 3, 0);
    }
    return writeWholeFile(path, out, error);
}
