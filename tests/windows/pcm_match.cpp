// pcm_match RECORDED.raw EXPECTED.wav: finds where the expected stream (a
// 16-bit stereo WAV with a 44-byte header) begins in a recording of raw
// 16-bit stereo frames, by cross-correlation over the recording's first
// seconds, and prints the offset, the correlation over the following second
// and for how long from there on the frames are the expected ones to the bit.
//
// The sound server may insert a few hundred frames of silence now and then;
// so the second is correlated in pieces, each aligned anew near the one
// before (never before the stream's start), and the median of the pieces
// counts. Exit code 0 when it is at least 0.95.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t rate = 44'100;
constexpr std::size_t second = rate * 2; // samples
constexpr std::size_t piece = 8'192;     // samples correlated at a time
constexpr std::size_t maxShift = 2'000;  // samples one piece may lie from the one before

std::vector<std::int16_t> readSamples(const char* path, std::size_t skipBytes)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < skipBytes)
        return {};
    std::vector<std::int16_t> samples((bytes.size() - skipBytes) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[skipBytes + 2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[skipBytes + 2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(lo | hi << 8);
    }
    return samples;
}

// Normalised correlation of `count` samples: recorded from `at`, expected from `from`.
double correlation(const std::vector<std::int16_t>& recorded, std::size_t at, const std::vector<std::int16_t>& expected,
                   std::size_t from, std::size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = recorded[at + i], y = expected[from + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

struct Alignment {
    std::size_t at = 0;
    double correlation = -1;
};

// The best place for expected[from, from + piece) among recorded[first, last], frame by frame.
Alignment align(const std::vector<std::int16_t>& recorded, std::size_t first, std::size_t last,
                const std::vector<std::int16_t>& expected, std::size_t from)
{
    Alignment best;
    for (std::size_t at = first; at <= last && at + piece <= recorded.size(); at += 2) {
        const double c = correlation(recorded, at, expected, from, piece);
        if (c > best.correlation)
            best = {at, c};
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pcm_match RECORDED.raw EXPECTED.wav\n");
        return 2;
    }
    const std::vector<std::int16_t> recorded = readSamples(argv[1], 0);
    const std::vector<std::int16_t> expected = readSamples(argv[2], 44);
    if (expected.size() < second || recorded.size() < 2 * second) {
        std::fprintf(stderr, "pcm_match: too little sound (%zu samples recorded)\n", recorded.size());
        return 1;
    }
    const Alignment start = align(recorded, 0, std::min(recorded.size() - 2 * second, 8 * second), expected, 0);

    std::vector<double> pieces;
    std::size_t at = start.at;
    for (std::size_t from = 0; from + piece <= second; from += piece) {
        const std::size_t earliest = std::max(start.at, at >= maxShift ? at - maxShift : 0);
        const Alignment a = align(recorded, earliest + from, at + from + maxShift, expected, from);
        at = a.at - from;
        pieces.push_back(a.correlation);
    }
    std::sort(pieces.begin(), pieces.end());
    const double median = pieces[pieces.size() / 2];

    std::size_t equal = 0;
    while (start.at + equal < recorded.size() && equal < expected.size() &&
           recorded[start.at + equal] == expected[equal]) {
        ++equal;
    }
    std::printf("stream found %.3f s into the recording; correlation %.6f over its first second "
                "(lowest piece %.6f, %zu frames of silence inserted); identical to the bit for %.3f s "
                "(%zu frames) of the %.3f s recorded after it\n",
                static_cast<double>(start.at / 2) / rate, median, pieces.front(), (at - start.at) / 2,
                static_cast<double>(equal / 2) / rate, equal / 2,
                static_cast<double>((recorded.size() - start.at) / 2) / rate);
    return median >= 0.95 ? 0 : 1;
}
