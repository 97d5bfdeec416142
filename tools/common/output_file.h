#pragma once
// Input and output files of the command-line tools. Outputs are written
// whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target only once it is complete. A failed write, Ctrl-C,
// Ctrl-\, a closed terminal or a termination signal removes the temporary
// file; a kill -9 leaves it (and the target as it was) until the next output
// to the same target, which removes the temporary files of writers that have
// died. The temporary file is created anew, never opened if it exists, under a
// name of its own (TARGET.part-PID-RANDOM), so writers side by side never
// share one and the last to finish puts its file in place.
//
// A target that is no regular file (standard output as "-", a pipe, a
// terminal, /dev/null) cannot be replaced and is written directly; a
// symbolic link stays and the file it names is replaced.
//
// Every failure comes with its reason: "cannot write out.wav: No space left
// on device". One output is open at a time.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

struct OutputFile {
    std::string path;          // as the user named it
    std::string temporaryPath; // empty when written directly
    std::string targetPath;    // what the temporary file is renamed to
    std::FILE* file = nullptr;
    int failure = 0; // errno of the first write that failed
};

// False, with the reason in `error`, for an empty name, a folder, or a place
// that cannot be written.
bool startOutputFile(OutputFile& output, const std::string& path, std::string& error);

// fwrite, keeping the reason of the first failure for finishOutputFile; once
// a write has failed the rest are dropped.
void writeOutput(OutputFile& output, const void* data, std::size_t bytes);

// True when the output goes straight to a pipe, terminal or device: it
// cannot be read back or rewound.
bool isStreamed(const OutputFile& output);

// Writes out what is buffered and puts the file in place; false with the
// reason (the temporary file is then removed and the target left as it was).
bool finishOutputFile(OutputFile& output, std::string& error);

// Abandons the output: the temporary file is closed and removed.
void abandonOutputFile(OutputFile& output);

// startOutputFile, the bytes, finishOutputFile.
bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

// Creates the folder (and those above it) when it does not exist; false with
// the reason for an empty name, a file in the way or no permission.
bool makeFolder(const std::string& path, std::string& error);

// The command line of a tool called as "TOOL DIR". True with `folder` set;
// false with `exitCode` set once it has answered: --help prints the usage on
// standard output (0), a bad use prints "TOOL: reason" and the usage on
// standard error (2).
bool readFolderArgument(int argc, char** argv, const char* tool, const char* usage, std::string& folder, int& exitCode);

// The whole of an input file of at most maxBytes; false with "cannot read
// PATH: reason" (a folder, or an endless device such as /dev/zero, included).
bool readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes, std::string& error);

// True when both names lead to the same existing file.
bool sameFile(const std::string& a, const std::string& b);
