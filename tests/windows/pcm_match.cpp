// pcm_match RECORDED.raw EXPECTED.wav: finds where the expected stream (a
// 16-bit stereo WAV with a 44-byte header) begins in a recording of raw
// 16-bit stereo frames, by cross-correlation over the recording's first
// seconds, and prints the offset, the normalised correlation over the
// following second, and for how long from there on the frames are the
// expected ones to the bit. Exit code 0 when the correlation is at least 0.95.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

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

// Normalised correlation of `count` samples of a from a + at with b.
double correlation(const std::vector<std::int16_t>& a, std::size_t at, const std::vector<std::int16_t>& b,
                   std::size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = a[at + i], y = b[i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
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
    constexpr std::size_t second = 44'100 * 2; // samples
    constexpr std::size_t window = 8'192;      // samples correlated for each candidate offset
    if (expected.size() < second || recorded.size() < second + window) {
        std::fprintf(stderr, "pcm_match: too little sound (%zu samples recorded)\n", recorded.size());
        return 1;
    }
    std::size_t best = 0;
    double bestCorrelation = -1;
    const std::size_t lastStart = std::min(recorded.size() - second, 8 * second);
    for (std::size_t at = 0; at <= lastStart; at += 2) {
        const double c = correlation(recorded, at, expected, window);
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = at;
        }
    }
    const double overSecond = correlation(recorded, best, expected, second);
    std::size_t equal = 0;
    while (best + equal < recorded.size() && equal < expected.size() && recorded[best + equal] == expected[equal])
        ++equal;
    std::printf("stream found %.3f s into the recording; correlation %.6f over 1 s; "
                "identical to the bit for %.3f s (%zu frames) of the %.3f s recorded after it\n",
                static_cast<double>(best / 2) / 44'100, overSecond, static_cast<double>(equal / 2) / 44'100,
                equal / 2, static_cast<double>((recorded.size() - best) / 2) / 44'100);
    return overSecond >= 0.95 ? 0 : 1;
}
