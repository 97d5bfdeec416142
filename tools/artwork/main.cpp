// morvelants-artwork DIR: draws the font, the logo and the icon into
// DIR/font.bmp, DIR/logo.bmp and DIR/morvelants.ico (the files committed
// under resources/).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/artwork/artwork.h"
#include "tools/common/output_file.h"
#include "tools/common/version.h"

namespace {

// Handles the command line first, then draws and writes in one chain of steps that share a single
// error text. The exit status is 0 once every file is written and 1 when a step fails.
constexpr const char* usage = "usage: morvelants-artwork DIR\n"
                              "Draws the intro's bitmap font and logo and writes them as DIR/font.bmp and\n"
                              "DIR/logo.bmp (1024x256, 24-bit BMP) and the program's icon, drawn from the\n"
                              "logo, as DIR/morvelants.ico (16, 32, 48 and 256 pixels), byte for byte the\n"
                              "same on every run.\n"
                              "DIR is created when it does not exist.\n";

} // namespace

int main(int argc, char** argv)
{
    if (answerVersion(argc, argv, "morvelants-artwork"))
        return 0;
    std::string dir;
    int exitCode = 0;
    // False ends the run here, with whatever status the call left in exitCode.
    if (!readFolderArgument(argc, argv, "morvelants-artwork", usage, dir, exitCode))
        return exitCode;
    std::string error;
    // Kept in a variable because both logo.bmp and the icon are made from it.
    const Picture logo = drawLogo();
    // The folder must come first. The || chain stops at the first failure, so later files are not
    // attempted, while those already written stay.
    if (!makeFolder(dir, error) || !writeBmp(drawFont(), dir + "/font.bmp", error) ||
        !writeBmp(logo, dir + "/logo.bmp", error) || !writeIcon(logo, dir + "/morvelants.ico", error)) {
        std::fprintf(stderr, "morvelants-artwork: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
