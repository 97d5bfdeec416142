// build/xm2wav run as a user runs it: arguments, exit codes, the WAV it
// writes, what --check and a render say the player ignores, and its failures.
#include "tests/tools/run_tool.h"
#include "music/command_table.h"
#include "load_xm.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::string xm2wav()
{
    return XM2WAV;
}

ToolRun xm2wav(const std::string& arguments)
{
    return runTool(xm2wav() + " " + arguments);
}

std::uint32_t field32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::int16_t sampleAt(const std::vector<std::uint8_t>& wav, std::size_t value)
{
    return static_cast<std::int16_t>(wav[44 + 2 * value] | wav[45 + 2 * value] << 8);
}

int lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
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
    ScratchFolder dir;
    writeBytes(dir / "held.xm", writeXm(heldNote()));
    ToolRun run = xm2wav(dir / "held.xm " + dir / "held.wav");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, ""); // the player plays all of it
    std::vector<std::uint8_t> wav = readBytes(dir / "held.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(field32(wav, 24), 44100u);
    EXPECT_EQ(field32(wav, 40), 21168u * 4);
    EXPECT_EQ(wav.size(), 44u + 21168 * 4);
    EXPECT_EQ(field32(wav, 4), wav.size() - 8);

    // The note ramps up from silence over 128 frames, then holds 8192 at the
    // level of volume 64, pan 128: trunc(127 x 127 / 255) = 63 on the left,
    // trunc(127 x 128 / 255) = 63 on the right.
    EXPECT_EQ(sampleAt(wav, 0), 0);
    std::int16_t held =
        static_cast<std::int16_t>(std::nearbyint(8192.0 * static_cast<float>(63 * double{1.0f / 255.0f})));
    EXPECT_EQ(held, 2024);
    for (std::size_t frame : {128u, 5000u, 21167u}) {
        EXPECT_EQ(sampleAt(wav, 2 * frame), held) << frame;
        EXPECT_EQ(sampleAt(wav, 2 * frame + 1), held) << frame;
    }

    // The same input gives the same bytes, and nothing is left beside them.
    ASSERT_EQ(xm2wav(dir / "held.xm " + dir / "again.wav").exitCode, 0);
    EXPECT_EQ(readBytes(dir / "again.wav"), wav);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"again.wav", "held.wav", "held.xm"}));
}

TEST(Xm2wav, SecondsAndRate)
{
    ScratchFolder dir;
    writeBytes(dir / "rate.xm", writeXm(heldNote()));
    ASSERT_EQ(xm2wav(dir / "rate.xm " + dir / "rate.wav --seconds 3.5 --rate 22050").exitCode, 0);
    std::vector<std::uint8_t> wav = readBytes(dir / "rate.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(field32(wav, 24), 22050u);
    EXPECT_EQ(field32(wav, 40), 77175u * 4); // 3.5 s: past the primed ring and the song's loop
}

// To a pipe, "-" or /dev/stdout: one header whose sizes are the largest
// value, then the samples, the same as a file's.
TEST(Xm2wav, StreamsToAPipe)
{
    ScratchFolder dir;
    writeBytes(dir / "held.xm", writeXm(heldNote()));
    ASSERT_EQ(xm2wav(dir / "held.xm " + dir / "file.wav --seconds 1").exitCode, 0);
    const std::vector<std::uint8_t> file = readBytes(dir / "file.wav");
    ASSERT_EQ(file.size(), 44u + 44100 * 4);
    for (const char* out : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(out);
        ToolRun run = xm2wav(dir / "held.xm " + out + " --seconds 1 | cat >" + dir / "piped.wav");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::vector<std::uint8_t> piped = readBytes(dir / "piped.wav");
        ASSERT_EQ(piped.size(), file.size());
        EXPECT_EQ(field32(piped, 4), 0xFFFFFFFFu);
        EXPECT_EQ(field32(piped, 40), 0xFFFFFFFFu);
        EXPECT_TRUE(std::equal(piped.begin() + 44, piped.end(), file.begin() + 44));
        EXPECT_TRUE(std::equal(piped.begin() + 8, piped.begin() + 40, file.begin() + 8));
    }
}

// A module that asks for what the player does not do: a pattern loop in
// pattern 1, which the order table plays first, and an instrument with a
// volume envelope; pattern 2 is stored but never played.
XmModule askingForMore()
{
    XmModule m = heldNote();
    m.channelCount = 2;
    m.patterns[0].cells.push_back({1, 1, {0, 0, 0, 0xE, 0x60}});
    m.patterns.push_back(XmPattern(4, {{2, 1, {0, 0, 0, 0xE, 0x63}}}));
    m.patterns.push_back(XmPattern(4, {{0, 0, {0, 0, 0, 0x2, 0x01}}}));
    m.orders = {1, 0, 1};
    m.instruments[0].volumePointCount = 2;
    m.instruments[0].volumeEnvelopeFlags = 1;
    return m;
}

TEST(Xm2wavCheck, ListsWhatThePlayerIgnoresWithItsCountAndFirstPlace)
{
    ScratchFolder dir;
    writeBytes(dir / "more.xm", writeXm(askingForMore()));
    ToolRun run = xm2wav("--check " + dir / "more.xm");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output,
              dir / "more.xm" +
                  ": 2 channels, 3 orders, 3 patterns, 1 instruments, Amiga periods\n"
                  // 12 rows of 6 ticks of 882 frames without the loop; with it 13 + 4 + 10
                  // (order 2 loops from channel 2's E60 of order 1).
                  "length: 1.4 s on the intro's level, 3.2 s in a full tracker\n"
                  // The held note from order 1 on: 14 of the 27 rows; E6x: 9 of them.
                  "ignores            volume envelopes: 1 instrument, first instrument 1; 52% of the song\n"
                  "ignores            pattern loop E6x: 2 cells, first at order 0, pattern 1, row 2, channel 2; 33% of "
                  "the song\n"
                  "verdict: 2 ignored, 0 read differently: the module will not sound as it does in a full "
                  "tracker\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"more.xm"}); // --check writes nothing

    // A render says the same in one line, and still renders.
    run = xm2wav(dir / "more.xm " + dir / "more.wav");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors,
              "xm2wav: ignores: pattern loop E6x (2 cells), volume envelopes (1 instrument); see --check\n");
    EXPECT_GT(readBytes(dir / "more.wav").size(), 44u);
}

