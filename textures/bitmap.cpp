// The BMP decoder and the alpha rules of the two bitmap textures. The decoder
// is the one place the bitmap bytes are checked: past it, every size is known
// to fit the data.
#include "textures/textures.h"

#include <algorithm>

namespace {

constexpr std::size_t fileHeaderBytes = 14;
constexpr std::size_t infoHeaderBytes = 40; // BITMAPINFOHEADER

std::uint32_t readU16(const std::uint8_t* p)
{
    return p[0] | p[1] << 8;
}

std::uint32_t readU32(const std::uint8_t* p)
{
    // The top byte is cast before its shift: as a promoted int, a value of 128 or more shifted by
    // 24 would reach the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int32_t readI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(readU32(p));
}

bool isPureBlack(const std::uint8_t* rgba)
{
    return rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0;
}

bool isFontKey(const std::uint8_t* rgba)
{
    return rgba[0] == 0 && rgba[1] == 255 && rgba[2] == 0;
}

// R, G, B from the bitmap's B, G, R; alpha left for the caller's rule.
std::vector<std::uint8_t> rgbaImage(const Bitmap& bitmap)
{
    const std::size_t count = static_cast<std::size_t>(bitmap.width) * bitmap.height;
    // The vector starts zeroed, so alpha is 0 until the caller sets it.
    std::vector<std::uint8_t> image(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        image[4 * i + 0] = bitmap.pixels[3 * i + 2];
        image[4 * i + 1] = bitmap.pixels[3 * i + 1];
        image[4 * i + 2] = bitmap.pixels[3 * i + 0];
    }
    return image;
}

} // namespace

BitmapError decodeBitmap(std::span<const std::uint8_t> file, Bitmap& bitmap)
{
    // Tested before the length, so a short file with another signature is notBitmap, while one of
    // 0 or 1 bytes falls through to truncated.
    if (file.size() >= 2 && (file[0] != 'B' || file[1] != 'M'))
        return BitmapError::notBitmap;
    if (file.size() < fileHeaderBytes + infoHeaderBytes)
        return BitmapError::truncated;
    const std::uint8_t* header = file.data();
    const std::uint64_t fileSize = readU32(header + 2);
    // Sizes and offsets are held in 64 bits so that the sums below cannot wrap at 2^32.
    const std::uint64_t pixelOffset = readU32(header + 10);
    const std::uint8_t* info = header + fileHeaderBytes;
    const std::uint64_t infoSize = readU32(info);
    const std::int32_t width = readI32(info + 4);
    const std::int32_t height = readI32(info + 8);
    const std::uint32_t planes = readU16(info + 12);
    const std::uint32_t bitsPerPixel = readU16(info + 14);
    const std::uint32_t compression = readU32(info + 16);
    const std::uint64_t imageSize = readU32(info + 20);

    // Longer headers pass: every field read here lies in the first 40 bytes, and the extra length
    // counts in the pixelOffset check.
    if (infoSize < infoHeaderBytes)
        return BitmapError::unsupportedHeader;
    if (planes != 1 || bitsPerPixel != 24 || compression != 0) // 0: BI_RGB
        return BitmapError::unsupportedFormat;
    // A negative height, which marks a top-down bitmap, is refused too, so the unsigned casts
    // below see positive values only.
    if (width <= 0 || height <= 0)
        return BitmapError::badDimensions;
    if (fileSize > file.size())
        return BitmapError::truncated;

    // Stored rows are padded to a multiple of four bytes: width 5 gives 15 + 3 = 18, masked to 16,
    // so one byte of padding.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
    // Cannot overflow: rowBytes is at most 3 · 2^31 and height is below 2^31, so the product stays
    // below 3 · 2^62.
    const std::uint64_t pixelBytes = rowBytes * static_cast<std::uint64_t>(height);
    if (pixelOffset < fileHeaderBytes + infoSize || (imageSize != 0 && imageSize < pixelBytes))
        return BitmapError::badSizes;
    // With 120 bytes present and 100 declared, pixels ending at 110 give badSizes, and at 130
    // truncated.
    if (pixelOffset + pixelBytes > fileSize)
        return pixelOffset + pixelBytes > file.size() ? BitmapError::truncated : BitmapError::badSizes;

    // Filled locally and moved out at the end, so the caller's bitmap is untouched on every error
    // return.
    Bitmap decoded;
    decoded.width = width;
    decoded.height = height;
    const std::size_t packedRowBytes = static_cast<std::size_t>(width) * 3;
    // Allocated only after the checks, so the size is bounded by the bytes really present.
    decoded.pixels.resize(packedRowBytes * height);
    for (std::int32_t row = 0; row < height; ++row) {
        // Steps by the padded row but copies the packed one, which drops the padding; rows keep
        // their stored order.
        const std::uint8_t* source = header + pixelOffset + row * rowBytes;
        std::copy(source, source + packedRowBytes, decoded.pixels.begin() + row * packedRowBytes);
    }
    bitmap = std::move(decoded);
    return BitmapError::none;
}

std::vector<std::uint8_t> logoImage(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> image = rgbaImage(bitmap);
    // Rows 30 to 239 of black are the opaque band above the panel.
    const std::size_t bandStart = 30 * static_cast<std::size_t>(bitmap.width);
    // Exclusive: at width 256 it is 61440, so texel 61439, the last of row 239, is still in the
    // band.
    const std::size_t bandEnd = 240 * static_cast<std::size_t>(bitmap.width);
    for (std::size_t i = 0; i < image.size() / 4; ++i) {
        std::uint8_t* texel = &image[4 * i];
        // Colour decides first: a texel that is not pure black gets 224 in any row.
        if (!isPureBlack(texel))
            texel[3] = 224;
        else
            texel[3] = i > bandStart && i < bandEnd ? 255 : 0;
    }
    return image;
}

// Only the exact key (0, 255, 0) becomes transparent; (0, 254, 0) stays opaque. The key's colour
// bytes are left as they are.
std::vector<std::uint8_t> fontImage(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> image = rgbaImage(bitmap);
    for (std::size_t i = 0; i < image.size(); i += 4)
        image[i + 3] = isFontKey(&image[i]) ? 0 : 255;
    return image;
}
