// morvelants-artwork DIR: draws the font and the logo into DIR/font.bmp and
// DIR/logo.bmp (the files committed under resources/).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/artwork/artwork.h"
#include "tools/common/output_file.h"

namespace {

constexpr const char* usage =
    "usage: morvelants-artwork DIR\n"
    "Draws the intro's bitmap font and logo and writes them as DIR/font.bmp and\n"
    "DIR/logo.bmp (1024x256, 24-bit BMP), byte for byte the same on every run.\n"
    "DIR is created when it does not exist.\n";

int badUse(const char* message, const std::string& detail = "")
{
    std::fprintf(stderr, "morvelants-artwork: %s%s\n%s", message, detail.c_str(), usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 2)
        return badUse("no folder named");
    if (argc > 2)
        return badUse("one folder only; also given: ", argv[2]);
    const std::string dir = argv[1];
    if (dir.empty())
        return badUse("the folder name is empty");
    if (dir.size() > 1 && dir[0] == '-')
        return badUse("unknown option ", dir);
    std::string error;
    if (!makeFolder(dir, error) || !writeBmp(drawFont(), dir + "/font.bmp", error) ||
        !writeBmp(drawLogo(), dir + "/logo.bmp", error)) {
        std::fprintf(stderr, "morvelants-artwork: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