// One cell of each command the player plays, then of each it ignores or
// reads differently, on rows 0.. of one channel.
struct CommandCase {
    XmCell cell;
    const char* finding; // null: played as written
};

const CommandCase commandCases[] = {
    {{0, 0, 0, 0x1, 0x02}, nullptr},  // portamento up
    {{49, 1, 0, 0x3, 0x08}, nullptr}, // tone portamento to a note
    {{0, 0, 0, 0x4, 0x44}, nullptr},  // vibrato
    {{0, 0, 0, 0x6, 0x01}, nullptr},  // vibrato and volume slide
    {{0, 0, 0, 0xA, 0x10}, nullptr},  // volume slide
    {{0, 0, 0, 0xC, 0x40}, nullptr},  // set volume up to 40
    {{0, 0, 0, 0xF, 0x06}, nullptr},  // speed
    {{0, 0, 0, 0xF, 0x7D}, nullptr},  // BPM
    {{0, 0, 0, 0x14, 0x00}, nullptr}, // key off on the first tick
    {{0, 0, 0x40, 0, 0}, nullptr},    // volume column: set volume
    {{0, 0, 0x60, 0, 0}, nullptr},    // a slide without a step
    {{0, 0, 0x85, 0, 0}, nullptr},    // fine slides
    {{0, 0, 0x95, 0, 0}, nullptr},
    {{0, 0, 0xA4, 0, 0}, nullptr}, // vibrato speed and depth
    {{0, 0, 0xB4, 0, 0}, nullptr},
    {{0, 0, 0xC4, 0, 0}, nullptr}, // set pan
    {{0, 0, 0xF4, 0, 0}, nullptr}, // a glide without a note
    {{0, 0, 0, 0x0, 0x37}, "arpeggio 0xy"},
    {{0, 0, 0, 0x2, 0x01}, "portamento down 2xx"},
    {{0, 0, 0, 0x5, 0x01}, "tone portamento + volume slide 5xy"},
    {{0, 0, 0, 0x7, 0x11}, "tremolo 7xy"},
    {{0, 0, 0, 0x8, 0x80}, "set panning 8xx"},
    {{0, 0, 0, 0x9, 0x10}, "sample offset 9xx"},
    {{0, 0, 0, 0xB, 0x00}, "position jump Bxx"},
    {{0, 0, 0, 0xE, 0x11}, "fine portamento up E1x"},
    {{0, 0, 0, 0xE, 0x21}, "fine portamento down E2x"},
    {{0, 0, 0, 0xE, 0x31}, "glissando control E3x"},
    {{0, 0, 0, 0xE, 0x41}, "vibrato waveform E4x"},
    {{0, 0, 0, 0xE, 0x51}, "set finetune E5x"},
    {{0, 0, 0, 0xE, 0x60}, "pattern loop E6x"},
    {{0, 0, 0, 0xE, 0x71}, "tremolo waveform E7x"},
    {{0, 0, 0, 0xE, 0x93}, "retrigger E9x"},
    {{0, 0, 0, 0xE, 0xA1}, "fine volume slide up EAx"},
    {{0, 0, 0, 0xE, 0xB1}, "fine volume slide down EBx"},
    {{0, 0, 0, 0xE, 0xC3}, "note cut ECx"},
    {{0, 0, 0, 0xE, 0xD3}, "note delay EDx"},
    {{0, 0, 0, 0xE, 0xE1}, "pattern delay EEx"},
    {{0, 0, 0, 0x10, 0x20}, "set global volume Gxx"},
    {{0, 0, 0, 0x11, 0x01}, "global volume slide Hxy"},
    {{0, 0, 0, 0x15, 0x08}, "set envelope position Lxx"},
    {{0, 0, 0, 0x19, 0x01}, "panning slide Pxy"},
    {{0, 0, 0, 0x1B, 0x13}, "multi retrigger Rxy"},
    {{0, 0, 0, 0x1D, 0x11}, "tremor Txy"},
    {{0, 0, 0, 0x21, 0x11}, "extra fine portamento up X1x"},
    {{0, 0, 0, 0x21, 0x21}, "extra fine portamento down X2x"},
    {{49, 1, 0, 0x5, 0x00}, "a note with 5xy"},
    {{49, 1, 0xF4, 0, 0}, "a note with the volume-column glide Fx"},
    {{0, 0, 0x61, 0, 0}, "volume-column slides 6x, 7x, Dx, Ex"},
    {{0, 0, 0xB0, 0, 0}, "volume-column vibrato A0, B0"},
    {{0, 0, 0, 0xC, 0x41}, "set volume Cxx above C40"},
    {{0, 0, 0, 0x14, 0x03}, "key off Kxx after the first tick"},
    {{0, 0, 0, 0xF, 0x00}, "speed F00"},
    // Commands outside the format, which only other trackers define.
    {{0, 0, 0, 0xE, 0x00}, "E0x"},
    {{0, 0, 0, 0xE, 0x81}, "E8x"},
    {{0, 0, 0, 0x12, 0x01}, "Ixx"},
    {{0, 0, 0, 0x21, 0x91}, "X9x"},
    {{0, 0, 0, 0x23, 0x01}, "Zxx"},
};

