// build/xm2wav run as a user runs it: arguments, exit codes, the WAV it writes.
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ToolRun {
    int exitCode;
    std::string errors;
};

std::string temporary(const std::string& name)
{
    return testing::TempDir() + "xm2wav_test_" + std::to_string(getpid()) + "_" + name;
}

ToolRun xm2wav(const std::string& arguments)
{
    std::string errorsFile = temporary("errors.txt");
    std::string command = std::string(XM2WAV) + " " + arguments + " >/dev/null 2>" + errorsFile;
    int status = std::system(command.c_str());
    std::ifstream in(errorsFile);
    std::string errors((std::istreambuf_iterator<char>(in)), {});
    std::remove(errorsFile.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t field32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::int16_t sampleAt(const std::vector<std::uint8_t>& wav, std::size_t value)
{
    return static_cast<std::int16_t>(wav[44 + 2 * value] | wav[45 + 2 * value] << 8);
}

// One channel, 4 rows at speed 6 and 125 BPM (21,168 frames), a C-4 of a
// looping sample held at 8192 on row 0.
XmModule heldNote()
{
    XmModule m;
    m.patterns.push_back(XmPattern(4, {{0, 0, {49, 1, 0, 0, 0}}}));
    XmSample s = XmSample::pcm16(std::vector<std::int16_t>(64, 8192));
    s.loopType = 1;
    s.loopStart = 0;
    s.loopLength = 64;
    m.instruments.push_back(XmInstrument::single(s));
    return m;
}

TEST(Xm2wav, RendersUntilTheSongLoops)
{
    std::string in = temporary("held.xm");
    std::string out = temporary("held.wav");
    writeFile(in, writeXm(heldNote()));
    ASSERT_EQ(xm2wav(in + " " + out).exitCode, 0);
    std::vector<std::uint8_t> wav = readFile(out);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(field32(wav, 24), 44100u);
    EXPECT_EQ(field32(wav, 40), 21168u * 4);
    EXPECT_EQ(wav.size(), 44u + 21168 * 4);
    EXPECT_EQ(field32(wav, 4), wav.size() - 8);

    // The note ramps up from silence over 128 frames, then holds 8192 at the
    // level of volume 64, pan 128: trunc(127 x 128 / 255) = 63 on the left,
    // trunc(127 x 127 / 255) = 63 on the right.
    EXPECT_EQ(sampleAt(wav, 0), 0);
    std::int16_t held = static_cast<std::int16_t>(std::nearbyint(8192.0 * static_cast<float>(63 * double{1.0f / 255.0f})));
    EXPECT_EQ(held, 2024);
    for (std::size_t frame : {128u, 5000u, 21167u}) {
        EXPECT_EQ(sampleAt(wav, 2 * frame), held) << frame;
        EXPECT_EQ(sampleAt(wav, 2 * frame + 1), held) << frame;
    }

    // The same input gives the same bytes.
    std::string again = temporary("again.wav");
    ASSERT_EQ(xm2wav(in + " " + again).exitCode, 0);
    EXPECT_EQ(readFile(again), wav);
    for (const std::string& f : {in, out, again})
        std::remove(f.c_str());
}

TEST(Xm2wav, SecondsAndRate)
{
    std::string in = temporary("rate.xm");
    std::string out = temporary("rate.wav");
    writeFile(in, writeXm(heldNote()));
    ASSERT_EQ(xm2wav(in + " " + out + " --seconds 3.5 --rate 22050").exitCode, 0);
    std::vector<std::uint8_t> wav = readFile(out);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(field32(wav, 24), 22050u);
    EXPECT_EQ(field32(wav, 40), 77175u * 4);  // 3.5 s: past the primed ring and the song's loop
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(Xm2wav, RejectedInputExits2NamingTheFile)
{
    std::string bad = temporary("bad.xm");
    std::vector<std::uint8_t> bytes = writeXm(heldNote());
    bytes[3] = '?';
    writeFile(bad, bytes);
    std::string out = temporary("bad.wav");
    for (const std::string& input : {bad, temporary("missing.xm")}) {
        ToolRun run = xm2wav(input + " " + out);
        EXPECT_EQ(run.exitCode, 2) << input;
        EXPECT_NE(run.errors.find(input), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    std::remove(bad.c_str());
}

TEST(Xm2wav, Arguments)
{
    EXPECT_EQ(xm2wav("--help").exitCode, 0);
    for (const char* args : {"", "only.xm", "a.xm b.wav --seconds", "a.xm b.wav --seconds -1", "a.xm b.wav --rate 1000",
                             "a.xm b.wav --rate 44100.5", "a.xm b.wav --loud", "--builtin"})
        EXPECT_EQ(xm2wav(args).exitCode, 1) << args;
}

} // namespace
