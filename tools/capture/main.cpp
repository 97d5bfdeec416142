// morvelants-capture --frame T OUT.png [--fps N] [--size WxH] [--leave-out LAYERS]
// Renders the frame the intro shows at T seconds, as it runs at N frames per
// second (default 60) in a W x H window (default 640x480), and writes it as a
// PNG. LAYERS is a comma-separated list of metaballs, panel, text to leave out.
#include "tools/capture/capture.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: morvelants-capture --frame T OUT.png [--fps N] [--size WxH] [--leave-out metaballs,panel,text]\n";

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

struct Arguments {
    CaptureRequest request;
    std::string_view output;
};

// What is wrong with the arguments; empty when nothing is.
std::string parseArguments(int argc, char** argv, Arguments& arguments)
{
    bool haveFrame = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        if (option == "--frame") {
            if (i + 2 >= argc)
                return "--frame needs a time and an output file: --frame T OUT.png";
            if (!parseNumber(value, arguments.request.time))
                return "--frame needs a time in seconds, not '" + value + "'";
            arguments.output = argv[i + 2];
            if (arguments.output.empty())
                return "the output file name is empty";
            haveFrame = true;
            i += 2;
        } else if (option == "--fps" && hasValue) {
            if (!parseNumber(value, arguments.request.framesPerSecond))
                return "--fps needs a whole number of frames per second, not '" + value + "'";
            ++i;
        } else if (option == "--size" && hasValue) {
            if (!parseSize(value, arguments.request.width, arguments.request.height))
                return "--size needs WIDTHxHEIGHT in pixels, such as 640x480, not '" + value + "'";
            ++i;
        } else if (option == "--leave-out" && hasValue) {
            const std::string_view wrong = parseLayers(value, arguments.request.layers);
            if (!wrong.empty())
                return "--leave-out takes metaballs, panel and text, not '" + std::string(wrong) + "'";
            ++i;
        } else if (option == "--fps" || option == "--size" || option == "--leave-out") {
            return std::string(option) + " needs a value";
        } else if (option.starts_with("-")) {
            return "unknown option " + std::string(option);
        } else {
            return "unexpected argument '" + std::string(option) + "'";
        }
    }
    if (!haveFrame)
        return "no --frame T OUT.png given";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    const std::string wrong = parseArguments(argc, argv, arguments);
    if (!wrong.empty()) {
        std::fprintf(stderr, "morvelants-capture: %s\n%s", wrong.c_str(), usage);
        return 2;
    }
    CapturedFrame frame;
    if (!captureFrame(arguments.request, frame)) {
        std::fputs("morvelants-capture: the frame could not be rendered (time 0 to 86400 s, fps 1 to 10000, "
                   "size 1 to 8192)\n",
                   stderr);
        return 1;
    }
    std::string error;
    if (!writePng(frame, std::string(arguments.output), error)) {
        std::fprintf(stderr, "morvelants-capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
