// The seven instruments of the intro's module, synthesised sample by sample.
//
// Sections: deterministic arithmetic; drums (kick, snare, hats); tonal
// instruments (bass, pluck, lead); the instrument table.
//
// The file must come out the same byte for byte on every machine, so nothing
// here calls the maths library's sine or exponential, whose last bits differ
// between libraries: ours are polynomials over +, -, *, / and floor, which
// IEEE double arithmetic rounds the same way everywhere.
#include "tools/intro-module/module.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- Deterministic arithmetic ----------------------------------------------

constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;

double sine(double x)
{
    double r = x - 2 * pi * std::floor(x / (2 * pi) + 0.5); // -pi..pi
    if (r > pi / 2)
        r = pi - r;
    else if (r < -pi / 2)
        r = -pi - r;
    // Taylor series to x^15: below 1e-12 off on -pi/2..pi/2.
    const double r2 = r * r;
    double term = r;
    double sum = r;
    for (int n = 2; n <= 14; n += 2) {
        term = -term * r2 / (n * (n + 1));
        sum += term;
    }
    return sum;
}

double exponential(double x)
{
    const double n = std::floor(x / ln2 + 0.5);
    const double r = x - n * ln2; // |r| <= ln2 / 2
    double term = 1;
    double sum = 1;
    for (int k = 1; k <= 14; ++k) {
        term = term * r / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

// Decay to 1/e after `seconds`.
double decay(double t, double seconds)
{
    return exponential(-t / seconds);
}

// xorshift32: white noise in -1..1 with a fixed seed per instrument.
struct Noise {
    std::uint32_t state;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state / 2147483648.0 - 1.0;
    }
};

// One-pole high-pass, for the noise of snare and hats.
struct HighPass {
    double a;
    double lastIn = 0;
    double lastOut = 0;
    double operator()(double x)
    {
        lastOut = a * (lastOut + x - lastIn);
        lastIn = x;
        return lastOut;
    }
};

// Scales the samples to the given peak (of 32,767) and rounds them to 16 bits.
std::vector<std::int16_t> toPcm(const std::vector<double>& wave, double peak)
{
    double highest = 0;
    for (double v : wave)
        highest = std::max(highest, std::fabs(v));
    const double scale = highest > 0 ? peak * 32767 / highest : 0;
    std::vector<std::int16_t> pcm;
    pcm.reserve(wave.size());
    for (double v : wave)
        pcm.push_back(static_cast<std::int16_t>(std::floor(v * scale + 0.5)));
    return pcm;
}

// ---- Drums ------------------------------------------------------------------
// Drums are made at 33,448 Hz (4 x 8,362) and carry relative note +24, so that
// C-4 in a pattern plays them at the rate they were made at.

constexpr double drumRate = 33448;
constexpr std::int8_t drumRelativeNote = 24;

std::vector<double> makeKick()
{
    const int length = static_cast<int>(drumRate * 0.42);
    std::vector<double> wave(length);
    Noise noise{0x4b1d};
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / drumRate;
        const double frequency = 46 + 124 * decay(t, 0.032); // the thump drops from 170 Hz
        phase += 2 * pi * frequency / drumRate;
        double v = sine(phase) * decay(t, 0.20) * 1.25 + noise.next() * decay(t, 0.0015) * 0.25;
        v = std::clamp(v, -1.0, 1.0);
        v = v * (1.5 - 0.5 * v * v); // soft saturation: a rounder, louder body
        const double fadeOut = std::min(1.0, (length - i) / (drumRate * 0.01));
        wave[i] = v * fadeOut;
    }
    return wave;
}

std::vector<double> makeSnare()
{
    const int length = static_cast<int>(drumRate * 0.30);
    std::vector<double> wave(length);
    Noise noise{0x5a4e};
    HighPass highPass{0.75};
    double lowPassed = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / drumRate;
        const double body =
            sine(2 * pi * 188 * t) * decay(t, 0.045) * 0.55 + sine(2 * pi * 331 * t) * decay(t, 0.025) * 0.25;
        lowPassed += (highPass(noise.next()) - lowPassed) * 0.55;
        const double rattle = lowPassed * decay(t, 0.085) * 1.1;
        const double fadeOut = std::min(1.0, (length - i) / (drumRate * 0.01));
        wave[i] = (body + rattle) * fadeOut;
    }
    return wave;
}

std::vector<double> makeHat(double seconds, double ring, std::uint32_t seed)
{
    const int length = static_cast<int>(drumRate * seconds);
    std::vector<double> wave(length);
    Noise noise{seed};
    HighPass first{0.55};
    HighPass second{0.55};
    for (int i = 0; i < length; ++i) {
        const double t = i / drumRate;
        const double fadeOut = std::min(1.0, (length - i) / (drumRate * 0.005));
        wave[i] = second(first(noise.next())) * decay(t, ring) * fadeOut;
    }
    return wave;
}

