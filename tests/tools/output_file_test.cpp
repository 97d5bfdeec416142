// The tools' file helpers where the tools' own runs cannot reach them: an
// endless input, and an output that is a symbolic link.
#include "tests/tools/run_tool.h"
#include "tools/common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ReadWholeFile, AnEndlessInputStopsAtItsLimit)
{
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(readWholeFile("/dev/zero", std::size_t{1} << 20, bytes, error));
    EXPECT_EQ(error, "cannot read /dev/zero: larger than 1 MB");

    ScratchFolder dir;
    writeBytes(dir / "small", {1, 2, 3});
    ASSERT_TRUE(readWholeFile(dir / "small", 3, bytes, error)) << error;
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

// The link stays and the file it names is replaced, with nothing left beside it.
TEST(WriteWholeFile, ThroughASymbolicLink)
{
    ScratchFolder dir;
    std::filesystem::create_directory(dir / "real");
    writeBytes(dir / "real/target", {'o', 'l', 'd'});
    std::filesystem::create_symlink("real/target", dir / "link");
    std::string error;
    ASSERT_TRUE(writeWholeFile(dir / "link", std::vector<std::uint8_t>{'n', 'e', 'w'}, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(readBytes(dir / "real/target"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link", "real", "real/target"}));
}

// Temporary files are TARGET.part-PID-RANDOM: those of a writer that has died
// go with the next output to the target; a live writer's, another target's
// and names of any other form stay.
TEST(WriteWholeFile, RemovesTheLeftoversOfDeadWritersOnly)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());
    ScratchFolder dir;
    const std::vector<std::string> kept = {
        "out.wav.part",                        // the user's own
        "out.wav.part-" + alive + "-0123abcd", // a writer at work
        "out.wav.part-notes",
        "out.wav.part-" + dead + "-0123abcd.keep",
        "other.wav.part-" + dead + "-0123abcd",
    };
    for (const std::string& name : kept)
        writeBytes(dir / name, {1});
    writeBytes(dir / ("out.wav.part-" + dead + "-0123abcd"), {2});
    writeBytes(dir / ("out.wav.part-" + dead + "-89abcdef"), {3});
    std::string error;
    ASSERT_TRUE(writeWholeFile(dir / "out.wav", std::vector<std::uint8_t>{'n', 'e', 'w'}, error)) << error;
    std::vector<std::string> expected = kept;
    expected.push_back("out.wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected);
}

} // namespace
