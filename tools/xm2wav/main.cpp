// xm2wav: renders an XM module with the intro's own player to a 16-bit
// stereo WAV file, byte for byte what the sound device would be given, and
// tells the composer what of the module the player ignores.
#include "music/song.h"
#include "music/stream.h"
#include "tools/common/output_file.h"
#include "tools/common/version.h"
#include "tools/xm2wav/check.h"
#include "tools/xm2wav/render.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The limits and exit codes in this text are repeated in the constants below and in parseValue, so
// a change to one needs the other.
constexpr const char* usage = R"(Usage: xm2wav [--full] IN.xm OUT.wav [--seconds S] [--rate HZ]
       xm2wav [--full] --builtin OUT.wav [--seconds S] [--rate HZ]
       xm2wav --check [--full] IN.xm
       xm2wav --check [--full] --builtin

Renders an XM module with the intro's player to a 16-bit stereo WAV file:
the song is started as the intro starts it (the two-second ring mixed in
full), then block after block is mixed, and every block's samples are
written in the order the sound device would play them. When the player
ignores some of what the module asks for, one line on standard error says
what (see --check).

  IN.xm        the module to render
  OUT.wav      the file to write; it replaces OUT only once complete. "-", a
               pipe or a device is written as a stream (its sizes set to the
               largest value, as streaming tools write them)
  --builtin    the module embedded in the intro instead of IN.xm
  --full       play with the engine's full level, as a full tracker of the
               format plays the module, instead of the intro's level (which
               plays exactly what the intro defines); with --check, name only
               what even the full level does not play
  --seconds S  render S seconds (0 < S <= 3600); without it, render until the
               song first jumps back to its restart position or to an earlier
               order, at most 10 minutes
  --rate HZ    output rate, 8000..192000 (default 44100)
  --check      render nothing: list every command and instrument setting the
               intro's level ignores or reads otherwise than a full tracker
               (with --full: what even the full level does not play), with
               its count and first place (order, pattern and row from 0,
               channel from 1)
  --help       this text

Exit codes: 0 written (--check: the player plays everything the module asks
for); 1 bad arguments or the output could not be written; 2 the module could
not be read or the player rejects it; 3 (--check) the player ignores or reads
differently some of the module.
The same input and options always give the same bytes.
)";

// The same ceiling as maxWalkSeconds in check.cpp; with different values --check could print a
// length that a render does not reach.
constexpr double maxSongSeconds = 600;
// A module's file takes no more bytes than the song does once loaded (packed
// cells and 8-bit or ADPCM frames grow when unpacked): a larger file is
// refused before it is read whole.
constexpr std::size_t maxModuleBytes = maxSongBytes;
constexpr int exitWritten = 0;
// Also returned when the output cannot be opened or finished, not for bad arguments alone.
constexpr int exitBadUse = 1;
constexpr int exitRejected = 2;
constexpr int exitDiffers = 3;

// Filled by parseArguments and only read after that. input stays empty with --builtin, and output
// with --check.
struct Options {
    bool builtin = false;
    bool full = false;
    bool check = false;
    std::string input;
    std::string output;
    double seconds = 0; // 0: until the song loops
    std::int32_t rate = 44100;
};

// The whole text must be a number: strtod stops at the first character it cannot use, so "10s"
// fails on the s and an empty text on end == text. isfinite refuses "inf", "nan" and values too
// large for a double.
bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// Returns false so that a parser can print its message and fail in one statement.
bool badUse(const char* message, const std::string& detail = "")
{
    std::fprintf(stderr, "xm2wav: %s%s (see --help)\n", message, detail.c_str());
    return false;
}

// Any option but --seconds is taken as --rate, so a third option with a number needs its own
// branch here.
bool parseValue(const std::string& option, const char* text, Options& options)
{
    double value = 0;
    if (!parseNumber(text, value))
        return badUse("a number must follow ", option);
    if (option == "--seconds") {
        // Zero is refused because a seconds value of 0 in Options means that the song is rendered
        // until it loops.
        if (!(value > 0 && value <= 3600))
            return badUse("--seconds must lie in (0, 3600]");
        options.seconds = value;
        return true;
    }
    // Tested as a double, before the cast could drop a fraction: 44100.5 is refused, while 4.41e4
    // passes as 44100.
    if (value != std::floor(value) || value < 8000 || value > 192000)
        return badUse("--rate must be a whole number in 8000..192000");
    options.rate = static_cast<std::int32_t>(value);
    return true;
}

