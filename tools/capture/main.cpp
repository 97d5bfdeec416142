// morvelants-capture --frame T OUT.png [OPTIONS]
// morvelants-capture --video OUT [--seconds S] [OPTIONS]
// Renders the frame the intro shows at T seconds and writes it as a PNG, or
// the whole intro, picture and sound, as a video file whose format OUT's
// extension names. OPTIONS: --fps N (default 60), --size WxH (default
// 640x480; another shape than 4:3 gets black bars, or with --fill is drawn
// whole as a window of that size), --exit-at X (Escape starts the exit fade
// at X s), --leave-out LAYERS (a comma-separated list of metaballs, panel,
// text).
#include "tools/capture/capture.h"
#include "tools/capture/encoder.h"
#include "tools/capture/video.h"
#include "tools/common/version.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

constexpr const char* usage =
    "usage: morvelants-capture --frame T OUT.png [--fps N] [--size WxH [--fill]] [--exit-at X] [--leave-out LAYERS]\n"
    "       morvelants-capture --video OUT.mp4 [--seconds S] [--fps N] [--size WxH [--fill]] [--exit-at X]\n"
    "                          [--leave-out LAYERS] [--archival] [--fade-music]\n"
    "OUT: .mp4, .mov, .ts, .avi (H.264), .webm (VP9), .mpg (MPEG-2), .mkv (lossless FFV1 and FLAC)\n"
    "--archival: H.264 in 4:4:4 at 10 bits, all of the colour kept (few players play it)\n"
    "--fade-music: the music fades out with the picture over the exit fade (the intro stops it at full level)\n"
    "--size: the intro is 4:3; another shape gets its picture in the middle with black bars, or with\n"
    "        --fill is drawn whole as the intro's window of that size draws it (the text stretched)\n"
    "LAYERS: a comma-separated list of metaballs, panel, text\n";

template <typename Number>
bool parseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

bool parseSize(std::string_view text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    return x != std::string_view::npos && parseNumber(text.substr(0, x), width) &&
        parseNumber(text.substr(x + 1), height) && width >= 1 && width <= 8192 && height >= 1 && height <= 8192;
}

// The first name that is no part, or empty when all are.
std::string_view parseLayers(std::string_view text, SceneLayers& layers)
{
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        if (name == "metaballs")
            layers.metaballs = false;
        else if (name == "panel")
            layers.logoPanel = false;
        else if (name == "text")
            layers.textPage = false;
        else
            return name.empty() ? std::string_view{","} : name;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return {};
}

enum class Mode { none, frame, video };

struct Arguments {
    Mode mode = Mode::none;
    CaptureRequest request;
    double seconds = 0.0; // 0: until the intro ends
    std::string output;
    bool archival = false;
    bool fadeMusic = false;
};

constexpr double longestTime = 86400.0;

bool parseTime(const std::string& text, double& seconds)
{
    return parseNumber(text, seconds) && seconds >= 0.0 && seconds <= longestTime;
}

// What is wrong with the option at argv[i] and its value, which it takes;
// empty when nothing is.
std::string parseOption(int argc, char** argv, int& i, Arguments& arguments)
{
    const std::string_view option = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    const bool hasValue = i + 1 < argc;
    CaptureRequest& request = arguments.request;
    if (option == "--frame" || option == "--video") {
        if (arguments.mode != Mode::none)
            return "one --frame or --video only";
        if (option == "--frame") {
            if (i + 2 >= argc)
                return "--frame needs a time and an output file: --frame T OUT.png";
            if (!parseTime(value, request.time))
                return "--frame needs a time in seconds, not '" + value + "' (0 to 86400)";
            arguments.mode = Mode::frame;
            arguments.output = argv[i + 2];
            i += 2;
        } else {
            if (!hasValue)
                return "--video needs an output file: --video OUT.mp4";
            arguments.mode = Mode::video;
            arguments.output = value;
            ++i;
        }
        return arguments.output.empty() ? "the output file name is empty" : "";
    }
    if (!hasValue)
        return std::string(option) + " needs a value";
    ++i;
    if (option == "--fps") {
        if (!parseNumber(value, request.framesPerSecond) || request.framesPerSecond < 1 ||
            request.framesPerSecond > 10000)
            return "--fps needs a whole number of frames per second, not '" + value + "' (1 to 10000)";
    } else if (option == "--size") {
        if (!parseSize(value, request.width, request.height))
            return "--size needs WIDTHxHEIGHT in pixels, such as 640x480, not '" + value + "' (each 1 to 8192)";
    } else if (option == "--exit-at") {
        if (!parseTime(value, request.exitAt))
            return "--exit-at needs a time in seconds, not '" + value + "' (0 to 86400)";
    } else if (option == "--seconds") {
        if (!parseTime(value, arguments.seconds) || arguments.seconds == 0.0)
            return "--seconds needs a length in seconds, not '" + value + "' (above 0, up to 86400)";
    } else {
        const std::string_view wrong = parseLayers(value, request.layers);
        if (!wrong.empty())
            return "--leave-out takes metaballs, panel and text, not '" + std::string(wrong) + "'";
    }
    return {};
}

