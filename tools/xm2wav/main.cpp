// xm2wav: renders an XM module with the intro's own player to a 16-bit
// stereo WAV file, byte for byte what the sound device would be given.
#include "music/song.h"
#include "music/stream.h"
#include "tools/xm2wav/render.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* usage = R"(Usage: xm2wav IN.xm OUT.wav [--seconds S] [--rate HZ]
       xm2wav --builtin OUT.wav [--seconds S] [--rate HZ]

Renders an XM module with the intro's player to a 16-bit stereo WAV file:
the song is started as the intro starts it (the two-second ring mixed in
full), then block after block is mixed, and every block's samples are
written in the order the sound device would play them.

  IN.xm        the module to render
  --builtin    render the module embedded in the intro instead
  --seconds S  render S seconds (0 < S <= 3600); without it, render until the
               song first jumps back to its restart position or to an earlier
               order, at most 10 minutes
  --rate HZ    output rate, 8000..192000 (default 44100)
  --help       this text

Exit codes: 0 written; 1 bad arguments or the output could not be written;
2 the module could not be read or the player rejects it.
The same input and options always give the same bytes.
)";

constexpr double maxSongSeconds = 600;

struct Options {
    bool builtin = false;
    std::string input;
    std::string output;
    double seconds = 0;  // 0: until the song loops
    std::int32_t rate = 44100;
};

bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// False (with a message) on bad arguments.
bool parseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        double value = 0;
        if (arg == "--builtin") {
            options.builtin = true;
        } else if (arg == "--seconds" || arg == "--rate") {
            if (i + 1 == argc || !parseNumber(argv[i + 1], value)) {
                std::fprintf(stderr, "xm2wav: %s needs a number\n", arg.c_str());
                return false;
            }
            ++i;
            if (arg == "--seconds") {
                if (!(value > 0 && value <= 3600)) {
                    std::fprintf(stderr, "xm2wav: --seconds must lie in (0, 3600]\n");
                    return false;
                }
                options.seconds = value;
            } else {
                if (value != std::floor(value) || value < 8000 || value > 192000) {
                    std::fprintf(stderr, "xm2wav: --rate must be a whole number in 8000..192000\n");
                    return false;
                }
                options.rate = static_cast<std::int32_t>(value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "xm2wav: unknown option %s (see --help)\n", arg.c_str());
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    std::size_t wanted = options.builtin ? 1 : 2;
    if (positional.size() != wanted) {
        std::fprintf(stderr, "xm2wav: expected %s OUT.wav (see --help)\n", options.builtin ? "--builtin" : "IN.xm");
        return false;
    }
    if (!options.builtin)
        options.input = positional[0];
    options.output = positional.back();
    return true;
}

void put16(std::FILE* f, unsigned v)
{
    std::fputc(v & 0xff, f);
    std::fputc((v >> 8) & 0xff, f);
}

void put32(std::FILE* f, std::uint32_t v)
{
    put16(f, v & 0xffff);
    put16(f, v >> 16);
}

void writeWavHeader(std::FILE* f, std::int32_t rate, std::uint32_t dataBytes)
{
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 2);
    put32(f, static_cast<std::uint32_t>(rate));
    put32(f, static_cast<std::uint32_t>(rate) * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
}

int render(Song& song, const Options& options)
{
    std::FILE* f = std::fopen(options.output.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "xm2wav: cannot write %s: %s\n", options.output.c_str(), std::strerror(errno));
        return 1;
    }
    // Large writes: a block is only 3.5 kB.
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    writeWavHeader(f, options.rate, 0);
    bool untilLoop = options.seconds == 0;
    double seconds = untilLoop ? maxSongSeconds : options.seconds;
    auto frameLimit = static_cast<std::int64_t>(seconds * options.rate);
    std::vector<std::uint8_t> bytes;
    std::int64_t frames = renderSong(song, options.rate, frameLimit, untilLoop,
                                     [&](const std::int16_t* samples, std::int64_t count) {
                                         std::size_t values = static_cast<std::size_t>(count) * 2;
                                         if constexpr (std::endian::native == std::endian::little) {
                                             std::fwrite(samples, 2, values, f);
                                             return;
                                         }
                                         bytes.resize(values * 2);
                                         for (std::size_t i = 0; i < values; ++i) {
                                             auto v = static_cast<std::uint16_t>(samples[i]);
                                             bytes[2 * i] = static_cast<std::uint8_t>(v);
                                             bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
                                         }
                                         std::fwrite(bytes.data(), 1, bytes.size(), f);
                                     });
    std::rewind(f);
    writeWavHeader(f, options.rate, static_cast<std::uint32_t>(frames * 4));
    if (std::ferror(f) | std::fclose(f)) {
        std::fprintf(stderr, "xm2wav: cannot write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    Options options;
    if (!parseArguments(argc, argv, options))
        return 1;

    Song* song = nullptr;
    std::vector<std::uint8_t> module;
    if (options.builtin) {
        registerResourceStreamOps();
        song = loadSong("XM");
        if (!song) {
            std::fprintf(stderr, "xm2wav: the built-in module \"XM\": %s\n", describeLoadFailure(lastLoadFailure()).c_str());
            return 2;
        }
    } else {
        std::ifstream in(options.input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "xm2wav: cannot read %s\n", options.input.c_str());
            return 2;
        }
        module.assign(std::istreambuf_iterator<char>(in), {});
        setMemoryFile(module);
        registerMemoryStreamOps();
        song = loadSong(options.input.c_str());
        if (!song) {
            std::fprintf(stderr, "xm2wav: %s: %s\n", options.input.c_str(), describeLoadFailure(lastLoadFailure()).c_str());
            return 2;
        }
    }
    int result = render(*song, options);
    freeSong(song);
    return result;
}
