// morvelants-capture --frame T OUT.png [OPTIONS]
// morvelants-capture --video OUT [--seconds S] [OPTIONS]
// Renders the frame the intro shows at T seconds and writes it as a PNG, or
// the whole intro, picture and sound, as a video file whose format OUT's
// extension names. OPTIONS: --fps N (default 60), --size WxH (default
// 640x480), --exit-at X (Escape starts the exit fade at X s), --leave-out
// LAYERS (a comma-separated list of metaballs, panel, text).
#include "tools/capture/capture.h"
#include "tools/capture/video.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

constexpr const char* usage =
    "usage: morvelants-capture --frame T OUT.png [--fps N] [--size WxH] [--exit-at X] [--leave-out LAYERS]\n"
    "       morvelants-capture --video OUT.mp4 [--seconds S] [--fps N] [--size WxH] [--exit-at X] [--leave-out LAYERS]\n"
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

bool parseLayers(std::string_view text, SceneLayers& layers)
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
            return false;
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return true;
}

bool parseSeconds(std::string_view text, double& seconds, bool zeroAllowed)
{
    return parseNumber(text, seconds) && (seconds > 0.0 || (zeroAllowed && seconds == 0.0)) && seconds <= 86400.0;
}

enum class Mode { none, frame, video };

struct Arguments {
    Mode mode = Mode::none;
    CaptureRequest request;
    double seconds = 0.0;
    std::string output;
};

// False, with the line that says what is wrong, on bad arguments.
bool parseArguments(int argc, char** argv, Arguments& arguments, std::string& problem)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto bad = [&](const char* what) {
            problem = std::string(option) + " " + what;
            return false;
        };
        if (option != "--frame" && option != "--video" && option != "--fps" && option != "--size" &&
            option != "--exit-at" && option != "--leave-out" && option != "--seconds") {
            problem = "unknown argument " + std::string(option);
            return false;
        }
        if (!value)
            return bad("needs a value");
        ++i;
        if (option == "--frame" || option == "--video") {
            if (arguments.mode != Mode::none)
                return bad("comes after another --frame or --video");
            if (option == "--frame") {
                arguments.mode = Mode::frame;
                if (!parseSeconds(value, arguments.request.time, true))
                    return bad("needs a time from 0 to 86400 s");
                if (i + 1 >= argc)
                    return bad("needs the PNG to write after its time");
                value = argv[++i];
            } else {
                arguments.mode = Mode::video;
            }
            arguments.output = value;
            if (arguments.output.empty())
                return bad("needs a file name");
        } else if (option == "--fps") {
            int& fps = arguments.request.framesPerSecond;
            if (!parseNumber(std::string_view(value), fps) || fps < 1 || fps > 10000)
                return bad("needs a whole number from 1 to 10000");
        } else if (option == "--size") {
            if (!parseSize(value, arguments.request.width, arguments.request.height))
                return bad("needs WxH, each from 1 to 8192");
        } else if (option == "--exit-at") {
            if (!parseSeconds(value, arguments.request.exitAt, true))
                return bad("needs a time from 0 to 86400 s");
        } else if (option == "--leave-out") {
            if (!parseLayers(value, arguments.request.layers))
                return bad("takes metaballs, panel and text, separated by commas");
        } else if (!parseSeconds(value, arguments.seconds, false)) {
            return bad("needs a length above 0 and up to 86400 s");
        }
    }
    if (arguments.mode == Mode::none) {
        problem = "--frame or --video is needed";
        return false;
    }
    if (arguments.mode == Mode::frame && arguments.seconds > 0.0) {
        problem = "--seconds goes with --video only";
        return false;
    }
    return true;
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
    if (!writePng(frame, arguments.output)) {
        std::fprintf(stderr, "morvelants-capture: cannot write %s\n", arguments.output.c_str());
        return 1;
    }
    return 0;
}

// ---- The video's progress line and interruption ---------------------------

volatile std::sig_atomic_t interruption = 0;

void interrupt(int signal)
{
    interruption = signal;
}

struct ProgressLine {
    bool shown = false; // on a terminal only
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown;
};

constexpr auto progressInterval = std::chrono::milliseconds(250);

// Pictures done of all, pictures per second so far, and the time left.
void showProgress(ProgressLine& line, long long done, long long all)
{
    const auto now = std::chrono::steady_clock::now();
    if (done < all && now - line.lastShown < progressInterval)
        return;
    line.lastShown = now;
    const double elapsed = std::chrono::duration<double>(now - line.start).count();
    const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    const auto left = static_cast<long long>(rate > 0.0 ? static_cast<double>(all - done) / rate + 0.5 : 0.0);
    std::fprintf(stderr, "\rmorvelants-capture: frame %lld of %lld, %.1f frames/s, %lld:%02lld left ", done, all,
                 rate, left / 60, left % 60);
    if (done == all)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

int captureWholeVideo(const Arguments& arguments)
{
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    ProgressLine line;
    line.shown = isatty(STDERR_FILENO) == 1;
    VideoRequest request;
    request.capture = arguments.request;
    request.seconds = arguments.seconds;
    request.output = arguments.output;
    std::string error;
    const bool written = captureVideo(
        request,
        [&](long long done, long long all) {
            if (line.shown)
                showProgress(line, done, all);
            return interruption == 0;
        },
        error);
    if (!written && line.lastShown != std::chrono::steady_clock::time_point{})
        std::fputc('\n', stderr); // below the progress line
    if (!written) {
        std::fprintf(stderr, "morvelants-capture: %s\n", error.c_str());
        return interruption != 0 ? 128 + interruption : 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    std::string problem;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!parseArguments(argc, argv, arguments, problem)) {
        std::fprintf(stderr, "morvelants-capture: %s (see --help)\n", problem.c_str());
        return 2;
    }
    return arguments.mode == Mode::frame ? captureOneFrame(arguments) : captureWholeVideo(arguments);
}
