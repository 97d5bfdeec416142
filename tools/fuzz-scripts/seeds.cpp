// fuzz-scripts-seeds DIR: writes the intro's three texture scripts into DIR,
// fuzz-scripts' seeds.
#include "textures/textures.h"
#include "tools/common/output_file.h"

#include <cstdio>
#include <string>

// The && chain stops at the first script that cannot be written, so error holds that one's reason
// and the later scripts are not tried. Exit code 2 means wrong use, 1 a failed write.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-scripts-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string error;
    const bool ok = writeWholeFile(dir + "/environment", environmentScript, error) &&
        writeWholeFile(dir + "/ball", ballScript, error) && writeWholeFile(dir + "/cube", cubeScript, error);
    if (!ok)
        std::fprintf(stderr, "fuzz-scripts-seeds: %s\n", error.c_str());
    return ok ? 0 : 1;
}
