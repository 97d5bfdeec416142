// compose-intro: makes the intro's own module from code and writes it as XM.
//   compose-intro OUT.xm              the module (committed as resources/intro.xm)
//   compose-intro OUT.xm --solo N     the same with every channel but N (0..3) silent,
//                                     for measuring one part on its own
// The output is the same byte for byte on every run and machine.
#include "tools/intro-module/module.h"

#include "tools/common/output_file.h"
#include "tools/common/version.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* usage = "usage: compose-intro OUT.xm [--solo CHANNEL]\n"
                              "  writes the intro's module; with --solo only channel 0..3 plays\n";

int badUse(const std::string& message)
{
    std::fprintf(stderr, "compose-intro: %s\n%s", message.c_str(), usage);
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
    if (answerVersion(argc, argv, "compose-intro"))
        return 0;
    std::string output;
    int solo = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--solo") {
            const std::string channel = i + 1 < argc ? argv[++i] : "";
            if (channel.size() != 1 || channel[0] < '0' || channel[0] >= '0' + channelCount)
                return badUse("--solo takes a channel 0.." + std::to_string(channelCount - 1));
            solo = channel[0] - '0';
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badUse("unknown option " + arg);
        } else if (!output.empty()) {
            return badUse("one output file only; also given: " + arg);
        } else if (arg.empty()) {
            return badUse("the output file name is empty");
        } else {
            output = arg;
        }
    }
    if (output.empty())
        return badUse("no output file named");

    Module module;
    module.name = "morvelants";
    module.instruments = makeInstruments();
    writeScore(module);
    if (solo >= 0)
        keepOnly(module, solo);
    std::string error;
    if (!writeWholeFile(output, encodeXm(module), error)) {
        std::fprintf(stderr, "compose-intro: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
