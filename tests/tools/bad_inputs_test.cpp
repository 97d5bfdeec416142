// Each tool's bad inputs, one table per tool: the exit code, the message
// that says what was wrong (then the usage, for a bad argument), and the
// files left in the folder it ran in, which holds one file, "file", before.
#include "tests/tools/run_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs each command-line tool through the shell with a table of arguments and checks three things
// for every row: the exit code, a piece of the printed text and the exact names left in the
// folder. Each test hands its table to expectCases, which gives every row a new scratch folder, so
// rows cannot affect one another and their order does not matter. Some tables also hold rows that
// succeed, which show that the same checks notice files when a tool does write them.
struct Case {
    // Pasted into the command unquoted, so the shell splits it into words; '' passes one empty
    // argument, while an empty string passes none.
    std::string arguments; // run in the scratch folder
    int exitCode;
    // Matched as a substring; an empty one matches whatever is printed.
    std::string message;           // in what the tool prints
    // Subfolders count as names of their own, so a created folder must be listed beside its files.
    std::vector<std::string> left; // besides "file"
};

// Tells a command line the tool rejects from `failed`, where the arguments were accepted but the
// work could not be done. Only this code requires the usage text.
constexpr int badArguments = 2;
constexpr int failed = 1;

void expectCases(const std::string& tool, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(tool + " " + c.arguments);
        ScratchFolder dir;
        // Gives the rows an ordinary file to collide with: a path such as file/out.xm then fails
        // with "Not a directory".
        writeBytes(dir / "file", {'x'});
        // The cd makes relative names in the arguments land in the scratch folder. runTool keeps
        // the printed text in another folder, so its capture files never show up in dir.names().
        ToolRun run = runTool("cd " + quoted(dir.path()) + " && " + tool + " " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        // Success is expected to speak on standard output and failure on standard error, so a
        // message on the wrong stream fails the row.
        const std::string said = c.exitCode == 0 ? run.output : run.errors;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (c.exitCode == badArguments) {
            // The leading newline means that the usage must start a line after some other text;
            // usage alone, with no message before it, would not match.
            EXPECT_NE(run.errors.find("\nusage: "), std::string::npos) << run.errors;
        }
        std::vector<std::string> left = c.left;
        // The file put there at the start must still be present. Sorting follows, because names()
        // returns sorted names and the vectors are compared in order.
        left.push_back("file");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(dir.names(), left);
    }
}

// The case tables keep one case a line.
// clang-format off
TEST(ComposeIntro, BadInputsFailClearlyAndWriteNothing)
{
    // The first two rows succeed. Channel 4 is the first value past the range 0..3. /dev/full can
    // be opened but refuses every write, so that row reaches an error that appears only while
    // writing.
    expectCases(COMPOSE_INTRO, {
        {"--help", 0, "usage: compose-intro OUT.xm", {}},
        {"out.xm --solo 2", 0, "", {"out.xm"}},
        {"", badArguments, "compose-intro: no output file named", {}},
        {"''", badArguments, "compose-intro: the output file name is empty", {}},
        {"--bogus", badArguments, "compose-intro: unknown option --bogus", {}},
        {"out.xm --bogus", badArguments, "compose-intro: unknown option --bogus", {}},
        {"a.xm b.xm", badArguments, "compose-intro: one output file only; also given: b.xm", {}},
        {"out.xm --solo", badArguments, "compose-intro: --solo takes a channel 0..3", {}},
        {"out.xm --solo 4", badArguments, "compose-intro: --solo takes a channel 0..3", {}},
        {".", failed, "compose-intro: cannot write .: Is a directory", {}},
        {"none/out.xm", failed, "compose-intro: cannot write none/out.xm: No such file or directory", {}},
        {"file/out.xm", failed, "compose-intro: cannot write file/out.xm: Not a directory", {}},
        {"/dev/full", failed, "compose-intro: cannot write /dev/full: No space left on device", {}},
    });
}

const std::vector<std::string> sevenPngs = {"environmentTexture.png", "ballTexture.png", "cubeTexture.png",
                                            "panelTexture.png",       "bandTexture.png", "logoTexture.png",
                                            "fontTexture.png"};

// Puts the folder before each name with a slash, the form in which names() reports nested files:
// "new/deep" and "logoTexture.png" give "new/deep/logoTexture.png".
std::vector<std::string> under(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder + "/" + name);
    return paths;
}