// False (with a message) on bad arguments.
bool parseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    // Kept apart from the values, since "--rate 44100" leaves options as the defaults have them
    // and --check must still refuse it.
    bool timing = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--builtin") {
            options.builtin = true;
        } else if (arg == "--full") {
            options.full = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--seconds" || arg == "--rate") {
            if (i + 1 == argc)
                return badUse("a number must follow ", arg);
            // Takes the next argument whatever it looks like, so "--seconds -5" is refused for its
            // range and not as an unknown option.
            if (!parseValue(arg, argv[++i], options))
                return false;
            timing = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badUse("unknown option ", arg);
        } else {
            // A lone "-" comes here too, as the output name that stands for a stream. So does an
            // empty argument, which is refused by name further down.
            positional.push_back(arg);
        }
    }
    if (options.check && timing)
        return badUse("--check renders nothing: it takes no --seconds or --rate");
    // One name for the module unless it is built in, one for the output unless only checking: two,
    // one or none. The exact match here is what lets the lines below index positional.
    std::size_t wanted = (options.builtin ? 0 : 1) + (options.check ? 0 : 1);
    if (positional.size() != wanted) {
        if (options.check)
            return badUse(options.builtin ? "--check --builtin takes no file" : "--check takes one module: IN.xm");
        return badUse(options.builtin ? "expected --builtin OUT.wav" : "expected IN.xm OUT.wav");
    }
    if (!options.builtin)
        options.input = positional[0];
    // The last name is the output in both forms: the second of two, or the only one with
    // --builtin.
    if (!options.check)
        options.output = positional.back();
    if (!options.builtin && options.input.empty())
        return badUse("the module file name is empty");
    if (!options.check && options.output.empty())
        return badUse("the output file name is empty");
    return true;
}

// ---------------------------------------------------------------- the module

// False when the file does not start as a module does: an endless or huge
// input that is no module is refused without reading it.
bool startsAsModule(const std::string& path)
{
    std::error_code ignored;
    // A directory is kept from fopen, which on some systems opens one for reading; it then counts
    // as a file that cannot be opened.
    std::FILE* file = std::filesystem::is_directory(path, ignored) ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
        return true; // the whole read says why
    char head[xmSignatureBytes]{};
    std::size_t count = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // A file shorter than the signature, an empty one included, does not start as a module.
    return count == sizeof head && std::memcmp(head, xmSignature, sizeof head) == 0;
}

// The loaded song, or null with the reason in lastLoadFailure.
Song* loadModule(const Options& options, std::vector<std::uint8_t>& module)
{
    // The level is chosen at loading; check and render later take it from song.level.
    const PlayLevel level = options.full ? PlayLevel::full : PlayLevel::intro;
    if (options.builtin) {
        registerResourceStreamOps();
        return loadSong("XM", level);
    }
    // The bytes main has read are set and the memory operations registered before loadSong runs,
    // which is itself given just the path and the level.
    setMemoryFile(module);
    registerMemoryStreamOps();
    return loadSong(options.input.c_str(), level);
}

std::string moduleName(const Options& options)
{
    return options.builtin ? "the built-in module" : options.input;
}

// ---------------------------------------------------------------- --check