TEST(Xm2wavCheck, NamesEveryCommandThePlayerIgnoresAndNoneItPlays)
{
    XmModule played = heldNote();
    XmModule ignored = heldNote();
    played.patterns[0].rowCount = ignored.patterns[0].rowCount = 64;
    for (const CommandCase& c : commandCases) {
        XmPattern& pattern = (c.finding ? ignored : played).patterns[0];
        pattern.cells.push_back({static_cast<int>(pattern.cells.size()), 0, c.cell});
    }
    ScratchFolder dir;
    writeBytes(dir / "played.xm", writeXm(played));
    writeBytes(dir / "ignored.xm", writeXm(ignored));

    ToolRun run = xm2wav("--check " + dir / "played.xm");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(lines(run.output), 3) << run.output;
    EXPECT_NE(run.output.find("verdict: this player plays everything the module asks for\n"), std::string::npos);

    run = xm2wav("--check " + dir / "ignored.xm");
    EXPECT_EQ(run.exitCode, 3);
    int row = 1; // row 0 holds the held note
    for (const CommandCase& c : commandCases) {
        if (!c.finding)
            continue;
        // The note with 5xy further down is a 5xy cell as well.
        const bool counted5xy = std::string(c.finding) == "tone portamento + volume slide 5xy";
        const std::string first = std::string(c.finding) + ": " + (counted5xy ? "2 cells" : "1 cell") +
            ", first at order 0, pattern 0, row " + std::to_string(row++) + ", channel 1";
        EXPECT_NE(run.output.find(first), std::string::npos) << first << " not in\n" << run.output;
    }
    EXPECT_EQ(lines(run.output), row - 1 + 3);
}

