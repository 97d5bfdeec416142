// The intro's own module: made reproducibly by compose-intro, embedded as it
// is committed, shaped as the intro's module must be, and at sound levels a
// listener can take, measured on what xm2wav --builtin renders.
#include "music/song.h"
#include "music/stream.h"
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// emptiness where it matters.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Per process: ctest runs these tests side by side.
std::string tempPath(const std::string& name)
{
    return testing::TempDir() + "intro_module_" + std::to_string(getpid()) + "_" + name;
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

// The interleaved 16-bit samples of a WAV file's data chunk.
std::vector<std::int16_t> wavSamples(const std::string& path)
{
    // Walks the RIFF chunks until it meets "data" and skips the others. Without a data chunk the
    // result is empty.
    const std::vector<std::uint8_t> bytes = readFile(path);
    const auto u32 = [&](std::size_t at) {
        // Little-endian: the bytes 44 AC 00 00 (hex) give 44,100.
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    std::vector<std::int16_t> samples;
    // The chunks start after the 12-byte RIFF header. Each needs 8 bytes for its name and size, so
    // a shorter remainder ends the walk.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
            // The second bound stops at the end of the file when the chunk's stated size runs past
            // it, and i + 1 keeps both bytes of a sample inside.
            for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < bytes.size(); i += 2)
                samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
            break;
        }
        // Chunks are padded to an even length, which the stated size leaves out: a size of 5 moves
        // on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// Full scale, 32768, is 0 dBFS and half of it about -6. A level of 0 gives minus infinity.
double dbfs(double level)
{
    return 20 * std::log10(level / 32768);
}

// Loudness of each 50 ms stretch of a stereo stream at 44,100 Hz, in dBFS.
std::vector<double> windowLevels(const std::vector<std::int16_t>& samples)
{
    // 2205 frames are 50 ms at 44,100 Hz; times two channels, a window holds 4410 values.
    constexpr std::size_t window = 2205 * 2;
    std::vector<double> levels;
    // A last stretch shorter than a window is left out, so input under 50 ms gives no levels.
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        // The tiny addend keeps the logarithm finite for pure silence, which comes out near -270
        // dBFS.
        levels.push_back(dbfs(std::sqrt(sum / window) + 1e-9));
    }
    return levels;
}

constexpr double silenceDbfs = -60;

// Renders the song once for the whole suite and shares the samples through a static pointer, which
// the tests only read. A test run in its own process makes its own rendering.
class IntroModuleTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(run(std::string(XM2WAV) + " --builtin " + tempPath("pass.wav")), 0);
        pass = new std::vector<std::int16_t>(wavSamples(tempPath("pass.wav")));
        std::remove(tempPath("pass.wav").c_str());
    }
    static void TearDownTestSuite() { delete pass; }

    // One pass of the song, as the intro plays it.
    static std::vector<std::int16_t>* pass;
};

std::vector<std::int16_t>* IntroModuleTest::pass = nullptr;

TEST_F(IntroModuleTest, ComposerMakesTheCommittedAndEmbeddedFile)
{
    const std::string made = tempPath("composed.xm");
    ASSERT_EQ(run(std::string(COMPOSE_INTRO) + " " + made), 0);
    // An unreadable file also reads as empty, so the check below keeps two missing files from
    // passing as equal.
    const std::vector<std::uint8_t> committed = readFile(std::string(SOURCE_DIR) + "/resources/intro.xm");
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(readFile(made) == committed) << "resources/intro.xm is not what compose-intro makes";
    std::remove(made.c_str());
    const std::span<const std::uint8_t> embedded = findResource("MUSIC", "XM");
    // With both end iterators given, std::equal also compares the lengths, so a truncated copy
    // fails.
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), committed.begin(), committed.end()));
}

TEST_F(IntroModuleTest, HasTheIntroModulesShapeAndCommands)
{
    const std::span<const std::uint8_t> embedded = findResource("MUSIC", "XM");
    // loadSong() is handed no bytes, so the memory stream is registered and pointed at the
    // embedded module first.
    registerMemoryStreamOps();
    setMemoryFile(embedded);
    Song* song = loadSong("XM");
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->channelCount, 4);
    EXPECT_EQ(song->patternCount, 9);
    EXPECT_EQ(song->instrumentCount, 31);
    EXPECT_EQ(song->songLength, 8);
    EXPECT_EQ(song->flags, 0); // Amiga periods
    EXPECT_EQ(song->defaultSpeed, 6);
    EXPECT_EQ(song->defaultBpm, 125);

    std::set<int> effects;
    bool keyOff = false, setVolume = false, volumeSlide = false, arpeggio = false;
    for (int p = 0; p < song->patternCount; ++p)
        for (const Note& n : song->patterns[static_cast<std::size_t>(p)].notes) {
            // Effect 0 with parameter 0 is an empty effect column; with any other parameter it is
            // an arpeggio. It is therefore kept out of the set and tested by its parameter below.
            if (n.effect != 0)
                effects.insert(n.effect);
            arpeggio |= n.effect == 0 && n.effectParam != 0;
            keyOff |= n.note == 255;
            // The volume column packs command and value together: 0x10 to 0x50 set volumes 0 to
            // 64, so 0x30 sets 32, and 0x60 to 0x9F are the slides.
            setVolume |= n.volume >= 0x10 && n.volume <= 0x50;
            volumeSlide |= n.volume >= 0x60 && n.volume < 0xA0;
        }
    EXPECT_TRUE(arpeggio);
    EXPECT_TRUE(keyOff);
    EXPECT_TRUE(setVolume);
    EXPECT_TRUE(volumeSlide);
    // In XM these are portamento up, tone portamento, vibrato, volume slide and pattern break.
    for (int effect : {0x1, 0x3, 0x4, 0xA, 0xD})
        EXPECT_TRUE(effects.count(effect)) << "effect " << effect << " unused";
    freeSong(song);
}

