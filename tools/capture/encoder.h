#pragma once
// A video file written with FFmpeg's libraries: one picture stream at a fixed
// frame rate and one 16-bit stereo sound stream. The container is the one
// the file name's extension names; the codecs are its usual ones (H.264 and
// AAC in .mp4), except Matroska (.mkv), which gets FFV1 on RGB and FLAC, an
// exact copy of picture and sound. Pictures are encoded as they come, so
// memory stays flat however long the video. One file at a time; main thread.
#include <cstdint>
#include <string>

struct EncoderSettings {
    std::string formatName; // the file name whose extension chooses the format
    int width = 640;
    int height = 480;
    int framesPerSecond = 60;
    int sampleRate = 44100;
};

// Creates `path` and writes the format's header. False when the format is
// unknown, FFmpeg has no encoder for its picture or sound, or `path` cannot
// be written; encoderError() tells which, and nothing is left open.
bool openEncoder(const std::string& path, const EncoderSettings& settings);

// The next picture, width x height RGBA, bottom row first (as OpenGL reads
// it back); picture k lasts from k / fps to (k + 1) / fps s.
bool encodePicture(const std::uint8_t* rgba);

// The next `frames` frames of sound, interleaved left, right.
bool encodeSound(const std::int16_t* samples, std::int64_t frames);

// Flushes both encoders, writes the trailer and closes the file.
bool finishEncoder();

// Closes the file without finishing it (after a failure or an interruption).
void abandonEncoder();

// One line: what the last failure was.
const std::string& encoderError();
