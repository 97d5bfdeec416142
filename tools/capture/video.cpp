// The intro's pictures and sound into one video file. The sound leads: the
// player renders block after block (tools/xm2wav/render.h, the very bytes
// the sound device is given), and after each block the pictures whose time
// it has reached are drawn, so both streams reach the encoder in time order.
// The encoder works on a thread of its own, a few pictures behind the
// drawing, so that one picture is encoded while the next is drawn; what waits
// for it is bounded, so nothing piles up however long the video.
//   1. The plan: how many pictures, how much sound
//   2. The encoding thread
//   3. Drawing and queueing
#include "tools/capture/video.h"

#include "music/song.h"
#include "music/stream.h"
#include "tools/capture/encoder.h"
#include "tools/common/output_file.h"
#include "tools/xm2wav/render.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t soundRate = 44100; // the intro's sound device
constexpr double longestSong = 600.0;     // where a song that never loops is cut
constexpr double longestVideo = 86400.0;

// ---- 1. The plan: how many pictures, how much sound ------------------------

// Frames of sound from the song's start to where it first loops back.
std::int64_t songLength(Song& song)
{
    const auto limit = static_cast<std::int64_t>(longestSong * soundRate);
    return renderSong(song, soundRate, limit, true, [](const std::int16_t*, std::int64_t) { return true; });
}

// The pass on which the intro ends, found by a run that draws nothing;
// -1 when it could not start.
long long endingPass(const CaptureRequest& request)
{
    if (!startCapture(request))
        return -1;
    // The fade lasts a second from the exit pass.
    const long long limit = passForTime(request.exitAt, request.framesPerSecond) + 2LL * request.framesPerSecond;
    while (capturePass(false) && capturedPasses() <= limit) {}
    const long long last = capturedPasses() - 1;
    endCapture();
    return last;
}

struct Plan {
    CaptureRequest capture;
    long long pictures = 0;
    std::int64_t soundFrames = 0;
    std::int64_t fadeStart = -1; // the frame of sound the music's fade starts at; -1: none
};

bool plan(const VideoRequest& request, Song& song, Plan& result, std::string& error)
{
    result.capture = request.capture;
    CaptureRequest& capture = result.capture;
    const int fps = capture.framesPerSecond;
    if (request.seconds == 0.0 && capture.exitAt < 0.0)
        capture.exitAt = static_cast<double>(songLength(song)) / soundRate;
    long long pictures = request.seconds > 0.0 ? std::max(1LL, passForTime(request.seconds, fps)) : 0;
    if (capture.exitAt >= 0.0) {
        const long long last = endingPass(capture);
        if (last < 0) {
            error = "the intro could not start";
            return false;
        }
        pictures = pictures > 0 ? std::min(pictures, last + 1) : last + 1;
    }
    result.pictures = pictures;
    // As long as the pictures, to the nearest frame of sound.
    result.soundFrames = (pictures * soundRate * 2 + fps) / (2LL * fps);
    if (request.fadeMusic && capture.exitAt >= 0.0)
        result.fadeStart = passForTime(capture.exitAt, fps) * soundRate / fps;
    return true;
}

// ---- 2. The encoding thread -------------------------------------------------

// A picture (RGBA, bottom row first) or a block of sound (16-bit stereo).
struct EncodingJob {
    std::vector<std::uint8_t> picture;
    std::vector<std::int16_t> sound;
};

// The jobs go to the encoder in the order queued. Only the encoding thread
// calls the encoder from its start to its join.
struct EncodingThread {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<EncodingJob> jobs;
    std::vector<std::vector<std::uint8_t>> spareBuffers; // pictures' buffers, to be used again
    bool closing = false;                                // no more jobs will come
    bool failed = false; // the encoder failed or the video was abandoned: the jobs left are dropped
    std::thread thread;
};

constexpr std::size_t maxQueuedJobs = 3;

void encodeJobs(EncodingThread& encoding)
{
    std::unique_lock lock(encoding.mutex);
    for (;;) {
        encoding.changed.wait(lock, [&] { return !encoding.jobs.empty() || encoding.closing; });
        if (encoding.jobs.empty())
            return;
        EncodingJob job = std::move(encoding.jobs.front());
        encoding.jobs.pop_front();
        const bool dropped = encoding.failed;
        encoding.changed.notify_all(); // there is room again
        lock.unlock();
        const bool encoded = dropped ||
            (job.picture.empty() ? encodeSound(job.sound.data(), static_cast<std::int64_t>(job.sound.size() / 2))
                                 : encodePicture(job.picture.data()));
        lock.lock();
        encoding.failed = encoding.failed || !encoded;
        if (!job.picture.empty())
            encoding.spareBuffers.push_back(std::move(job.picture));
    }
}

// False once the encoder has failed.
bool queueJob(EncodingThread& encoding, EncodingJob job)
{
    std::unique_lock lock(encoding.mutex);
    encoding.changed.wait(lock, [&] { return encoding.jobs.size() < maxQueuedJobs || encoding.failed; });
    if (encoding.failed)
        return false;
    encoding.jobs.push_back(std::move(job));
    encoding.changed.notify_all();
    return true;
}

bool queuePicture(EncodingThread& encoding, const FrameView& frame)
{
    EncodingJob job;
    {
        const std::lock_guard lock(encoding.mutex);
        if (!encoding.spareBuffers.empty()) {
            job.picture = std::move(encoding.spareBuffers.back());
            encoding.spareBuffers.pop_back();
        }
    }
    job.picture.assign(frame.rgba, frame.rgba + static_cast<std::size_t>(frame.width) * frame.height * 4);
    return queueJob(encoding, std::move(job));
}

