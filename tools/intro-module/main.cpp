// compose-intro: makes the intro's own module from code and writes it as XM.
//   compose-intro OUT.xm              the module (committed as resources/intro.xm)
//   compose-intro OUT.xm --solo N     the same with every channel but N (0..3) silent,
//                                     for measuring one part on its own
// The output is the same byte for byte on every run and machine.
#include "tools/intro-module/module.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: compose-intro OUT.xm [--solo CHANNEL]\n"
                         "  writes the intro's module; with --solo only channel 0..3 plays\n");
    return 2;
}

void keepOnly(Module& module, int channel)
{
    for (PatternRows& rows : module.patterns)
        for (Row& row : rows)
            for (int c = 0; c < channelCount; ++c)
                if (c != channel) {
                    // The pattern break on the drum channel stays: the form must not change.
                    const bool isBreak = row[c].effect == 0xD;
                    row[c] = isBreak ? Cell{0, 0, 0, 0xD, row[c].effectParam} : Cell{};
                }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
        return usage();
    int solo = -1;
    if (argc == 4) {
        if (std::strcmp(argv[2], "--solo") != 0 || std::strlen(argv[3]) != 1 || argv[3][0] < '0' ||
            argv[3][0] >= '0' + channelCount)
            return usage();
        solo = argv[3][0] - '0';
    }

    Module module;
    module.name = "morvelants";
    module.instruments = makeInstruments();
    writeScore(module);
    if (solo >= 0)
        keepOnly(module, solo);
    const std::vector<std::uint8_t> bytes = encodeXm(module);

    std::FILE* file = std::fopen(argv[1], "wb");
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        written = std::fclose(file) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "compose-intro: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