// --check on either level names exactly the effects the command table says
// that level does not play, and docs/music.md shows the same table.
TEST(Xm2wavCheck, FollowsTheCommandTableOnBothLevels)
{
    XmModule m = heldNote();
    m.patterns[0].rowCount = 128;
    std::vector<const CommandEntry*> entries;
    for (const CommandEntry& entry : commandTable()) {
        if (entry.kind != CommandKind::effect)
            continue;
        Note cell{0, 0, 0, 0, 0};
        cell.effect = static_cast<std::uint8_t>(entry.effect == foreignEffect ? 0x23 : entry.effect);
        // K00: a later key-off is a reading of its own.
        cell.effectParam = static_cast<std::uint8_t>(entry.digit >= 0           ? entry.digit << 4 | 1
                                                         : entry.effect == 0x14 ? 0
                                                                                : 1);
        m.patterns[0].cells.push_back(
            {static_cast<int>(entries.size()) + 1, 0, {0, 0, 0, cell.effect, cell.effectParam}});
        entries.push_back(&entry);
    }
    ScratchFolder dir;
    writeBytes(dir / "all.xm", writeXm(m));
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "intro");
        ToolRun run = xm2wav(std::string("--check ") + (full ? "--full " : "") + dir / "all.xm");
        EXPECT_EQ(run.exitCode, 3);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const LevelReading& reading = full ? entries[i]->full : entries[i]->intro;
            const std::string place = "row " + std::to_string(i + 1) + ", channel 1";
            EXPECT_EQ(run.output.find(place) != std::string::npos, reading.support != Support::plays)
                << entries[i]->code << "\n"
                << run.output;
        }
    }
    std::ifstream doc(MUSIC_DOC);
    ASSERT_TRUE(doc) << MUSIC_DOC;
    const std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(commandTableMarkdown()), std::string::npos) << commandTableMarkdown();
}

