// How close one render of a module is to another (the yardstick's):
//
//   build/compare_wav REFERENCE.wav CANDIDATE.wav [--seconds S]
//
// Both are 16-bit PCM WAV files at the same rate (mono or stereo; mixed to
// mono here). Over the first S seconds (default 60) it prints two figures:
//   correlation  Pearson correlation of the two 10-ms RMS level envelopes
//   band-dB      mean absolute difference, in dB, of the two long-term
//                spectra in third-octave bands from 50 Hz to 16 kHz, once
//                the overall level difference is taken out (players differ
//                in their master gain)
// With --bands it then prints each band's difference, low to high.
// It is a benchmark's measuring tool: it prints figures and sets no target.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Wav {
    int rate = 0;
    // One value per frame on the 16-bit sample scale, not normalised to 1.
    std::vector<double> mono;
};

std::uint32_t le32(const unsigned char* p)
{
    // The top byte is widened to unsigned before its shift, since a value of 128 or more would not
    // fit a signed int.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

// Walks the RIFF chunks and appends the mixed-down samples to wav.mono. The first data chunk ends
// the walk; a file without one gives false.
bool readWav(const char* path, double seconds, Wav& wav)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return false;
    int channels = 0, bits = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = le32(&bytes[at + 4]);
        const unsigned char* body = &bytes[at + 8];
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            channels = body[2] | body[3] << 8;
            wav.rate = int(le32(body + 4));
            bits = body[14] | body[15] << 8;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // Both values start at 0, so a data chunk that comes before the fmt chunk is refused
            // here too.
            if (bits != 16 || channels < 1)
                return false;
            std::size_t available = (bytes.size() - at - 8) / (2 * channels);
            // The size in the header may exceed what the file holds, so the bytes present cap it.
            // A stereo frame takes 4 bytes, so 4000 bytes give 1000 frames.
            std::size_t frames = std::min<std::size_t>(size / (2 * channels), available);
            frames = std::min<std::size_t>(frames, std::size_t(seconds * wav.rate));
            for (std::size_t i = 0; i < frames; ++i) {
                double sum = 0;
                for (int c = 0; c < channels; ++c) {
                    const unsigned char* s = body + (i * channels + c) * 2;
                    // The cast restores the sign: bytes FF FF combine to 65535 and become -1.
                    sum += std::int16_t(s[0] | s[1] << 8);
                }
                wav.mono.push_back(sum / channels);
            }
            return true;
        }
        // RIFF pads odd-sized chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14
        // bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Takes the RMS of consecutive windows that don't overlap, 441 frames each at 44100 Hz. A last
// partial window is dropped. The rate must be at least 100, or the window is 0 and the loop never
// advances; main's minimum rate ensures that.
std::vector<double> levelEnvelope(const Wav& wav, std::size_t frames)
{
    std::size_t window = std::size_t(wav.rate / 100);
    std::vector<double> out;
    for (std::size_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += wav.mono[i] * wav.mono[i];
        out.push_back(std::sqrt(sum / window));
    }
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // A constant envelope has no variance, and an empty one leaves the sums at 0; both give 0
    // instead of a division by zero.
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// In-place radix-2 forward transform, without scaling. The length must be a power of two, since
// both the reordering and the doubling stages rely on halving it.
void fft(std::vector<std::complex<double>>& x)
{
    std::size_t n = x.size();
    // Puts the elements in bit-reversed order by counting j upwards from its top bit. For n = 8, i
    // = 1, 2, 3 give j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    // Each stage joins neighbouring transforms of len / 2 into one of len; u steps through the
    // roots of unity by repeated multiplication with w.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (std::size_t k = 0; k < len / 2; ++k) {
                std::complex<double> a = x[i + k], b = x[i + k + len / 2] * u;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
                u *= w;
            }
        }
    }
}

