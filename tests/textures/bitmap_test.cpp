/*
 * Builds BMP files in memory, hands them to the decoder, and checks the pixels or the error that
 * comes back. The default BmpFields describe a valid 3 × 2 picture; makeBmp turns the fields into
 * bytes, and the malformed cases either change fields through with or shorten a finished file
 * through cut. The tests of the logo and font images skip the file stage: they paint single pixels
 * into a black Bitmap and check the RGBA result. The last test decodes the embedded pictures.
 */
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "textures/textures.h"

namespace {

// A BMP file built field by field, so a test can spoil any one of them.
struct BmpFields {
    std::uint16_t signature = 0x4D42; // "BM"
    std::int64_t fileSize = -1;       // -1: the real size
    std::uint32_t pixelOffset = 54;
    std::uint32_t infoSize = 40;
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
};

// Appends the low bytes of value, least significant first: 0x4D42 in two bytes becomes 0x42, 0x4D,
// the letters B and M.
void put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(value >> (8 * i) & 0xFF);
}

// Rows of width·3 bytes padded to four; pixel (x, row) holds B = x, G = row, R = 200.
std::vector<std::uint8_t> makeBmp(const BmpFields& f, int rows = -1)
{
    // Rounds up to a multiple of four: width 3 gives 9 bytes, and 9 + 3 = 12 stays 12. Done in 64
    // bits because a width of 0x7FFFFFFF times 3 does not fit in 32.
    const std::int64_t rowBytes = (std::int64_t{f.width} * 3 + 3) & ~std::int64_t{3};
    // A caller passes rows to make the data disagree with the height: one row for a height of 2,
    // or none for the huge picture, which would otherwise be written out pixel by pixel.
    rows = rows < 0 ? f.height : rows;
    std::vector<std::uint8_t> out;
    put(out, f.signature, 2);
    put(out, 0, 4); // size, filled in below
    put(out, 0, 4);
    put(out, f.pixelOffset, 4);
    put(out, f.infoSize, 4);
    put(out, static_cast<std::uint32_t>(f.width), 4);
    put(out, static_cast<std::uint32_t>(f.height), 4);
    put(out, f.planes, 2);
    put(out, f.bitsPerPixel, 2);
    put(out, f.compression, 4);
    put(out, f.imageSize, 4);
    out.resize(out.size() + 16, 0); // resolution and colour counts
    // Fills the gap up to the pixels; the maximum keeps all 54 header bytes when the offset is
    // smaller.
    out.resize(std::max<std::size_t>(out.size(), f.pixelOffset), 0);
    for (int row = 0; row < rows; ++row) {
        for (int x = 0; x < f.width; ++x) {
            out.push_back(static_cast<std::uint8_t>(x));
            out.push_back(static_cast<std::uint8_t>(row));
            out.push_back(200);
        }
        // The padding is not zero, so a decoder that took it for pixels would show 0xEE in the
        // result.
        out.resize(out.size() + rowBytes - f.width * 3, 0xEE);
    }
    const std::uint32_t size =
        f.fileSize < 0 ? static_cast<std::uint32_t>(out.size()) : static_cast<std::uint32_t>(f.fileSize);
    for (int i = 0; i < 4; ++i)
        out[2 + i] = size >> (8 * i) & 0xFF;
    return out;
}

TEST(DecodeBitmap, SkipsRowPaddingAndKeepsTheBottomRowFirst)
{
    Bitmap bitmap;
    ASSERT_EQ(decodeBitmap(makeBmp({}), bitmap), BitmapError::none);
    EXPECT_EQ(bitmap.width, 3);
    EXPECT_EQ(bitmap.height, 2);
    const std::vector<std::uint8_t> expected = {0, 0, 200, 1, 0, 200, 2, 0, 200, 0, 1, 200, 1, 1, 200, 2, 1, 200};
    EXPECT_EQ(bitmap.pixels, expected);

    BmpFields later; // a longer, later info header, pixels further on
    later.infoSize = 124;
    // Two spare bytes follow the headers and the pixels start at 140, so a decoder that went by
    // the header sizes alone would start too early.
    later.pixelOffset = 14 + 124 + 2;
    later.imageSize = 24;
    ASSERT_EQ(decodeBitmap(makeBmp(later), bitmap), BitmapError::none);
    EXPECT_EQ(bitmap.pixels, expected);
}

struct Malformed {
    const char* what;
    std::vector<std::uint8_t> file;
    BitmapError error;
};

std::vector<std::uint8_t> with(BmpFields f, void (*change)(BmpFields&), int rows = -1)
{
    change(f);
    return makeBmp(f, rows);
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t size)
{
    file.resize(size);
    return file;
}

