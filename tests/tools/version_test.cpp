// Every tool answers --version with its name and the build's version, alone
// or among other arguments, and then does nothing else.
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvelants_version.h"

namespace {

struct Tool {
    std::string path;
    std::string name;
    std::string otherArguments; // what would otherwise write a file
};

TEST(Tools, VersionIsPrintedAndNothingWritten)
{
    const std::vector<Tool> tools = {
        {COMPOSE_INTRO, "compose-intro", "out.xm"},   {TEXTURES_TOOL, "morvelants-textures", "out"},
        {ARTWORK_TOOL, "morvelants-artwork", "out"},  {CAPTURE_TOOL, "morvelants-capture", "--frame 8 out.png"},
        {XM2WAV_TOOL, "xm2wav", "--builtin out.wav"},
    };
    for (const Tool& tool : tools)
        for (const std::string& arguments : {std::string("--version"), tool.otherArguments + " --version"}) {
            SCOPED_TRACE(tool.name + " " + arguments);
            ScratchFolder dir;
            const ToolRun run = runTool("cd " + quoted(dir.path()) + " && " + tool.path + " " + arguments);
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(run.output, tool.name + " " + MORVELANTS_VERSION + "\n");
            EXPECT_EQ(run.errors, "");
            EXPECT_TRUE(dir.names().empty());
        }
}

} // namespace
