// morvelants-artwork DIR: draws the font and the logo into DIR/font.bmp and
// DIR/logo.bmp (the files committed under resources/).
#include <cstdio>
#include <cstring>

#include "tools/artwork/artwork.h"

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: morvelants-artwork DIR\n"
                    "Draws the intro's bitmap font and logo and writes them as DIR/font.bmp and\n"
                    "DIR/logo.bmp (1024x256, 24-bit BMP), byte for byte the same on every run.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string dir = argv[1];
    if (!writeBmp(drawFont(), dir + "/font.bmp") || !writeBmp(drawLogo(), dir + "/logo.bmp")) {
        std::fprintf(stderr, "morvelants-artwork: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
