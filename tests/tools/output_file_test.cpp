// The tools' file helpers where the tools' own runs cannot reach them: an
// endless input, and an output that is a symbolic link.
#include "tests/tools/run_tool.h"
#include "tools/common/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
