/*
 * Carries an output from startOutputFile through writeOutput to finishOutputFile or
 * abandonOutputFile, with the OutputFile holding the state between calls. An empty temporaryPath
 * marks direct writing, and a failure kept from a write prevents the final rename. The signal
 * handler cannot reach that struct, so the temporary path is mirrored in pendingPath and
 * havePending, one pair for the whole process; a second output open at once would take the pair
 * over. The reading and folder helpers keep no state.
 */
#include "tools/common/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The temporary file being written, for the signal handler to remove.
char pendingPath[4096];
volatile std::sig_atomic_t havePending = 0;

extern "C" void removePendingAndDie(int signal)
{
    if (havePending)
        std::remove(pendingPath);
    // With the default action back, raising the signal again ends the process by that signal, so
    // whoever started the tool sees an interrupted run and not an ordinary exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void watchForSignals()
{
    static const bool installed = [] {
        std::signal(SIGINT, removePendingAndDie);
        std::signal(SIGTERM, removePendingAndDie);
#ifdef SIGHUP
        std::signal(SIGHUP, removePendingAndDie); // the terminal closed
#endif
#ifdef SIGQUIT
        std::signal(SIGQUIT, removePendingAndDie); // Ctrl-\ on a terminal
#endif
        return true;
    }();
    (void)installed;
}

void setPending(const std::string& path)
{
    // Cleared before the copy, so that a signal arriving halfway cannot remove a file under a
    // half-written name; set again only when the path and its terminating zero are in place.
    havePending = 0;
    if (path.size() >= sizeof pendingPath)
        return; // left behind if a signal comes
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    havePending = 1;
}

// Returns false in every case, so callers can report and return in one statement. A reason of 0
// names no error and gets a general message.
bool failed(std::string& error, const std::string& what, const std::string& path, int reason)
{
    error = what + " " + path + ": " + (reason != 0 ? std::strerror(reason) : "input/output error");
    return false;
}

// The temporary file's name tells who writes it: TARGET.part-PID-RANDOM, so
// that a later run can tell the leftovers of a writer that was killed
// (kill -9, a crash, a power cut) from a file still being written.
constexpr const char* partMarker = ".part-";

long processId()
{
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// Leans towards alive: a process that exists but may not be queried counts as running, so its file
// stays. On POSIX, signal 0 sends nothing and only tests for existence.
bool processAlive(long id)
{
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#endif
}

std::string temporaryName(const std::string& target)
{
    static std::mt19937 random{std::random_device{}()};
    char suffix[48];
    // The eight fixed hex digits are what removeLeftovers checks for. The longest suffix is 6 + 20
    // + 1 + 8 characters and the zero, 36 of the 48 bytes.
    std::snprintf(suffix, sizeof suffix, "%s%ld-%08x", partMarker, processId(), static_cast<unsigned>(random()));
    return target + suffix;
}

// Removes the temporary files beside `target` whose writers have died. A
// name of another form, or one whose writer is alive, stays.
void removeLeftovers(const std::string& target)
{
    const fs::path targetPath(target);
    const std::string prefix = targetPath.filename().string() + partMarker;
    fs::path folder = targetPath.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code failure;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* digits = name.c_str() + prefix.size();
        char* dash = nullptr;
        // For out.wav.part-4242-0a1b2c3d, strtol reads 4242 and stops at the dash, with 8
        // characters after it. Ids of 0 or less are refused, as kill takes them for process
        // groups.
        const long writer = std::strtol(digits, &dash, 10);
        if (dash == digits || *dash != '-' || writer <= 0 || std::strlen(dash + 1) != 8 || processAlive(writer))
            continue;
        std::error_code ignored;
        if (entry->is_regular_file(ignored))
            fs::remove(entry->path(), ignored);
    }
}

} // namespace

bool startOutputFile(OutputFile& output, const std::string& path, std::string& error)
{
    output = OutputFile{};
    output.path = path;
    if (path.empty()) {
        error = "no output file named";
        return false;
    }
    if (path == "-") {
        output.file = stdout;
        return true;
    }
    std::error_code ignored;
    const fs::file_status status = fs::status(path, ignored);
    if (fs::is_directory(status))
        return failed(error, "cannot write", path, EISDIR);
    // status follows links, so a link to a device is treated as the device and written directly.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        output.file = std::fopen(path.c_str(), "wb");
        return output.file || failed(error, "cannot write", path, errno);
    }

    output.targetPath = path;
    // Renaming onto a link would replace the link itself, so the target becomes the file it leads
    // to, and the temporary file is made beside that file. canonical needs an existing file, hence
    // the second test.
    if (fs::is_symlink(fs::symlink_status(path, ignored)) && fs::exists(status))
        output.targetPath = fs::canonical(path, ignored).string();
    watchForSignals();
    removeLeftovers(output.targetPath);
    // Mode x makes fopen fail when the name exists; only that failure draws another random name,
    // up to 16 tries in all. Other reasons, such as a missing folder, would not change with the
    // name.
    for (int attempt = 0; attempt < 16 && !output.file; ++attempt) {
        output.temporaryPath = temporaryName(output.targetPath);
        output.file = std::fopen(output.temporaryPath.c_str(), "wbx");
        if (!output.file && errno != EEXIST)
            break;
    }
    if (!output.file) {
        output.temporaryPath.clear();
        return failed(error, "cannot write", path, errno);
    }
    setPending(output.temporaryPath);
    return true;
}