// A second opinion from a general module player (Debian's xmp).
TEST_F(IntroModuleTest, AnotherPlayerLoadsItAsAValidModule)
{
    // Error output is merged into the pipe so that the search for "xmp:" below can see it.
    const std::string command = "xmp --load-only " + std::string(SOURCE_DIR) + "/resources/intro.xm 2>&1";
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string report;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        report += buffer;
    // A missing xmp also ends here, as the shell then reports a non-zero status.
    ASSERT_EQ(pclose(out), 0) << report;
    EXPECT_EQ(report.find("xmp:"), std::string::npos) << report; // its error lines
    // The blank after "4" keeps a count such as 40 from matching.
    for (const char* line : {"Module type  : compose-intro XM 1.04", "Module length: 8 patterns", "Instruments  : 31",
                             "Channels     : 4 "})
        EXPECT_NE(report.find(line), std::string::npos) << line << " not in\n" << report;
}

// Seven patterns of 64 rows and the 32-row break, 5,292 frames a row.
TEST_F(IntroModuleTest, OnePassRunsThroughTheEightOrders)
{
    // At speed 6 and 125 BPM a row is 6 ticks of 882 frames. The 480 rows make 2,540,160 frames,
    // or 57.6 s; the size is halved because it counts left and right separately.
    EXPECT_EQ(pass->size() / 2, (7u * 64 + 32) * 5292);
}

TEST_F(IntroModuleTest, LevelsLeaveHeadroomAndNeverFallSilent)
{
    int peak = 0;
    double sum = 0;
    for (std::int16_t v : *pass) {
        // Widened to int because the magnitude of -32768 does not fit in 16 bits.
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        sum += static_cast<double>(v) * v;
    }
    const double rms = dbfs(std::sqrt(sum / static_cast<double>(pass->size())));
    // The peak may reach about 30,935 of 32,768. The RMS bounds below correspond to about 2,068
    // and 8,231.
    EXPECT_LE(dbfs(peak), -0.5);
    EXPECT_GE(rms, -24);
    EXPECT_LE(rms, -12);

    int quietRun = 0, longestQuietRun = 0;
    for (double level : windowLevels(*pass)) {
        // One window at or above the threshold restarts the count. At 50 ms each, 40 quiet windows
        // in a row are the two seconds that fail.
        quietRun = level < silenceDbfs ? quietRun + 1 : 0;
        longestQuietRun = std::max(longestQuietRun, quietRun);
    }
    EXPECT_LT(longestQuietRun, 40) << "two seconds of silence";
    std::printf("one pass: %.2f s, peak %.2f dBFS, RMS %.2f dBFS\n", pass->size() / 2 / 44100.0, dbfs(peak), rms);
}

// Drums and bass in the middle, the arpeggio chords on the left, the lead on
// the right (a stereo frame is left, then right).
TEST_F(IntroModuleTest, EveryChannelSoundsForAThirdOfThePassOnItsSide)
{
    enum class Side { middle, left, right };
    // Indexed by channel number, so the order has to match the module's channels.
    const Side sides[] = {Side::middle, Side::middle, Side::left, Side::right};
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        const std::string solo = tempPath("solo" + std::to_string(channel));
        // Each channel is composed and rendered alone, since the full mix could not show which
        // channel a sound or its side comes from.
        ASSERT_EQ(run(std::string(COMPOSE_INTRO) + " " + solo + ".xm --solo " + std::to_string(channel)), 0);
        ASSERT_EQ(run(std::string(XM2WAV) + " " + solo + ".xm " + solo + ".wav"), 0);
        const std::vector<std::int16_t> samples = wavSamples(solo + ".wav");
        std::remove((solo + ".xm").c_str());
        std::remove((solo + ".wav").c_str());
        const std::vector<double> levels = windowLevels(samples);
        ASSERT_FALSE(levels.empty());
        const auto sounding = std::count_if(levels.begin(), levels.end(), [](double l) { return l >= silenceDbfs; });
        // Multiplying instead of dividing avoids integer rounding: of 1,152 windows, 384 are just
        // enough.
        EXPECT_GE(3 * sounding, static_cast<long>(levels.size()));

        double energy[2] = {0, 0};
        // Even indexes are left samples and odd ones right, so i % 2 picks the side.
        for (std::size_t i = 0; i < samples.size(); ++i)
            energy[i % 2] += static_cast<double>(samples[i]) * samples[i];
        // A ratio of energies, not amplitudes: the factor of 2 asked of a side channel is about 3
        // dB. The middle channels may differ by 5 percent.
        const double leftOverRight = energy[0] / energy[1];
        switch (sides[channel]) {
        case Side::middle:
            EXPECT_NEAR(leftOverRight, 1.0, 0.05);
            break;
        case Side::left:
            EXPECT_GT(leftOverRight, 2.0);
            break;
        case Side::right:
            EXPECT_LT(leftOverRight, 0.5);
            break;
        }
    }
}

} // namespace
