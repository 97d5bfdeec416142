// morvelants-capture --video through FFmpeg's real libraries, read back with
// Debian's ffprobe and ffmpeg: the streams asked for, pictures equal to the
// frame captures of the same passes, sound equal to xm2wav --builtin.
#include "tools/capture/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string capture = MORVELANTS_CAPTURE;

// A folder of the test's own, named by process so that runs side by side
// keep to their own files.
struct Folder {
    fs::path path;
    explicit Folder(const std::string& name)
        : path(fs::path(::testing::TempDir()) / (name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct Output {
    int exitCode = -1;
    std::string text;
};

// Runs a shell command; its standard output, and its exit code.
Output run(const std::string& command)
{
    Output output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.text.append(buffer, n);
    const int status = pclose(pipe);
    output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ffprobe's view of one stream ("v:0", "a:0"): key=value per line.
std::map<std::string, std::string> probe(const std::string& file, const char* stream)
{
    const Output output = run("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
                              " -show_entries stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,"
                              "sample_rate,channels -of default=noprint_wrappers=1 " +
                              file);
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = output.text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// Every picture decoded to RGB, top row first, one after another.
std::string decodedPictures(const std::string& file)
{
    return run("ffmpeg -v error -i " + file + " -map 0:v -f rawvideo -pix_fmt rgb24 -").text;
}

// The sound decoded to 16-bit stereo, interleaved, little-endian.
std::string decodedSound(const std::string& file)
{
    return run("ffmpeg -v error -i " + file + " -map 0:a -f s16le -").text;
}

CapturedFrame frameCapture(CaptureRequest request, long long pass)
{
    request.time = static_cast<double>(pass) / request.framesPerSecond;
    CapturedFrame frame;
    EXPECT_TRUE(captureFrame(request, frame)) << "pass " << pass;
    return frame;
}

std::string picture(const std::string& pictures, long long index, int width, int height)
{
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    return pictures.size() >= (index + 1) * size ? pictures.substr(index * size, size) : std::string();
}

bool same(const std::string& picture, const CapturedFrame& frame)
{
    return picture.size() == frame.rgb.size() &&
        std::equal(frame.rgb.begin(), frame.rgb.end(), picture.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// Peak signal-to-noise ratio over R, G and B, in dB.
double psnr(const std::string& picture, const CapturedFrame& frame)
{
    if (picture.size() != frame.rgb.size() || picture.empty())
        return 0.0;
    double squares = 0.0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const double d = static_cast<double>(static_cast<std::uint8_t>(picture[i])) - frame.rgb[i];
        squares += d * d;
    }
    const double mse = squares / static_cast<double>(picture.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Of 16-bit little-endian samples, over the first `count` of each, in dB.
double signalToNoise(const std::string& decoded, const std::string& original, std::size_t count)
{
    if (decoded.size() < 2 * count || original.size() < 2 * count)
        return 0.0;
    auto sample = [](const std::string& bytes, std::size_t i) {
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                                             static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    };
    double signal = 0.0, noise = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double o = sample(original, i);
        const double d = sample(decoded, i) - o;
        signal += o * o;
        noise += d * d;
    }
    return noise == 0.0 ? 99.0 : 10.0 * std::log10(signal / noise);
}

// The names in a folder, sorted.
std::vector<std::string> names(const Folder& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder.path))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// Waits for the child's end, at most `seconds` (a hang guard: then it is
// killed); its wait status.
int waitFor(pid_t child, int seconds)
{
    int status = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST(LosslessVideo, PicturesAreTheFrameCapturesAndSoundIsTheIntrosOwnToTheFadesEnd)
{
    const Folder folder("lossless-video");
    const std::string video = folder / "intro.mkv";
    const std::string errors = folder / "errors.txt";
    ASSERT_EQ(run(capture + " --video " + video + " --fps 10 --size 160x120 --exit-at 4 2>" + errors).exitCode, 0)
        << readFile(errors);
    EXPECT_EQ(readFile(errors).find("frame"), std::string::npos); // no progress line off a terminal
    EXPECT_EQ(names(folder), (std::vector<std::string>{"errors.txt", "intro.mkv"}));

    auto picture0 = probe(video, "v:0");
    EXPECT_EQ(picture0["codec_name"], "ffv1");
    EXPECT_EQ(picture0["width"], "160");
    EXPECT_EQ(picture0["height"], "120");
    EXPECT_EQ(picture0["r_frame_rate"], "10/1");
    auto sound0 = probe(video, "a:0");
    EXPECT_EQ(sound0["codec_name"], "flac");
    EXPECT_EQ(sound0["sample_rate"], "44100");
    EXPECT_EQ(sound0["channels"], "2");

    // Escape at 4 s (pass 40); the intro ends when the one-second fade has
    // run out, on the last picture.
    const long long pictures = std::stoll(picture0["nb_read_frames"]);
    EXPECT_GE(pictures, 51);
    EXPECT_LE(pictures, 52);

    CaptureRequest request;
    request.framesPerSecond = 10;
    request.width = 160;
    request.height = 120;
    request.exitAt = 4.0;
    const std::string decoded = decodedPictures(video);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(pictures) * 160 * 120 * 3);
    for (long long pass : {0LL, 30LL, 40LL, 45LL, pictures - 1})
        EXPECT_TRUE(same(picture(decoded, pass, 160, 120), frameCapture(request, pass))) << "picture " << pass;

    // 4,410 frames of sound per picture, from the first byte on those of xm2wav.
    const std::string sound = decodedSound(video);
    EXPECT_EQ(sound.size(), static_cast<std::size_t>(pictures) * 4410 * 4);
    const std::string wav = folder / "builtin.wav";
    ASSERT_EQ(run(std::string(XM2WAV) + " --builtin " + wav + " --seconds 10").exitCode, 0);
    const std::string rendered = readFile(wav);
    ASSERT_GE(rendered.size(), 44 + sound.size());
    EXPECT_TRUE(rendered.compare(44, sound.size(), sound) == 0);
}

// With --fade-music the music falls linearly from the exit pass to silence
// one second later, as the picture fades; before it, it is the intro's own.
TEST(LosslessVideo, TheMusicFadesWithThePictureWhenAsked)
{
    const Folder folder("fading-video");
    const std::string video = folder / "intro.mkv";
    ASSERT_EQ(run(capture + " --video " + video + " --fps 10 --size 32x24 --exit-at 4 --fade-music").exitCode, 0);
    const std::string sound = decodedSound(video);
    const std::string wav = folder / "builtin.wav";
    ASSERT_EQ(run(std::string(XM2WAV) + " --builtin " + wav + " --seconds 10").exitCode, 0);
    const std::string rendered = readFile(wav).substr(44);
    ASSERT_GE(sound.size(), 220500u * 4);
    ASSERT_GE(rendered.size(), sound.size());
    auto sample = [](const std::string& bytes, std::size_t i) {
        return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                         static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    };
    const std::size_t fadeStart = 176400; // pass 40 of 10 a second
    std::size_t wrong = 0, loud = 0;
    for (std::size_t i = 0; i < sound.size() / 2; ++i) {
        const double gain = std::clamp(1.0 - (static_cast<double>(i / 2) - fadeStart) / 44100.0, 0.0, 1.0);
        wrong += sample(sound, i) != std::lround(sample(rendered, i) * gain);
        loud += i / 2 >= fadeStart + 44100 && sample(sound, i) != 0;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(loud, 0u);
    EXPECT_NE(sample(rendered, 2 * (fadeStart + 44100) + 100), 0); // the intro's own music goes on there
}

TEST(LosslessVideo, ByDefaultOnePassOfTheSongThenTheExitFade)
{
    const Folder folder("default-video");
    const std::string video = folder / "intro.mkv";
    ASSERT_EQ(run(capture + " --video " + video + " --fps 10 --size 32x24").exitCode, 0);

    // xm2wav stops where the song first loops back; the fade starts there.
    const std::string wav = folder / "song.wav";
    ASSERT_EQ(run(std::string(XM2WAV) + " --builtin " + wav).exitCode, 0);
    const std::string song = readFile(wav).substr(44);
    const double loopTime = static_cast<double>(song.size()) / 4 / 44100;
    const long long pictures = std::stoll(probe(video, "v:0")["nb_read_frames"]);
    EXPECT_GE(pictures, std::llround(loopTime * 10) + 11) << "loop at " << loopTime << " s";
    EXPECT_LE(pictures, std::llround(loopTime * 10) + 12) << "loop at " << loopTime << " s";

    // The song to its loop, then on into its second pass during the fade.
    const std::string sound = decodedSound(video);
    EXPECT_EQ(sound.size(), static_cast<std::size_t>(pictures) * 4410 * 4);
    EXPECT_TRUE(sound.compare(0, song.size(), song) == 0);
}

// A 16:9 video holds the 4:3 picture between black bars: its middle is,
// exactly, the capture at 1440x1080.
TEST(LosslessVideo, At16To9ThePictureLiesBetweenBlackBars)
{
    const Folder folder("wide-video");
    const std::string video = folder / "wide.mkv";
    ASSERT_EQ(run(capture + " --video " + video + " --seconds 8.5 --fps 2 --size 1920x1080").exitCode, 0);
    const std::string last = run("ffmpeg -v error -i " + video +
                                 " -map 0:v -vf 'select=eq(n\\,16)' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -")
                                 .text;
    ASSERT_EQ(last.size(), 1920u * 1080 * 3);
    CaptureRequest request;
    request.framesPerSecond = 2;
    request.width = 1440;
    request.height = 1080;
    const CapturedFrame own = frameCapture(request, 16);
    std::string middle, bars;
    for (std::size_t y = 0; y < 1080; ++y) {
        middle += last.substr((y * 1920 + 240) * 3, 1440 * 3);
        bars += last.substr(y * 1920 * 3, 240 * 3) + last.substr((y * 1920 + 1680) * 3, 240 * 3);
    }
    EXPECT_TRUE(same(middle, own));
    EXPECT_EQ(bars.find_first_not_of('\0'), std::string::npos);
}

TEST(LossyVideo, Mp4PicturesAreCloseToTheirOwnPassesAndTheStreamsAreTheLengthAsked)
{
    const Folder folder("lossy-video");
    const std::string video = folder / "intro.mp4";
    ASSERT_EQ(run(capture + " --video " + video + " --seconds 6 --fps 10 --size 320x240").exitCode, 0);

    auto pictures = probe(video, "v:0");
    EXPECT_EQ(pictures["codec_name"], "h264");
    EXPECT_EQ(pictures["pix_fmt"], "yuv420p");
    EXPECT_EQ(pictures["width"], "320");
    EXPECT_EQ(pictures["height"], "240");
    EXPECT_EQ(pictures["r_frame_rate"], "10/1");
    EXPECT_EQ(pictures["nb_read_frames"], "60");
    EXPECT_EQ(probe(video, "a:0")["codec_name"], "aac");

    // AAC's last frame of 1,024 is decoded whole; its priming is cut off, so
    // the sound lines up with xm2wav's: 33 dB of signal to noise where it
    // does, 25 dB a single sample out, below 0 dB a codec frame out.
    const std::string sound = decodedSound(video);
    EXPECT_GE(sound.size(), 6u * 44100 * 4);
    EXPECT_LT(sound.size(), (6u * 44100 + 1024) * 4);
    const std::string wav = folder / "builtin.wav";
    ASSERT_EQ(run(std::string(XM2WAV) + " --builtin " + wav + " --seconds 7").exitCode, 0);
    EXPECT_GE(signalToNoise(sound, readFile(wav).substr(44), 6 * 44100 * 2), 20.0);

    // Each picture is closer to its own pass than to either neighbour, and
    // at least 30 dB from it.
    CaptureRequest request;
    request.framesPerSecond = 10;
    request.width = 320;
    request.height = 240;
    const std::string decoded = decodedPictures(video);
    for (long long pass : {35LL, 40LL, 55LL}) {
        const std::string shown = picture(decoded, pass, 320, 240);
        const double own = psnr(shown, frameCapture(request, pass));
        EXPECT_GE(own, 30.0) << "picture " << pass;
        EXPECT_GT(own, psnr(shown, frameCapture(request, pass - 1))) << "picture " << pass;
        EXPECT_GT(own, psnr(shown, frameCapture(request, pass + 1))) << "picture " << pass;
    }
}

// Every format the capture writes: its codecs, its colour tags in full, and
// the picture at 8 s within 30 dB of the frame captured alone (at 640x480,
// the size the quality is stated for; 4:2:0 loses more on smaller ones).
TEST(LossyVideo, EveryFormatAtItsQualityWithItsColourTagged)
{
    const Folder folder("formats");
    struct Case {
        const char* extension;
        const char* picture;
        const char* sound;
        const char* pixels;
        const char* options;
    };
    const Case cases[] = {
        {".mp4", "h264", "aac", "yuv420p", ""},  {".mov", "h264", "aac", "yuv420p", ""},
        {".ts", "h264", "aac", "yuv420p", ""},   {".avi", "h264", "mp3", "yuv420p", ""},
        {".webm", "vp9", "opus", "yuv420p", ""}, {".mpg", "mpeg2video", "mp2", "yuv420p", ""},
        {".mkv", "ffv1", "flac", "bgr0", ""},    {".mp4", "h264", "aac", "yuv444p10le", "--archival"},
    };
    CaptureRequest request;
    request.framesPerSecond = 25;
    const CapturedFrame at8 = frameCapture(request, 200);
    for (const Case& c : cases) {
        const std::string video = folder / (std::string("intro") + c.extension);
        ASSERT_EQ(run(capture + " --video " + video + " --seconds 8.04 --fps 25 " + c.options).exitCode, 0)
            << c.extension;
        const Output tags = run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,"
                                "color_range,color_space,color_transfer,color_primaries -of csv=p=0 " +
                                video);
        const bool rgb = std::string(c.pixels) == "bgr0";
        const std::string colour = rgb ? "pc,gbr,iec61966-2-1,bt709" : "tv,smpte170m,iec61966-2-1,bt709";
        const std::string line = tags.text.substr(0, tags.text.find('\n'));
        EXPECT_EQ(line.substr(0, line.find_last_not_of(',') + 1),
                  std::string(c.picture) + "," + c.pixels + "," + colour)
            << c.extension << " " << c.options;
        EXPECT_EQ(probe(video, "a:0")["codec_name"], c.sound) << c.extension;
        const std::string shown = run("ffmpeg -v error -i " + video +
                                      " -map 0:v -vf 'select=eq(n\\,200)' -fps_mode passthrough -f rawvideo "
                                      "-pix_fmt rgb24 -")
                                      .text;
        const double quality = psnr(shown, at8);
        EXPECT_GE(quality, rgb ? 99.0 : 30.0) << c.extension << " " << c.options;
        std::printf("%s %s: %.1f dB at 8 s\n", c.extension, c.options, quality);
        fs::remove(video);
    }
}

TEST(Video, TheSameArgumentsGiveTheSamePicturesAndSound)
{
    const Folder folder("same-video");
    std::string digests[2];
    for (int i = 0; i < 2; ++i) {
        const std::string video = folder / ("run" + std::to_string(i) + ".mp4");
        ASSERT_EQ(run(capture + " --video " + video + " --seconds 4 --fps 15 --size 96x64").exitCode, 0);
        digests[i] = run("ffmpeg -v error -i " + video + " -f framemd5 -").text;
    }
    EXPECT_GT(digests[0].size(), 1000u);
    EXPECT_EQ(digests[0], digests[1]);
}

TEST(Video, AProgressLineOnATerminal)
{
    const Folder folder("progress-video");
    const std::string video = folder / "intro.mkv";
    // script(1) gives the capture a terminal and copies what it writes there.
    const Output shown =
        run("script -qec '" + capture + " --video " + video + " --seconds 1 --fps 10 --size 32x24' /dev/null");
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.text.find("frame 10 of 10"), std::string::npos) << shown.text;
}

TEST(Video, FailuresSayWhatIsWrongInOneLineAndLeaveNoFile)
{
    const Folder folder("failing-video");
    fs::create_directory(folder / "folder.mp4");
    const std::string errors = folder / "errors.txt";
    struct Case {
        std::string output;
        std::string options;
        int exitCode; // 2: a bad argument
        const char* what;
    };
    const Case cases[] = {
        {folder / "a.mp4", "--fps 0", 2, "a rate of 0"},
        {folder / "a.mp4", "--size 0x10", 2, "an empty picture"},
        {folder / "a.mp4", "--seconds -1", 2, "a negative length"},
        {folder / "a.mp4", "--exit-at soon", 2, "a time that is no number"},
        {folder / "a.mp4", "--frames 3", 2, "an unknown option"},
        {folder / "a.xyz", "--seconds 1", 2, "a format outside the list"},
        {folder / "a.wav", "--seconds 1", 2, "a format that holds no picture"},
        {folder / "a.mp4", "--size 641x481", 2, "an odd size for 4:2:0"},
        {folder / "a.mp4", "--size 1x1", 2, "a single pixel for 4:2:0"},
        {folder / "a.mpg", "--fps 7", 2, "a rate MPEG-2 lacks"},
        {folder / "a.mpg", "--size 4096x2160", 2, "a side MPEG-2 cannot write"},
        {folder / "a.mkv", "--archival", 2, "archival H.264 for another format"},
        {folder / "missing/a.mp4", "--seconds 1", 1, "a folder that does not exist"},
        {folder / "folder.mp4", "--seconds 1", 1, "a folder in place of a file"},
    };
    for (const Case& c : cases) {
        const Output result = run(capture + " --video " + c.output + " " + c.options + " 2>" + errors);
        // One line that says what is wrong; after a bad argument, the usage.
        const std::string message = readFile(errors);
        const std::size_t lineEnd = message.find('\n');
        EXPECT_TRUE(message.rfind("morvelants-capture: ", 0) == 0 && lineEnd != std::string::npos)
            << c.what << ": " << message;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        if (c.exitCode == 2) {
            EXPECT_EQ(message.compare(lineEnd + 1, 7, "usage: "), 0) << c.what << ": " << message;
        } else {
            EXPECT_EQ(lineEnd, message.size() - 1) << c.what << ": " << message;
        }
        EXPECT_EQ(names(folder), (std::vector<std::string>{"errors.txt", "folder.mp4"})) << c.what;
    }
}

// A day-long capture, interrupted once its temporary file is being written
// (Ctrl-C, a termination, the terminal closed, Ctrl-\), dies of the signal
// at once and leaves nothing; a file of the user's that is named as the old
// temporary file was stays.
TEST(Video, AnInterruptedCaptureLeavesNoFile)
{
    const Folder folder("interrupted-video");
    const std::string video = folder / "intro.mp4";
    std::ofstream(video + ".part") << "mine";
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            freopen("/dev/null", "w", stderr);
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            execl(capture.c_str(), capture.c_str(), "--video", video.c_str(), "--seconds", "86400", "--size", "64x48",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto writing = [&] {
            for (const std::string& name : names(folder))
                if (name.starts_with("intro.mp4.part-") && fs::file_size(folder / name) > 0)
                    return true;
            return false;
        };
        for (int i = 0; i < 600 && !writing(); ++i)
            usleep(100000);
        EXPECT_TRUE(writing());
        kill(child, signal);
        const int status = waitFor(child, 60);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
        EXPECT_EQ(names(folder), std::vector<std::string>{"intro.mp4.part"}) << "signal " << signal;
    }
    EXPECT_EQ(readFile(video + ".part"), "mine");
}

// Two captures to one file at once: each writes a temporary file of its own,
// so both succeed and the file is whole, the one or the other.
TEST(Video, TwoCapturesToOneFileAtOnce)
{
    const Folder folder("two-videos");
    const std::string video = folder / "intro.mkv";
    const std::string sizes[2] = {"96x72", "64x48"};
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            execl(capture.c_str(), capture.c_str(), "--video", video.c_str(), "--seconds", "20", "--fps", "10",
                  "--size", sizes[i].c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    for (pid_t child : children) {
        const int status = waitFor(child, 300);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(names(folder), std::vector<std::string>{"intro.mkv"});
    auto picture = probe(video, "v:0");
    const std::string size = picture["width"] + "x" + picture["height"];
    EXPECT_TRUE(size == sizes[0] || size == sizes[1]) << size;
    EXPECT_EQ(picture["nb_read_frames"], "200");
    EXPECT_EQ(decodedPictures(video).size(), 200u * std::stoi(picture["width"]) * std::stoi(picture["height"]) * 3);
}

// A write that fails (here a file size limit, as a full disk) ends a day-long
// capture when it happens, with the reason, and leaves nothing.
TEST(Video, AWriteFailureEndsTheCaptureAtOnce)
{
    const Folder folder("full-video");
    const std::string video = folder / "intro.mkv";
    const std::string errors = folder.path.string() + "-errors.txt";
    const Output result = run("ulimit -f 2048; trap '' XFSZ; exec " + capture + " --video " + video +
                              " --seconds 86400 --size 64x48 2>" + errors);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(readFile(errors).find("File too large"), std::string::npos) << readFile(errors);
    EXPECT_TRUE(names(folder).empty());
    fs::remove(errors);
}
