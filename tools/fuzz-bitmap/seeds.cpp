// fuzz-bitmap-seeds DIR: writes fuzz-bitmap's seeds into DIR: small 24-bit
// bitmaps with and without row padding, holding the font's green key, pure
// black and other colours, one tall enough for the logo's rows 30 to 240.
#include "tools/artwork/artwork.h"

#include <cstdio>
#include <string>

namespace {

Picture stripes(int width, int height)
{
    const Rgb colours[] = {{0, 0, 0}, {0, 255, 0}, {200, 40, 90}, {0, 0, 1}};
    Picture picture(width, height, colours[0]);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.at(x, y) = colours[(x + y) % 4];
    }
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-bitmap-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string error;
    const bool ok = writeBmp(stripes(1, 1), dir + "/1x1.bmp", error) &&
        writeBmp(stripes(3, 2), dir + "/3x2.bmp", error) && writeBmp(stripes(4, 4), dir + "/4x4.bmp", error) &&
        writeBmp(stripes(2, 250), dir + "/2x250.bmp", error);
    if (!ok)
        std::fprintf(stderr, "fuzz-bitmap-seeds: %s\n", error.c_str());
    return ok ? 0 : 1;
}
