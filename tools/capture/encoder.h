#pragma once
// A video file written with FFmpeg's libraries: one picture stream at a fixed
// frame rate and one 16-bit stereo sound stream, in the format the file
// name's extension names, from a list of formats tried here (each held to a
// quality, see encoder.cpp): .mp4, .mov, .ts and .avi get H.264 in 4:2:0
// (AAC; MP3 in .avi), .webm VP9 and Opus, .mpg MPEG-2 and MP2, .mkv an exact
// copy, FFV1 on RGB and FLAC. Every picture stream is tagged with its colour
// (BT.709 primaries, the sRGB curve, BT.601's matrix at limited range, or
// RGB at full range). Pictures are encoded as they come, so memory stays
// flat however long the video. One file at a time; main thread.
#include <cstdint>
#include <string>

struct EncoderSettings {
    std::string formatName; // the file name whose extension chooses the format
    int width = 640;
    int height = 480;
    int framesPerSecond = 60;
    int sampleRate = 44100;
    bool archival = false; // H.264 in 4:4:4 at 10 bits
};

// Empty when the format that fileName's extension names can take such
// pictures; otherwise what is wrong, with the rule: an extension outside the
// list (named), an odd size for a 4:2:0 format, a rate the codec lacks.
std::string videoFormatProblem(const std::string& fileName, int width, int height, int framesPerSecond, bool archival);

// Creates `path` and writes the format's header. False when the format is
// not one of the list, FFmpeg has no encoder for its picture or sound, or `path` cannot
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