int check(Song& song, const Options& options)
{
    std::printf("%s: %d channels, %d orders, %d patterns, %d instruments, %s\n", moduleName(options).c_str(),
                song.channelCount, song.songLength, song.patternCount, song.instrumentCount,
                (song.flags & 1) ? "linear frequencies" : "Amiga periods");
    // A full tracker's length differs where E6x, EEx or Bxx change the row flow.
    const double introSeconds = songSeconds(song, PlayLevel::intro);
    // Both walks put song.level back, so checkSong below still works on the level the song was
    // loaded with.
    const double fullSeconds = songSeconds(song, PlayLevel::full);
    char length[160];
    // The lengths are printed with one decimal, so smaller differences are left out: 61.20 and
    // 61.24 s give a single length.
    if (std::fabs(introSeconds - fullSeconds) >= 0.05)
        std::snprintf(length, sizeof length, "length: %.1f s on the intro's level, %.1f s in a full tracker\n",
                      introSeconds, fullSeconds);
    else
        std::snprintf(length, sizeof length, "length: %.1f s\n", fullSeconds);
    std::fputs(length, stdout);
    const std::vector<Finding> findings = checkSong(song, song.level, true);
    int ignored = 0, differing = 0;
    for (const Finding& finding : findings) {
        bool isIgnored = finding.deviation == Deviation::ignored;
        (isIgnored ? ignored : differing) += 1;
        // The first column is 18 wide to hold the 17 characters of "reads differently" and keep
        // the findings aligned.
        std::printf("%-18s %s\n", isIgnored ? "ignores" : "reads differently", describeFinding(finding).c_str());
    }
    if (findings.empty()) {
        std::printf("verdict: this player plays everything the module asks for\n");
        return exitWritten;
    }
    std::printf("verdict: %d ignored, %d read differently: the module will not sound as it does in a full tracker\n",
                ignored, differing);
    return exitDiffers;
}

// ---------------------------------------------------------------- render

void put16(std::FILE* f, unsigned v)
{
    // Written byte by byte, low byte first, so the header is the same on a machine of either byte
    // order.
    std::fputc(v & 0xff, f);
    std::fputc((v >> 8) & 0xff, f);
}

void put32(std::FILE* f, std::uint32_t v)
{
    put16(f, v & 0xffff);
    put16(f, v >> 16);
}

// A stream's sizes are not known when its header goes out: both are the
// largest value, as streaming tools write them.
constexpr std::uint32_t streamedSize = 0xFFFFFFFF;