// What is wrong with the arguments; empty when nothing is.
std::string parseArguments(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--frame" || option == "--video" || option == "--fps" || option == "--size" ||
            option == "--exit-at" || option == "--seconds" || option == "--leave-out") {
            std::string wrong = parseOption(argc, argv, i, arguments);
            if (!wrong.empty())
                return wrong;
        } else if (option == "--fill") {
            arguments.request.fill = true;
        } else if (option == "--archival") {
            arguments.archival = true;
        } else if (option == "--fade-music") {
            arguments.fadeMusic = true;
        } else if (option.starts_with("-")) {
            return "unknown option " + std::string(option);
        } else {
            return "unexpected argument '" + std::string(option) + "'";
        }
    }
    if (arguments.mode == Mode::none)
        return "no --frame T OUT.png or --video OUT given";
    if (arguments.mode == Mode::frame && (arguments.seconds > 0.0 || arguments.archival || arguments.fadeMusic))
        return "--seconds, --archival and --fade-music go with --video only";
    // Refused before any work: a format outside the list, a size or rate its codec cannot take.
    if (arguments.mode == Mode::video)
        return videoFormatProblem(arguments.output, arguments.request.width, arguments.request.height,
                                  arguments.request.framesPerSecond, arguments.archival);
    return {};
}

int captureOneFrame(const Arguments& arguments)
{
    CapturedFrame frame;
    if (!captureFrame(arguments.request, frame)) {
        std::fputs("morvelants-capture: the frame could not be rendered: the intro did not start, or it has "
                   "ended by then\n",
                   stderr);
        return 1;
    }
    std::string error;
    if (!writePng(frame, arguments.output, error)) {
        std::fprintf(stderr, "morvelants-capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// ---- The video's progress line ---------------------------------------------

// The pictures done at a moment, one every progressInterval, kept over the
// recent past: the rate changes along the intro (its first 3 s are black and
// quick), so the time left is told from the recent rate.
struct ProgressSample {
    std::chrono::steady_clock::time_point time;
    long long done = 0;
};

constexpr auto progressInterval = std::chrono::milliseconds(250);
constexpr std::size_t recentSamples = 20; // 5 s

struct ProgressLine {
    bool shown = false; // on a terminal only
    std::chrono::steady_clock::time_point lastShown;
    std::deque<ProgressSample> recent{{std::chrono::steady_clock::now(), 0}};
};

// Pictures done of all, pictures per second of late, and the time left.
void showProgress(ProgressLine& line, long long done, long long all)
{
    const auto now = std::chrono::steady_clock::now();
    if (done < all && now - line.lastShown < progressInterval)
        return;
    line.lastShown = now;
    const ProgressSample& then = line.recent.front();
    const double elapsed = std::chrono::duration<double>(now - then.time).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(done - then.done) / elapsed : 0.0;
    line.recent.push_back({now, done});
    if (line.recent.size() > recentSamples)
        line.recent.pop_front();
    const auto left = static_cast<long long>(rate > 0.0 ? static_cast<double>(all - done) / rate + 0.5 : 0.0);
    std::fprintf(stderr, "\rmorvelants-capture: frame %lld of %lld, %.1f frames/s, %lld:%02lld left ", done, all, rate,
                 left / 60, left % 60);
    if (done == all)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

int captureWholeVideo(const Arguments& arguments)
{
    ProgressLine line;
    line.shown = isatty(STDERR_FILENO) == 1;
    VideoRequest request;
    request.capture = arguments.request;
    request.seconds = arguments.seconds;
    request.output = arguments.output;
    request.archival = arguments.archival;
    request.fadeMusic = arguments.fadeMusic;
    std::string error;
    const bool written = captureVideo(
        request,
        [&](long long done, long long all) {
            if (line.shown)
                showProgress(line, done, all);
        },
        error);
    if (!written && line.lastShown != std::chrono::steady_clock::time_point{})
        std::fputc('\n', stderr); // below the progress line
    if (!written) {
        std::fprintf(stderr, "morvelants-capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (answerVersion(argc, argv, "morvelants-capture"))
        return 0;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    Arguments arguments;
    const std::string wrong = parseArguments(argc, argv, arguments);
    if (!wrong.empty()) {
        std::fprintf(stderr, "morvelants-capture: %s\n%s", wrong.c_str(), usage);
        return 2;
    }
    return arguments.mode == Mode::frame ? captureOneFrame(arguments) : captureWholeVideo(arguments);
}
