#pragma once
// Runs a command-line tool as a user would, through the shell, for the tools'
// tests: its exit code, what it wrote on standard output and error, and the
// files it left in a scratch folder of the test's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ToolRun {
    int exitCode; // -1 when a signal ended it
    std::string output;
    std::string errors;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh, empty folder for one test, removed when the test ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = testing::TempDir() + "tool_test_XXXXXX";
        path_ = mkdtemp(pattern.data()) ? pattern : std::string{};
        EXPECT_FALSE(path_.empty());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // Every name in the folder, subfolders included, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
            found.push_back(entry.path().lexically_relative(path_).string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::string path_;
};

// Runs `command` with sh -c; its standard output and error are kept.
inline ToolRun runTool(const std::string& command)
{
    ScratchFolder capture;
    const std::string outputFile = capture / "stdout";
    const std::string errorsFile = capture / "stderr";
    const int status = std::system(("( " + command + " ) >" + outputFile + " 2>" + errorsFile + " </dev/null").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(outputFile), readText(errorsFile)};
}

// Single quotes for the shell.
inline std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