// With a fade from fadeStart on, the music falls linearly to silence over the
// exit fade's second, as the picture does.
bool queueSound(EncodingThread& encoding, const std::int16_t* samples, std::int64_t frames, std::int64_t firstFrame,
                std::int64_t fadeStart)
{
    std::vector<std::int16_t> sound(samples, samples + 2 * frames);
    if (fadeStart >= 0 && firstFrame + frames > fadeStart)
        for (std::int64_t i = 0; i < frames; ++i) {
            const double gain = std::clamp(1.0 - static_cast<double>(firstFrame + i - fadeStart) / soundRate, 0.0, 1.0);
            for (int channel = 0; channel < 2; ++channel)
                sound[2 * i + channel] = static_cast<std::int16_t>(std::lround(sound[2 * i + channel] * gain));
        }
    return queueJob(encoding, {{}, std::move(sound)});
}

// Waits for the jobs queued (all of them, unless `drop`) and ends the
// thread; false when the encoder failed.
bool endEncoding(EncodingThread& encoding, bool drop)
{
    {
        const std::lock_guard lock(encoding.mutex);
        encoding.closing = true;
        encoding.failed = encoding.failed || drop;
        encoding.changed.notify_all();
    }
    encoding.thread.join();
    return !encoding.failed;
}

// ---- 3. Drawing and queueing ------------------------------------------------

struct Run {
    const Plan& plan;
    const VideoProgress& progress;
    EncodingThread& encoding;
    long long picturesDone = 0;
    std::int64_t soundDone = 0;
    bool soundEnded = false;
    bool failed = false;
};

// Picture k is due once the sound has passed its start, k / fps s.
bool pictureDue(const Run& run)
{
    if (run.picturesDone >= run.plan.pictures)
        return false;
    return run.soundEnded || run.picturesDone * soundRate < run.soundDone * run.plan.capture.framesPerSecond;
}

void writeDuePictures(Run& run)
{
    while (!run.failed && pictureDue(run)) {
        capturePass(true);
        if (!queuePicture(run.encoding, capturedFrame())) {
            run.failed = true;
            return;
        }
        ++run.picturesDone;
        run.progress(run.picturesDone, run.plan.pictures);
    }
}

// A failure of the encoder (a full disk, say) stops the song's render at the
// next block, so the run ends when it happens.
bool encodeAll(Song& song, Run& run, std::string& error)
{
    renderSong(song, soundRate, run.plan.soundFrames, false, [&](const std::int16_t* samples, std::int64_t frames) {
        run.failed = run.failed || !queueSound(run.encoding, samples, frames, run.soundDone, run.plan.fadeStart);
        if (!run.failed) {
            run.soundDone += frames;
            writeDuePictures(run);
        }
        return !run.failed;
    });
    run.soundEnded = true;
    writeDuePictures(run);
    const bool encoded = endEncoding(run.encoding, run.failed);
    if (!encoded)
        error = encoderError();
    return encoded;
}

bool validRequest(const VideoRequest& request, std::string& error)
{
    if (!(request.seconds >= 0.0 && request.seconds <= longestVideo)) {
        error = "the length must lie between 0 and 86400 s";
        return false;
    }
    return true;
}

// The encoder is opened first, so that a format or size it refuses is told
// before the plan's runs through the intro.
bool encodeVideo(const VideoRequest& request, Song& song, const std::string& fileName, const VideoProgress& progress,
                 std::string& error)
{
    const CaptureRequest& asked = request.capture;
    if (!openEncoder(fileName,
                     {request.output, asked.width, asked.height, asked.framesPerSecond, soundRate, request.archival})) {
        error = encoderError();
        return false;
    }
    Plan planned;
    if (!plan(request, song, planned, error)) {
        abandonEncoder();
        return false;
    }
    const CaptureRequest& capture = planned.capture;
    if (!startCapture(capture)) {
        abandonEncoder();
        error = "the intro could not start";
        return false;
    }
    EncodingThread encoding;
    encoding.thread = std::thread(encodeJobs, std::ref(encoding));
    Run run{planned, progress, encoding};
    const bool encoded = encodeAll(song, run, error);
    endCapture();
    if (!encoded) {
        abandonEncoder();
        return false;
    }
    if (!finishEncoder()) {
        error = encoderError();
        return false;
    }
    return true;
}

} // namespace

bool captureVideo(const VideoRequest& request, const VideoProgress& progress, std::string& error)
{
    if (!validRequest(request, error))
        return false;
    // The song the intro plays, loaded as musicStart loads it.
    registerResourceStreamOps();
    Song* song = loadSong("XM");
    if (!song) {
        error = "the built-in module cannot be played";
        return false;
    }
    // The temporary file is made and put in place by the tools' one scheme;
    // FFmpeg's libraries write it by name (MP4's index is moved to the front
    // by reading the file again).
    OutputFile file;
    if (!startOutputFile(file, request.output, error)) {
        freeSong(song);
        return false;
    }
    const bool encoded =
        encodeVideo(request, *song, file.temporaryPath.empty() ? request.output : file.temporaryPath, progress, error);
    freeSong(song);
    if (!encoded) {
        abandonOutputFile(file);
        return false;
    }
    return finishOutputFile(file, error);
}
