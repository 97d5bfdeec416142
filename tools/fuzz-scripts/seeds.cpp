// fuzz-scripts-seeds DIR: writes the intro's three texture scripts into DIR,
// fuzz-scripts' seeds.
#include "textures/textures.h"

#include <cstdio>
#include <span>
#include <string>

namespace {

bool write(const std::string& path, std::span<const std::uint8_t> script)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-scripts-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = write(dir + "/environment", environmentScript) && write(dir + "/ball", ballScript) &&
        write(dir + "/cube", cubeScript);
    if (!ok)
        std::fprintf(stderr, "fuzz-scripts-seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