TEST(TexturesTool, BadInputsFailClearlyAndWriteNothing)
{
    std::vector<std::string> created = under("new/deep", sevenPngs);
    // Neither folder exists beforehand, so the tool has to create both levels. That makes nine new
    // names, seven images and two folders; their order here is free, as expectCases sorts them.
    created.insert(created.end(), {"new", "new/deep"});
    expectCases(TEXTURES_TOOL, {
        {"--help", 0, "usage: morvelants-textures DIR", {}},
        {"new/deep", 0, "", created},
        {"", badArguments, "morvelants-textures: no folder named", {}},
        {"''", badArguments, "morvelants-textures: the folder name is empty", {}},
        {"a b", badArguments, "morvelants-textures: one folder only; also given: b", {}},
        {"--bogus", badArguments, "morvelants-textures: unknown option --bogus", {}},
        {"file", failed, "morvelants-textures: cannot create file: Not a directory", {}},
        {"file/sub", failed, "morvelants-textures: cannot create file/sub: Not a directory", {}},
    });
}

TEST(ArtworkTool, BadInputsFailClearlyAndWriteNothing)
{
    // As with the textures, the good row needs two missing folder levels created, and the last two
    // rows meet the ordinary file, once as the folder itself and once as its parent.
    expectCases(ARTWORK_TOOL, {
        {"--help", 0, "usage: morvelants-artwork DIR", {}},
        {"new/deep", 0, "", {"new", "new/deep", "new/deep/font.bmp", "new/deep/logo.bmp", "new/deep/morvelants.ico"}},
        {"", badArguments, "morvelants-artwork: no folder named", {}},
        {"''", badArguments, "morvelants-artwork: the folder name is empty", {}},
        {"a b", badArguments, "morvelants-artwork: one folder only; also given: b", {}},
        {"--bogus", badArguments, "morvelants-artwork: unknown option --bogus", {}},
        {"file", failed, "morvelants-artwork: cannot create file: Not a directory", {}},
        {"file/sub", failed, "morvelants-artwork: cannot create file/sub: Not a directory", {}},
    });
}

TEST(CaptureTool, BadInputsFailClearlyAndWriteNothing)
{
    // Every row must leave the folder as it was. A value of 0 for --fps is a whole number but
    // outside 1 to 10000, so its message adds the range. Asking for second 5 with --exit-at 3 is
    // well formed, so it ends with `failed` and not `badArguments`; the same holds for the two
    // outputs that cannot be written.
    expectCases(CAPTURE_TOOL, {
        {"", badArguments, "morvelants-capture: no --frame T OUT.png or --video OUT given", {}},
        {"--frame", badArguments, "morvelants-capture: --frame needs a time and an output file", {}},
        {"--frame x a.png", badArguments, "morvelants-capture: --frame needs a time in seconds, not 'x'", {}},
        {"--frame 1 ''", badArguments, "morvelants-capture: the output file name is empty", {}},
        {"--frame 1 a.png --fps x", badArguments,
         "morvelants-capture: --fps needs a whole number of frames per second, not 'x'", {}},
        {"--frame 1 a.png --fps", badArguments, "morvelants-capture: --fps needs a value", {}},
        {"--frame 1 a.png --size 640", badArguments,
         "morvelants-capture: --size needs WIDTHxHEIGHT in pixels, such as 640x480, not '640'", {}},
        {"--frame 1 a.png --leave-out metaballs,foo", badArguments,
         "morvelants-capture: --leave-out takes metaballs, panel and text, not 'foo'", {}},
        {"--frame 1 a.png --bogus", badArguments, "morvelants-capture: unknown option --bogus", {}},
        {"--frame 1 a.png extra", badArguments, "morvelants-capture: unexpected argument 'extra'", {}},
        {"--frame 1 a.png --fps 0", badArguments,
         "morvelants-capture: --fps needs a whole number of frames per second, not '0' (1 to 10000)", {}},
        {"--frame 5 a.png --exit-at 3", failed, "morvelants-capture: the frame could not be rendered", {}},
        {"--frame 0 none/a.png --size 64x48", failed,
         "morvelants-capture: cannot write none/a.png: No such file or directory", {}},
        {"--frame 0 /dev/full --size 64x48", failed, "morvelants-capture: cannot write /dev/full: No space left on device",
         {}},
    });
}

// clang-format on

} // namespace