SynthSample drumSample(const std::vector<double>& wave, double peak, std::uint8_t volume)
{
    SynthSample s;
    s.data = toPcm(wave, peak);
    s.volume = volume;
    s.relativeNote = drumRelativeNote;
    return s;
}

// ---- Tonal instruments --------------------------------------------------------
// Every cycle of a tonal sample is exactly 64 samples long, made at 16,724 Hz
// (2 x 8,362), so a cycle sounds C-4 (261.3 Hz, 2 cents flat like the whole
// module) when relative note +12 plays it at that rate. A sample is a run of
// cycles whose amplitude and brightness change from cycle to cycle; its last
// cycle is the loop, and since every harmonic is whole in a cycle, the loop
// joins without a click.

constexpr int cycleLength = 64;
constexpr std::int8_t tonalRelativeNote = 12;

// Harmonic k's amplitude in a cycle, given the cycle's brightness.
using Harmonics = double (*)(int k, double brightness);

std::vector<double> makeCycles(int cycles, int harmonics, Harmonics weight, double (*brightness)(double),
                               double (*amplitude)(double))
{
    double sineTable[cycleLength];
    for (int j = 0; j < cycleLength; ++j)
        sineTable[j] = sine(2 * pi * j / cycleLength);
    std::vector<double> wave;
    wave.reserve(cycles * cycleLength);
    for (int c = 0; c < cycles; ++c) {
        // The fraction of the sample's run that has passed, 1 in the loop.
        const double time = cycles > 1 ? static_cast<double>(c) / (cycles - 1) : 1;
        const double b = brightness(time);
        const double a = amplitude(time);
        for (int n = 0; n < cycleLength; ++n) {
            double v = 0;
            for (int k = 1; k <= harmonics; ++k)
                v += weight(k, b) * sineTable[(k * n) % cycleLength];
            wave.push_back(v * a);
        }
    }
    return wave;
}

SynthSample tonalSample(const std::vector<double>& wave, double peak, std::uint8_t volume, std::uint8_t panning)
{
    SynthSample s;
    s.data = toPcm(wave, peak);
    s.loopStart = static_cast<std::uint32_t>(wave.size() - cycleLength);
    s.loopLength = cycleLength;
    s.volume = volume;
    s.panning = panning;
    s.relativeNote = tonalRelativeNote;
    return s;
}

// Bass: a saw whose upper harmonics die away, settling at half its attack.
SynthSample makeBass()
{
    const auto weight = [](int k, double b) {
        double w = 1.0 / k;
        for (int i = 1; i < k; ++i)
            w *= b;
        return w;
    };
    const auto brightness = [](double t) { return 0.50 + 0.38 * decay(t, 0.30); };
    const auto amplitude = [](double t) { return 0.55 + 0.45 * decay(t, 0.25); };
    return tonalSample(makeCycles(48, 16, weight, brightness, amplitude), 0.92, 58, 128);
}

// Pluck for the arpeggio chords: hollow, mostly odd harmonics, quick to fade;
// a third of the way to the left.
SynthSample makePluck()
{
    const auto weight = [](int k, double b) {
        double w = (k % 2 ? 1.0 : 0.35) / k;
        for (int i = 1; i < k; ++i)
            w *= b;
        return w;
    };
    const auto brightness = [](double t) { return 0.45 + 0.50 * decay(t, 0.20); };
    const auto amplitude = [](double t) { return 0.30 + 0.70 * decay(t, 0.22); };
    return tonalSample(makeCycles(64, 15, weight, brightness, amplitude), 0.92, 40, 87);
}

// Lead: a narrow pulse's spectrum, bright at the attack and then steady; a
// little to the right.
SynthSample makeLead()
{
    const auto weight = [](int k, double b) {
        double w = sine(pi * k * 0.3) / k;
        for (int i = 1; i < k; ++i)
            w *= b;
        return w;
    };
    const auto brightness = [](double t) { return 0.80 + 0.15 * decay(t, 0.15); };
    const auto amplitude = [](double t) { return 0.90 + 0.10 * decay(t, 0.10); };
    return tonalSample(makeCycles(24, 12, weight, brightness, amplitude), 0.92, 56, 159);
}

} // namespace

// ---- The instrument table -------------------------------------------------------

std::vector<SynthInstrument> makeInstruments()
{
    std::vector<SynthInstrument> instruments(instrumentCount);
    instruments[kick - 1] = {"kick", {drumSample(makeKick(), 0.95, 64)}};
    instruments[snare - 1] = {"snare", {drumSample(makeSnare(), 0.95, 52)}};
    instruments[closedHat - 1] = {"closed hat", {drumSample(makeHat(0.08, 0.016, 0x4a7), 0.9, 30)}};
    instruments[openHat - 1] = {"open hat", {drumSample(makeHat(0.38, 0.12, 0x0be7), 0.9, 26)}};
    instruments[bass - 1] = {"bass", {makeBass()}};
    instruments[pluck - 1] = {"pluck", {makePluck()}};
    instruments[lead - 1] = {"lead", {makeLead()}};
    return instruments;
}