// render calls this twice for a regular file: first with 0 to take up the 44 bytes, then over the
// same place with the real size. The length must therefore not depend on dataBytes.
void writeWavHeader(std::FILE* f, std::int32_t rate, std::uint32_t dataBytes)
{
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data chunk's head and the data, so 36 + dataBytes. The streamed value is passed on as it is,
    // since adding 36 would wrap it round to 35.
    put32(f, dataBytes == streamedSize ? streamedSize : 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    // Two channels of 16 bits make the 4 bytes a frame written below, and 44100 * 4 = 176400 bytes
    // a second.
    put16(f, 2);
    put32(f, static_cast<std::uint32_t>(rate));
    put32(f, static_cast<std::uint32_t>(rate) * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
}

// bytes belongs to the caller and is reused from block to block, so that a big-endian machine does
// not allocate for each one.
void writeSamples(OutputFile& output, const std::int16_t* samples, std::int64_t frames,
                  std::vector<std::uint8_t>& bytes)
{
    std::size_t values = static_cast<std::size_t>(frames) * 2;
    // The samples already lie in memory as the file wants them and go out without a copy.
    if constexpr (std::endian::native == std::endian::little) {
        writeOutput(output, samples, values * 2);
        return;
    }
    bytes.resize(values * 2);
    for (std::size_t i = 0; i < values; ++i) {
        auto v = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(v);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    writeOutput(output, bytes.data(), bytes.size());
}

// Opens the output, says what the player ignores, renders.
int render(Song& song, const Options& options)
{
    OutputFile output;
    std::string error;
    // Opened before anything is rendered, so a bad output name fails at once.
    if (!startOutputFile(output, options.output, error)) {
        std::fprintf(stderr, "xm2wav: %s\n", error.c_str());
        return exitBadUse;
    }
    // Without shares checkSong does not walk the song, and the summary has no use for them.
    const std::string summary = summariseFindings(checkSong(song, song.level, false));
    if (!summary.empty())
        std::fprintf(stderr, "xm2wav: %s; see --check\n", summary.c_str());

    std::FILE* f = output.file;
    // Large writes: a block is only 3.5 kB. Static, for standard output is
    // flushed after main returns.
    static char buffer[1 << 20];
    // setvbuf has to come before the first write to the stream, so the header must not move above
    // it.
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const bool streamed = isStreamed(output);
    writeWavHeader(f, options.rate, streamed ? streamedSize : 0);
    bool untilLoop = options.seconds == 0;
    double seconds = untilLoop ? maxSongSeconds : options.seconds;
    // At 44100 Hz the ten-minute ceiling is 26,460,000 frames.
    auto frameLimit = static_cast<std::int64_t>(seconds * options.rate);
    std::vector<std::uint8_t> bytes;
    std::int64_t frames =
        renderSong(song, options.rate, frameLimit, untilLoop, [&](const std::int16_t* samples, std::int64_t count) {
            writeSamples(output, samples, count, bytes);
            return output.failure == 0; // a full disk ends the render at once
        });
    // Only a file that can be rewound gets its real sizes, and it must get them before
    // finishOutputFile ends the work on it. The longest render, 3600 s at 192000 Hz, has
    // 2,764,800,000 bytes of data, which fits the 32-bit field.
    if (!streamed && std::fseek(f, 0, SEEK_SET) == 0)
        writeWavHeader(f, options.rate, static_cast<std::uint32_t>(frames * 4));
    // Reached after a render cut short by a failed write too, so this result decides the exit code
    // for both.
    if (!finishOutputFile(output, error)) {
        std::fprintf(stderr, "xm2wav: %s\n", error.c_str());
        return exitBadUse;
    }
    return exitWritten;
}

} // namespace

int main(int argc, char** argv)
{
    if (answerVersion(argc, argv, "xm2wav"))
        return 0;
    // Looked for before the arguments are parsed, so --help is answered even beside arguments that
    // would be refused.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return exitWritten;
        }
    Options options;
    if (!parseArguments(argc, argv, options))
        return exitBadUse;
    // Compared before the output is opened, so that a render cannot replace the module it reads.
    if (!options.check && !options.builtin && sameFile(options.input, options.output)) {
        std::fprintf(stderr, "xm2wav: %s is the module itself; name another output\n", options.output.c_str());
        return exitBadUse;
    }

    // Declared here and not in loadModule, so that the buffer handed to setMemoryFile outlives the
    // song, which is freed before main returns.
    std::vector<std::uint8_t> module;
    std::string error;
    if (!options.builtin && !startsAsModule(options.input)) {
        // loadSong has not run yet, so the failure is made by hand and worded by the same function
        // as the loader's own.
        const std::string reason = describeLoadFailure(LoadFailure{LoadError::noSignature, 0, 0, 0, 0, 0});
        if (options.check)
            std::printf("verdict: this player rejects %s: %s\n", options.input.c_str(), reason.c_str());
        else
            std::fprintf(stderr, "xm2wav: %s: %s\n", options.input.c_str(), reason.c_str());
        return exitRejected;
    }
    // A file that cannot be read is reported on standard error even with --check, as no verdict on
    // the module was reached. It still gives exit code 2.
    if (!options.builtin && !readWholeFile(options.input, maxModuleBytes, module, error)) {
        std::fprintf(stderr, "xm2wav: %s\n", error.c_str());
        return exitRejected;
    }
    Song* song = loadModule(options, module);
    if (!song) {
        const std::string reason = describeLoadFailure(lastLoadFailure());
        // With --check the rejection is the answer asked for and goes to standard output; a render
        // reports it as an error.
        if (options.check)
            std::printf("verdict: this player rejects %s: %s\n", moduleName(options).c_str(), reason.c_str());
        else
            std::fprintf(stderr, "xm2wav: %s: %s\n", moduleName(options).c_str(), reason.c_str());
        return exitRejected;
    }
    // The result is kept so that the song is freed on both paths before its code is returned.
    int result = options.check ? check(*song, options) : render(*song, options);
    freeSong(song);
    return result;
}