void writeOutput(OutputFile& output, const void* data, std::size_t bytes)
{
    if (output.failure != 0)
        return;
    // A failure of 0 means none, so EIO stands in when a short write leaves errno at 0.
    if (std::fwrite(data, 1, bytes, output.file) != bytes)
        output.failure = errno != 0 ? errno : EIO;
}

bool isStreamed(const OutputFile& output)
{
    return output.file && output.temporaryPath.empty();
}

bool finishOutputFile(OutputFile& output, std::string& error)
{
    int reason = output.failure;
    bool written = reason == 0;
    // Buffered bytes can still fail here or in fclose, as on a full disk, so both are checked
    // before the rename. Standard output is flushed but stays open.
    if (written && (std::fflush(output.file) != 0 || std::ferror(output.file))) {
        written = false;
        reason = errno;
    }
    if (output.file != stdout && std::fclose(output.file) != 0 && written) {
        written = false;
        reason = errno;
    }
    // Cleared so that abandonOutputFile, called below on failure, does not close the file a second
    // time.
    output.file = nullptr;
    // std::filesystem::rename, not std::rename: on Windows only it replaces a file already there.
    if (written && !output.temporaryPath.empty()) {
        std::error_code renamed;
        std::filesystem::rename(output.temporaryPath, output.targetPath, renamed);
        if (renamed) {
            written = false;
            // On Windows the code is a system error number; its default condition gives the errno
            // value that strerror knows.
            reason = renamed.default_error_condition().value();
        }
    }
    if (!written) {
        abandonOutputFile(output);
        return failed(error, "cannot write", output.path, reason);
    }
    // Cleared only after the rename, since until then a signal must still find the temporary
    // file's name.
    havePending = 0;
    output.temporaryPath.clear();
    return true;
}

void abandonOutputFile(OutputFile& output)
{
    if (output.file && output.file != stdout)
        std::fclose(output.file);
    output.file = nullptr;
    if (!output.temporaryPath.empty())
        std::remove(output.temporaryPath.c_str());
    havePending = 0;
    output.temporaryPath.clear();
}

bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    OutputFile output;
    if (!startOutputFile(output, path, error))
        return false;
    writeOutput(output, bytes.data(), bytes.size());
    return finishOutputFile(output, error);
}

bool makeFolder(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "no folder named";
        return false;
    }
    std::error_code reason;
    fs::create_directories(path, reason);
    if (reason) {
        error = "cannot create " + path + ": " + reason.message();
        return false;
    }
    if (!fs::is_directory(path, reason))
        return failed(error, "cannot write into", path, ENOTDIR);
    return true;
}

bool readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::error_code ignored;
    if (fs::is_directory(path, ignored))
        return failed(error, "cannot read", path, EISDIR);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return failed(error, "cannot read", path, errno);
    bytes.clear();
    std::uint8_t chunk[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // bytes never grows past maxBytes, so the subtraction cannot wrap. With maxBytes 100000, a
        // full first chunk of 65536 leaves 34464, and a second chunk of 34465 or more is refused.
        if (count > maxBytes - bytes.size()) {
            std::fclose(file);
            error = "cannot read " + path + ": larger than " + std::to_string(maxBytes >> 20) + " MB";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    // Taken before fclose, which may change errno.
    const int reason = errno;
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read || failed(error, "cannot read", path, reason);
}

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ignored;
    return fs::equivalent(a, b, ignored);
}

bool readFolderArgument(int argc, char** argv, const char* tool, const char* usage, std::string& folder, int& exitCode)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        exitCode = 0;
        return false;
    }
    // --help counts only as the sole argument: with a folder after it, the call is refused as
    // having one argument too many. A lone - passes as a folder name.
    const char* reason = nullptr;
    std::string detail;
    if (argc < 2) {
        reason = "no folder named";
    } else if (argc > 2) {
        reason = "one folder only; also given: ";
        detail = argv[2];
    } else if (argv[1][0] == '\0') {
        reason = "the folder name is empty";
    } else if (argv[1][0] == '-' && argv[1][1] != '\0') {
        reason = "unknown option ";
        detail = argv[1];
    }
    if (reason) {
        std::fprintf(stderr, "%s: %s%s\n%s", tool, reason, detail.c_str(), usage);
        exitCode = 2;
        return false;
    }
    folder = argv[1];
    return true;
}