// Power per third-octave band, averaged over Hann-windowed 4096-frame blocks.
std::vector<double> bandSpectrum(const Wav& wav, std::size_t frames)
{
    constexpr std::size_t size = 4096;
    std::vector<double> power(size / 2, 0);
    std::vector<std::complex<double>> block(size);
    // Blocks don't overlap and a trailing partial one is left out, so fewer than 4096 frames leave
    // every power at 0.
    for (std::size_t start = 0; start + size <= frames; start += size) {
        for (std::size_t i = 0; i < size; ++i)
            block[i] = wav.mono[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / size));
        fft(block);
        // The input is real, so the upper half of the spectrum mirrors this one. The sum isn't
        // divided by the block count: main passes the same frame count for both files, so that
        // factor cancels in their difference.
        for (std::size_t k = 0; k < size / 2; ++k)
            power[k] += std::norm(block[k]);
    }
    std::vector<double> bands;
    for (double low = 50; low * 1.26 <= 16000; low *= std::pow(2.0, 1.0 / 3)) {
        // The tiny starting value keeps the logarithm finite: a band without power comes out at
        // -90 dB.
        double high = low * std::pow(2.0, 1.0 / 3), sum = 1e-9;
        for (std::size_t k = 0; k < size / 2; ++k) {
            // Bins are rate / 4096 apart, about 10.8 Hz at 44100 Hz, so the lowest band, 50 to 63
            // Hz, holds just bin 5 at 53.8 Hz. The half-open test below puts a bin on a shared
            // edge into one band only.
            double hz = double(k) * wav.rate / size;
            if (hz >= low && hz < high)
                sum += power[k];
        }
        bands.push_back(10 * std::log10(sum));
    }
    return bands;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60;
    bool bands = false;
    // Options start after the two paths. A --seconds without a value falls through to the usage
    // message.
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::string(argv[i]) == "--bands") {
            bands = true;
        } else {
            std::fprintf(stderr, "usage: compare_wav REFERENCE.wav CANDIDATE.wav [--seconds S] [--bands]\n");
            return 1;
        }
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: compare_wav REFERENCE.wav CANDIDATE.wav [--seconds S] [--bands]\n");
        return 1;
    }
    Wav a, b;
    // Equal rates give both files the same window length and bin frequencies, so envelopes and
    // bands can be compared index by index.
    if (!readWav(argv[1], seconds, a) || !readWav(argv[2], seconds, b) || a.rate != b.rate || a.rate < 8000) {
        std::fprintf(stderr, "compare_wav: needs two 16-bit PCM WAV files at one rate\n");
        return 1;
    }
    // Both are cut to the shorter length, so the figures cover the same stretch of each.
    std::size_t frames = std::min(a.mono.size(), b.mono.size());
    double r = correlation(levelEnvelope(a, frames), levelEnvelope(b, frames));
    std::vector<double> sa = bandSpectrum(a, frames), sb = bandSpectrum(b, frames);
    // The mean band difference stands for the overall level. Differences of 3, 5 and 4 dB give an
    // offset of 4, leaving -1, 1 and 0, and so a distance of 0.67 dB.
    double offset = 0;
    for (std::size_t i = 0; i < sa.size(); ++i)
        offset += sb[i] - sa[i];
    offset /= double(sa.size());
    double distance = 0;
    for (std::size_t i = 0; i < sa.size(); ++i)
        distance += std::fabs(sb[i] - sa[i] - offset);
    distance /= double(sa.size());
    std::printf("%.3f %.2f\n", r, distance);
    if (bands) {
        // Repeats bandSpectrum's start and step so that each label is its band's lower edge; the
        // two must change together. A positive figure means the candidate is stronger there,
        // relative to its overall level.
        double low = 50;
        for (std::size_t i = 0; i < sa.size(); ++i, low *= std::pow(2.0, 1.0 / 3))
            std::printf("%7.0f Hz %+6.2f dB\n", low, sb[i] - sa[i] - offset);
    }
    return 0;
}
