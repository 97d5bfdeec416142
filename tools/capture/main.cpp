// morvelants-capture --frame T OUT.png [--fps N] [--size WxH] [--exit-at X] [--leave-out LAYERS]
// Renders the frame the intro shows at T seconds, as it runs at N frames per
// second (default 60) in a W x H window (default 640x480), and writes it as a
// PNG. With --exit-at, Escape starts the exit fade at X seconds. LAYERS is a
// comma-separated list of metaballs, panel, text to leave out.
#include "tools/capture/capture.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: morvelants-capture --frame T OUT.png [--fps N] [--size WxH] [--exit-at X] "
    "[--leave-out metaballs,panel,text]\n";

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
           parseNumber(text.substr(x + 1), height);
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

struct Arguments {
    CaptureRequest request;
    std::string_view output;
};

bool parseArguments(int argc, char** argv, Arguments& arguments)
{
    bool haveFrame = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--frame" && i + 2 < argc) {
            haveFrame = parseNumber(argv[i + 1], arguments.request.time);
            arguments.output = argv[i + 2];
            if (!haveFrame)
                return false;
            i += 2;
        } else if (option == "--fps" && hasValue) {
            if (!parseNumber(argv[++i], arguments.request.framesPerSecond))
                return false;
        } else if (option == "--exit-at" && hasValue) {
            if (!parseNumber(argv[++i], arguments.request.exitAt) || arguments.request.exitAt < 0.0)
                return false;
        } else if (option == "--size" && hasValue) {
            if (!parseSize(argv[++i], arguments.request.width, arguments.request.height))
                return false;
        } else if (option == "--leave-out" && hasValue) {
            if (!parseLayers(argv[++i], arguments.request.layers))
                return false;
        } else {
            return false;
        }
    }
    return haveFrame && !arguments.output.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::fputs(usage, stderr);
        return 2;
    }
    CapturedFrame frame;
    if (!captureFrame(arguments.request, frame)) {
        std::fputs("morvelants-capture: the frame could not be rendered (time 0 to 86400 s, fps 1 to 10000, "
                   "size 1 to 8192, not after the end the exit fade brings)\n",
                   stderr);
        return 1;
    }
    const std::string output(arguments.output);
    if (!writePng(frame, output)) {
        std::fprintf(stderr, "morvelants-capture: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
