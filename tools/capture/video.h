#pragma once
// The whole intro as a video: every main-loop pass drawn once, in order, at
// exactly fps passes per second (picture k shows k / fps s), with the sound
// the intro gives its sound device from musicStart on, sample 0 at time 0,
// picture and sound encoded together as they are made (tools/capture/encoder.h).
// Main thread only; needs no display.
#include "tools/capture/capture.h"

#include <functional>
#include <string>

struct VideoRequest {
    CaptureRequest capture; // rate, size, layers and exit time; capture.time is not looked at
    // The length; 0: until the intro ends, which without an exit time is one
    // pass of the song (until it first loops back) and the exit fade after it.
    double seconds = 0.0;
    std::string output;
    bool archival = false;  // H.264 in 4:4:4 at 10 bits (tools/capture/encoder.h)
    bool fadeMusic = false; // the music fades out with the picture over the exit fade, to silence
};

// After every picture, with the pictures done and the pictures in all.
using VideoProgress = std::function<void(long long picturesDone, long long picturesInAll)>;

// Writes the video through the tools' output files (tools/common/output_file.h):
// to a temporary file of its own beside output, put in place once complete.
// False, with a one-line reason in `error`, when the request is out of range,
// the format or size cannot be encoded, the intro or its music cannot start
// or the file cannot be written; output is left as it was then. Ctrl-C and
// the termination signals remove the temporary file and end the process.
bool captureVideo(const VideoRequest& request, const VideoProgress& progress, std::string& error);