TEST(DecodeBitmap, RejectsEverythingButUncompressedBottomUp24Bit)
{
    const BmpFields good;
    const std::vector<std::uint8_t> goodFile = makeBmp(good);
    // Several cases sit right at a limit: 53 bytes is one short of the headers, an image size of
    // 23 one short of two 12-byte rows, and a file size of 60 lies between the end of the headers
    // and the end of the pixels at 78. The top-down case passes two rows so that its data is
    // complete and only the height is wrong. The huge picture would need about 1.4 · 10^19 bytes,
    // more than a signed 64-bit number holds.
    const Malformed cases[] = {
        // clang-format off
        {"empty", {}, BitmapError::truncated},
        {"one byte", {'B'}, BitmapError::truncated},
        {"not BM", with(good, [](BmpFields& f) { f.signature = 0x5089; }), BitmapError::notBitmap},
        {"headers cut", cut(goodFile, 53), BitmapError::truncated},
        {"last row cut", with(good, [](BmpFields& f) { f.fileSize = 0; }, 1), BitmapError::truncated},
        {"one byte short", cut(goodFile, goodFile.size() - 1), BitmapError::truncated},
        {"file size beyond data", with(good, [](BmpFields& f) { f.fileSize = 1000; }), BitmapError::truncated},
        {"core header", with(good, [](BmpFields& f) { f.infoSize = 12; }), BitmapError::unsupportedHeader},
        {"32 bits", with(good, [](BmpFields& f) { f.bitsPerPixel = 32; }), BitmapError::unsupportedFormat},
        {"8 bits", with(good, [](BmpFields& f) { f.bitsPerPixel = 8; }), BitmapError::unsupportedFormat},
        {"RLE", with(good, [](BmpFields& f) { f.compression = 1; }), BitmapError::unsupportedFormat},
        {"bit fields", with(good, [](BmpFields& f) { f.compression = 3; }), BitmapError::unsupportedFormat},
        {"two planes", with(good, [](BmpFields& f) { f.planes = 2; }), BitmapError::unsupportedFormat},
        {"top-down", with(good, [](BmpFields& f) { f.height = -2; }, 2), BitmapError::badDimensions},
        {"zero width", with(good, [](BmpFields& f) { f.width = 0; }), BitmapError::badDimensions},
        {"zero height", with(good, [](BmpFields& f) { f.height = 0; }), BitmapError::badDimensions},
        {"pixels inside the header", with(good, [](BmpFields& f) { f.pixelOffset = 40; }), BitmapError::badSizes},
        {"image size too small", with(good, [](BmpFields& f) { f.imageSize = 23; }), BitmapError::badSizes},
        {"pixels past the file size", with(good, [](BmpFields& f) { f.fileSize = 60; }), BitmapError::badSizes},
        {"huge", with(good, [](BmpFields& f) { f.width = 0x7FFFFFFF; f.height = 0x7FFFFFFF; }, 0), BitmapError::truncated},
        // clang-format on
    };
    for (const Malformed& c : cases) {
        // Filled beforehand, to show that a failed decode leaves the caller's width and pixels as
        // they were.
        Bitmap bitmap{7, 9, {1, 2, 3}};
        EXPECT_EQ(decodeBitmap(c.file, bitmap), c.error) << c.what;
        EXPECT_EQ(bitmap.width, 7) << c.what;
        EXPECT_EQ(bitmap.pixels.size(), 3u) << c.what;
    }
}

// A w × 256 black bitmap with a few coloured pixels, as B, G, R.
Bitmap blackBitmap(int width, int height)
{
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 0)};
}

// Takes the colour as R, G, B but stores B, G, R, the order of decoded pixels. index is row ·
// width + x, bottom row first, and must stay below width · height.
void setPixel(Bitmap& bitmap, std::size_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    bitmap.pixels[3 * index + 0] = b;
    bitmap.pixels[3 * index + 1] = g;
    bitmap.pixels[3 * index + 2] = r;
}

TEST(LogoImage, BlackIsOpaqueOnlyStrictlyInsideTheBand)
{
    constexpr std::size_t w = 1024;
    Bitmap logo = blackBitmap(w, 256);
    setPixel(logo, 5, 1, 0, 0);
    setPixel(logo, 100 * w, 0, 0, 1);
    setPixel(logo, 255 * w + 3, 0, 7, 0);
    const std::vector<std::uint8_t> image = logoImage(logo);
    // The band is measured in pixel indexes, not whole rows: index 30 · 1024 = 30,720 is still
    // clear and 30,721 opaque; 245,759 is opaque and 245,760 clear.
    const struct {
        std::size_t index;
        int alpha;
    } cases[] = {
        {0, 0},       {30 * w - 1, 0},  {30 * w, 0}, {30 * w + 1, 255}, {100 * w + 1, 255}, {240 * w - 1, 255},
        {240 * w, 0}, {256 * w - 1, 0}, {5, 224},    {100 * w, 224},    {255 * w + 3, 224}, // artwork, in and outside
                                                                                            // the band
    };
    for (const auto& c : cases)
        EXPECT_EQ(image[4 * c.index + 3], c.alpha) << "pixel " << c.index;
    EXPECT_EQ(image[4 * 5 + 0], 1); // R, G, B from B, G, R
    EXPECT_EQ(image[4 * 100 * w + 2], 1);
    EXPECT_EQ(image[4 * (255 * w + 3) + 1], 7);
}

TEST(FontImage, OnlyExactGreenIsTransparent)
{
    // Three colours one level away from the key show that the match has no tolerance. The key
    // pixel keeps its green and only its alpha becomes 0.
    Bitmap font = blackBitmap(4, 2);
    setPixel(font, 0, 0, 255, 0);
    setPixel(font, 1, 0, 254, 0);
    setPixel(font, 2, 1, 255, 0);
    setPixel(font, 3, 0, 255, 1);
    const std::vector<std::uint8_t> image = fontImage(font);
    const std::vector<std::uint8_t> expected = {
        0, 255, 0, 0,   0, 254, 0, 255, 1, 255, 0, 255, 0, 255, 1, 255,
        0, 0,   0, 255, 0, 0,   0, 255, 0, 0,   0, 255, 0, 0,   0, 255,
    };
    EXPECT_EQ(image, expected);
}

TEST(EmbeddedBitmaps, AreTheStandardFormat)
{
    for (const char* name : {"IDB_FONT", "IDB_LOGO"}) {
        Bitmap bitmap;
        ASSERT_EQ(decodeBitmap(findResource("BITMAP", name), bitmap), BitmapError::none) << name;
        EXPECT_EQ(bitmap.width, 1024);
        EXPECT_EQ(bitmap.height, 256);
    }
}

} // namespace