TEST(Xm2wavCheck, InstrumentSettingsCountInstrumentsWithSamples)
{
    XmModule m = heldNote();
    m.instruments.push_back(XmInstrument{}); // no samples: its settings cannot sound
    XmInstrument panned = XmInstrument::single(XmSample::pcm8({1}));
    panned.panningPointCount = 2;
    panned.panningEnvelopeFlags = 3;
    panned.vibratoDepth = 4;
    m.instruments.push_back(panned);
    m.instruments.push_back(panned);
    ScratchFolder dir;
    writeBytes(dir / "envelopes.xm", writeXm(m));
    ToolRun run = xm2wav("--check " + dir / "envelopes.xm");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(
        run.output.find("ignores            panning envelopes: 2 instruments, first instrument 3; 0% of the song\n"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("ignores            auto-vibrato: 2 instruments, first instrument 3; 0% of the song\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("volume envelopes"), std::string::npos) << run.output;
}

// Every way to fail: the exit code, the reason in one line, and no file
// written or spoiled (the output, if it was there, stays as it was).
TEST(Xm2wav, FailsClearlyAndLeavesNoBrokenFile)
{
    struct Case {
        const char* name;
        std::string arguments; // IN is the module below, OUT an existing old file
        int exitCode;
        std::string message; // within the one line on standard error
        std::vector<std::uint8_t> (*module)();
    };
    const auto held = [] { return writeXm(heldNote()); };
    ScratchFolder dir;
    const std::string in = dir / "in.xm";
    const std::string out = dir / "out.wav";
    const std::vector<Case> cases = {
        {"a folder as input", quoted(dir.path()) + " " + out, 2, "cannot read " + dir.path() + ": Is a directory",
         held},
        {"no such input", dir / "missing.xm " + out, 2, "cannot read " + dir / "missing.xm: No such file or directory",
         held},
        {"not a module", in + " " + out, 2, in + ": not an XM file: no 'Extended Module: ' signature",
         [] {
             return std::vector<std::uint8_t>{'M', 'T', 'h', 'd'};
         }},
        {"64 channels", in + " " + out, 2, in + ": 32 channels at most; this file has 64",
         [] {
             XmModule m = heldNote();
             m.channelCountField = 64;
             return writeXm(m);
         }},
        {"23 samples", in + " " + out, 2,
         in + ": instrument 5 has 23 samples; this level plays at most 16 (the full level",
         [] {
             XmModule m = heldNote();
             m.instruments.insert(m.instruments.begin(), 4, XmInstrument{});
             m.instruments[4].sampleCountField = 23;
             return writeXm(m);
         }},
        {"version 1.01", in + " " + out, 2, in + ": XM version 0x0101; this player reads versions 0x0102 to 0x0104",
         [] {
             XmModule m = heldNote();
             m.version = 0x0101;
             return writeXm(m);
         }},
        {"an endless input", "/dev/zero " + out, 2, "/dev/zero: not an XM file", held},
        {"the module as its own output", in + " " + dir.path() + "/./in.xm", 1, "is the module itself", held},
        {"a folder as output", in + " " + quoted(dir.path()), 1, "cannot write " + dir.path() + ": Is a directory",
         held},
        {"no such folder", in + " " + dir / "none/out.wav", 1,
         "cannot write " + dir / "none/out.wav: No such file or directory", held},
        {"an empty output name", in + " ''", 1, "the output file name is empty", held},
        {"an empty module name", "'' " + out, 1, "the module file name is empty", held},
        {"a full disk", in + " /dev/full", 1, "cannot write /dev/full: No space left on device", held},
        {"a file size limit mid-render", // the shell's limit stands for a disk running full
         in + " " + out + " --seconds 60", 1, "cannot write " + out + ": File too large", held},
        {"--check with OUT", "--check " + in + " " + out, 1, "--check takes one module", held},
        {"--check with --seconds", "--check " + in + " --seconds 2", 1, "--check renders nothing", held},
        {"unknown option", in + " " + out + " --loud", 1, "unknown option --loud", held},
    };
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(in, c.module());
        writeBytes(out, old);
        const bool limited = c.message.find("File too large") != std::string::npos;
        const std::string command =
            limited ? "ulimit -f 64; trap '' XFSZ; exec " + xm2wav() + " " + c.arguments : xm2wav() + " " + c.arguments;
        ToolRun run = runTool(command);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(lines(run.errors), 1) << run.errors;
        EXPECT_EQ(readBytes(out), old);
        EXPECT_EQ(readBytes(in), c.module());
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.xm", "out.wav"}));
    }
}

// Interrupted while rendering (Ctrl-C, a termination, kill -9): the old
// output stays; the temporary file beside it goes, after kill -9 with the
// next run to the same output. The
// render, 32 voices for an hour at 192 kHz, takes far longer than the test.
TEST(Xm2wav, AnInterruptedRenderKeepsTheOldFile)
{
    XmModule voices32 = heldNote();
    voices32.channelCount = 32;
    for (int channel = 1; channel < 32; ++channel)
        voices32.patterns[0].cells.push_back({0, channel, {49, 1, 0, 0, 0}});
    for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        ScratchFolder dir;
        writeBytes(dir / "in.xm", writeXm(voices32));
        writeBytes(dir / "out.wav", {'o', 'l', 'd'});
        std::string path = xm2wav(), in = dir / "in.xm", out = dir / "out.wav", seconds = "--seconds", hour = "3600",
                    rate = "--rate", hz = "192000";
        char* argv[] = {path.data(), in.data(),   out.data(), seconds.data(),
                        hour.data(), rate.data(), hz.data(),  nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
        // Wait until the temporary file holds the first megabyte: the render is under way.
        const auto rendering = [&] {
            for (const std::string& name : dir.names())
                if (name.starts_with("out.wav.part-"))
                    return std::filesystem::file_size(dir / name) > 0;
            return false;
        };
        for (int i = 0; i < 6000 && !rendering(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(rendering());
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_EQ(readBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(dir.names().size(), signal == SIGKILL ? 3u : 2u);
        // The next run to the same file clears what the killed one left.
        EXPECT_EQ(runTool(xm2wav() + " " + in + " " + out + " --seconds 1").exitCode, 0);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.xm", "out.wav"}));
    }
}

TEST(Xm2wav, Arguments)
{
    EXPECT_EQ(xm2wav("--help").exitCode, 0);
    for (const char* args : {"", "only.xm", "a.xm b.wav --seconds", "a.xm b.wav --seconds -1", "a.xm b.wav --rate 1000",
                             "a.xm b.wav --rate 44100.5", "--builtin", "--check", "--check --builtin x.xm"})
        EXPECT_EQ(xm2wav(args).exitCode, 1) << args;
}

} // namespace
