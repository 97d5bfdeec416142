// The video file through libavformat, libavcodec, libswscale and libswresample.
//   1. Choosing the codecs and formats
//   2. Opening the streams
//   3. Pictures, sound, packets
//   4. Finishing and closing
#include "tools/capture/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

struct EncodedStream {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr; // the encoder's input, reused for every picture or block of sound
    std::int64_t nextPts = 0; // in the codec's time base: pictures, or frames of sound
};

struct Encoder {
    EncoderSettings settings;
    AVFormatContext* format = nullptr;
    EncodedStream picture;
    EncodedStream sound;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    // Sound converted for the codec and not yet sent: every frame of sound
    // but the last must be soundFrameSize long.
    AVAudioFifo* convertedSound = nullptr;
    std::vector<std::uint8_t*> conversion; // swr_convert's output, one plane per channel (or one)
    int conversionFrames = 0;
    int soundFrameSize = 0;
    std::int64_t soundBitRate = 0;
    std::string error;
};
Encoder encoder;

constexpr AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
constexpr int variableSoundFrameSize = 4096;
constexpr int maxPictureThreads = 8;

bool fail(const std::string& what)
{
    encoder.error = "cannot write " + encoder.settings.formatName + ": " + what;
    return false;
}

bool failWith(const std::string& what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return fail(what + " (" + text + ")");
}

// ---- 1. Choosing the codecs and formats ------------------------------------

// The formats the capture writes, each tried and held to a quality: at
// 640x480 and 60 frames per second, at least 30 dB PSNR against the frames
// captured alone (the 4:2:0 formats lose most on the 1-pixel lines of the
// panel and the text's edges). The picture encoders' options are FFmpeg's
// names for them; every encoder runs on as many threads as it can use. x264
// looks 20 pictures ahead rather than 40: each one it holds is a picture
// (500 MB less at 3840x2160, 0.1 dB less).
struct VideoFormat {
    const char* extension;
    const char* container; // libavformat's name
    const char* picture;   // libavcodec's encoder names
    const char* sound;
    const char* pictureOptions;
    std::int64_t soundBitRate; // 0: lossless
};

constexpr VideoFormat videoFormats[] = {
    {".mp4", "mp4", "libx264", "aac", "crf=18:rc-lookahead=20", 192000},
    {".mov", "mov", "libx264", "aac", "crf=18:rc-lookahead=20", 192000},
    {".ts", "mpegts", "libx264", "aac", "crf=18:rc-lookahead=20", 192000},
    {".avi", "avi", "libx264", "libmp3lame", "crf=18:bf=0:rc-lookahead=20",
     192000},                                                      // AVI has no room for reordered pictures
    {".mkv", "matroska", "ffv1", "flac", "level=3:slicecrc=1", 0}, // exact: RGB and the samples themselves
    {".webm", "webm", "libvpx-vp9", "libopus", "crf=20:b=0:deadline=good:cpu-used=4:row-mt=1", 192000},
    {".mpg", "mpeg", "mpeg2video", "mp2", "flags=+qscale:global_quality=236:g=15:bf=2", 224000},
};

// For 4:4:4 H.264 at 10 bits: lossy but without the loss of colour detail
// 4:2:0 brings, for keeping rather than showing (few players play it).
constexpr const char* archivalOptions = "crf=10:rc-lookahead=20";

const VideoFormat* findFormat(const std::string& fileName)
{
    for (const VideoFormat& format : videoFormats) {
        const std::size_t length = std::strlen(format.extension);
        if (fileName.size() > length &&
            std::equal(format.extension, format.extension + length, fileName.end() - length,
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            return &format;
    }
    return nullptr;
}

bool lossy(const AVCodec* codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSY);
}

// A lossy codec gets 4:2:0 YUV, which every player shows (archival: 4:4:4
// at 10 bits); a lossless one the format nearest RGB, so that nothing is lost.
AVPixelFormat choosePixelFormat(const AVCodec* codec, bool archival)
{
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    const AVPixelFormat wanted = archival ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV420P;
    if (lossy(codec))
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == wanted)
                return *f;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_RGBA, 0, nullptr);
}

AVSampleFormat chooseSampleFormat(const AVCodec* codec)
{
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16)
            return *f;
    return codec->sample_fmts[0];
}

// The rate itself where the codec takes it (no resampling, so FLAC is
// exact); otherwise the lowest it takes above it, or else its highest (Opus
// has 48,000 Hz).
int chooseSampleRate(const AVCodec* codec, int rate)
{
    if (!codec->supported_samplerates)
        return rate;
    int above = 0, highest = 0;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        if (*r == rate)
            return rate;
        if (*r > rate && (above == 0 || *r < above))
            above = *r;
        highest = std::max(highest, *r);
    }
    return above != 0 ? above : highest;
}

// ---- 2. Opening the streams -------------------------------------------------

const AVCodec* findEncoder(const char* name, const char* what)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        fail(std::string("this FFmpeg has no ") + name + " encoder for its " + what);
    return codec;
}

bool openStream(EncodedStream& stream, const AVCodec* codec, AVDictionary** options, const char* what)
{
    if (encoder.format->oformat->flags & AVFMT_GLOBALHEADER)
        stream.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(stream.codec, codec, options);
    if (result < 0)
        return failWith(std::string("the ") + what + " encoder " + codec->name + " refused the settings", result);
    stream.stream = avformat_new_stream(encoder.format, nullptr);
    stream.frame = av_frame_alloc();
    if (!stream.stream || !stream.frame)
        return fail("out of memory");
    result = avcodec_parameters_from_context(stream.stream->codecpar, stream.codec);
    if (result < 0)
        return failWith(std::string("the ") + what + " stream", result);
    stream.stream->time_base = stream.codec->time_base;
    return true;
}

bool openPicture(const AVCodec* codec, const VideoFormat& format)
{
    AVCodecContext* context = avcodec_alloc_context3(codec);
    encoder.picture.codec = context;
    if (!context)
        return fail("out of memory");
    const EncoderSettings& settings = encoder.settings;
    context->width = settings.width;
    context->height = settings.height;
    context->time_base = {1, settings.framesPerSecond};
    context->framerate = {settings.framesPerSecond, 1};
    context->sample_aspect_ratio = {1, 1};
    context->pix_fmt = choosePixelFormat(codec, settings.archival);
    // Each thread of a frame-threaded encoder holds pictures of its own, so
    // memory grows with the threads as with the picture: 8 keeps a 4K video
    // within a few hundred MB on a machine of many cores. The count is fixed,
    // not the machine's: x264's output depends on it, and the same arguments
    // give the same bytes on every machine (the release's zip).
    context->thread_count = maxPictureThreads;
    // The frames are sRGB: BT.709's primaries, the sRGB curve. libswscale's
    // RGB to YUV is BT.601 at limited range; RGB stays at full range.
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_IEC61966_2_1;
    const bool rgb = av_pix_fmt_desc_get(context->pix_fmt)->flags & AV_PIX_FMT_FLAG_RGB;
    context->colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_SMPTE170M;
    context->color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    AVDictionary* options = nullptr;
    av_dict_parse_string(&options, settings.archival ? archivalOptions : format.pictureOptions, "=", ":", 0);

    const bool opened = openStream(encoder.picture, codec, &options, "picture");
    av_dict_free(&options);
    if (!opened)
        return false;
    encoder.picture.stream->avg_frame_rate = context->framerate;

    AVFrame* frame = encoder.picture.frame;
    frame->format = context->pix_fmt;
    frame->width = settings.width;
    frame->height = settings.height;
    encoder.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                                    context->pix_fmt, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                    nullptr, nullptr);
    if (!encoder.scaler || av_frame_get_buffer(frame, 0) < 0)
        return fail("out of memory");
    return true;
}

bool openSound(const AVCodec* codec)
{
    const int rate = encoder.settings.sampleRate;
    const int codecRate = chooseSampleRate(codec, rate);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    encoder.sound.codec = context;
    if (!context)
        return fail("out of memory");
    context->sample_fmt = chooseSampleFormat(codec);
    context->sample_rate = codecRate;
    context->time_base = {1, codecRate};
    av_channel_layout_copy(&context->ch_layout, &stereo);
    context->bit_rate = encoder.soundBitRate;
    if (!openStream(encoder.sound, codec, nullptr, "sound"))
        return false;

    encoder.soundFrameSize = context->frame_size > 0 ? context->frame_size : variableSoundFrameSize;
    AVFrame* frame = encoder.sound.frame;
    frame->format = context->sample_fmt;
    frame->sample_rate = codecRate;
    frame->nb_samples = encoder.soundFrameSize;
    av_channel_layout_copy(&frame->ch_layout, &stereo);
    encoder.convertedSound = av_audio_fifo_alloc(context->sample_fmt, 2, encoder.soundFrameSize);
    encoder.conversion.assign(av_sample_fmt_is_planar(context->sample_fmt) ? 2 : 1, nullptr);
    if (av_frame_get_buffer(frame, 0) < 0 || !encoder.convertedSound)
        return fail("out of memory");
    // At the same rate in and out, a change of sample format only: exact.
    AVChannelLayout input = stereo; // taken as non-const by this FFmpeg
    if (swr_alloc_set_opts2(&encoder.resampler, &context->ch_layout, context->sample_fmt, codecRate, &input,
                            AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
        swr_init(encoder.resampler) < 0)
        return fail("cannot convert the sound for its encoder");
    return true;
}

void closeStream(EncodedStream& stream)
{
    avcodec_free_context(&stream.codec);
    av_frame_free(&stream.frame);
    stream = EncodedStream{};
}

// Frees everything; the file is closed as it stands.
void release()
{
    closeStream(encoder.picture);
    closeStream(encoder.sound);
    sws_freeContext(encoder.scaler);
    encoder.scaler = nullptr;
    swr_free(&encoder.resampler);
    if (encoder.convertedSound)
        av_audio_fifo_free(encoder.convertedSound);
    encoder.convertedSound = nullptr;
    if (!encoder.conversion.empty())
        av_freep(&encoder.conversion[0]); // one block holds every plane
    encoder.conversion.clear();
    encoder.conversionFrames = 0;
    av_packet_free(&encoder.packet);
    if (encoder.format) {
        avio_closep(&encoder.format->pb);
        avformat_free_context(encoder.format);
        encoder.format = nullptr;
    }
}

// ---- 3. Pictures, sound, packets -------------------------------------------

// Sends a frame (none: the end of the stream) and writes every packet the
// encoder has ready.
bool send(EncodedStream& stream, const AVFrame* frame)
{
    int result = avcodec_send_frame(stream.codec, frame);
    if (result < 0)
        return failWith(std::string("the encoder ") + stream.codec->codec->name + " failed", result);
    for (;;) {
        result = avcodec_receive_packet(stream.codec, encoder.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return failWith(std::string("the encoder ") + stream.codec->codec->name + " failed", result);
        av_packet_rescale_ts(encoder.packet, stream.codec->time_base, stream.stream->time_base);
        encoder.packet->stream_index = stream.stream->index;
        result = av_interleaved_write_frame(encoder.format, encoder.packet);
        if (result < 0)
            return failWith("writing failed", result);
    }
}

// Sends the converted sound in whole frames; with `last`, what is left too,
// as a short frame where the codec takes one, else filled with silence.
bool sendConvertedSound(bool last)
{
    EncodedStream& sound = encoder.sound;
    const int size = encoder.soundFrameSize;
    const int capabilities = sound.codec->codec->capabilities;
    const bool shortLast = capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    for (;;) {
        const int available = av_audio_fifo_size(encoder.convertedSound);
        if (available == 0 || (available < size && !last))
            return true;
        if (av_frame_make_writable(sound.frame) < 0)
            return fail("out of memory");
        const int frames = av_audio_fifo_read(encoder.convertedSound, reinterpret_cast<void**>(sound.frame->data),
                                              std::min(available, size));
        sound.frame->nb_samples = frames;
        if (frames < size && !shortLast) {
            av_samples_set_silence(sound.frame->data, frames, size - frames, 2, sound.codec->sample_fmt);
            sound.frame->nb_samples = size;
        }
        sound.frame->pts = sound.nextPts;
        sound.nextPts += sound.frame->nb_samples;
        if (!send(sound, sound.frame))
            return false;
    }
}

// Converts 16-bit stereo (none: what the resampler still holds) for the codec.
bool convertSound(const std::int16_t* samples, int frames)
{
    const int room = swr_get_out_samples(encoder.resampler, frames);
    if (room > encoder.conversionFrames) {
        if (!encoder.conversion.empty() && encoder.conversion[0])
            av_freep(&encoder.conversion[0]);
        if (av_samples_alloc(encoder.conversion.data(), nullptr, 2, room, encoder.sound.codec->sample_fmt, 0) < 0)
            return fail("out of memory");
        encoder.conversionFrames = room;
    }
    const auto* input = reinterpret_cast<const std::uint8_t*>(samples);
    const int converted = swr_convert(encoder.resampler, encoder.conversion.data(), encoder.conversionFrames,
                                      samples ? &input : nullptr, frames);
    if (converted < 0)
        return fail("cannot convert the sound for its encoder");
    if (av_audio_fifo_write(encoder.convertedSound, reinterpret_cast<void**>(encoder.conversion.data()), converted) <
        converted)
        return fail("out of memory");
    return true;
}

} // namespace

std::string videoFormatProblem(const std::string& fileName, int width, int height, int framesPerSecond, bool archival)
{
    const VideoFormat* format = findFormat(fileName);
    if (!format) {
        std::string names;
        for (const VideoFormat& f : videoFormats)
            names += std::string(names.empty() ? "" : ", ") + f.extension;
        return "OUT's extension chooses the video's format, one of " + names;
    }
    const bool h264 = std::strcmp(format->picture, "libx264") == 0;
    if (archival && !h264)
        return std::string("--archival is for the H.264 formats (.mp4, .mov, .ts, .avi), not ") + format->extension;
    const AVCodec* codec = avcodec_find_encoder_by_name(format->picture);
    if (!codec)
        return {}; // told when the encoder is opened
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(choosePixelFormat(codec, archival));
    if ((pixels->log2_chroma_w > 0 && width % 2 != 0) || (pixels->log2_chroma_h > 0 && height % 2 != 0))
        return std::string(format->extension) + " keeps the colour at half the resolution (4:2:0): --size needs " +
            "an even width and height, not " + std::to_string(width) + "x" + std::to_string(height) +
            (h264 ? " (or --archival)" : "");
    // The sequence header keeps 12 bits of each side; an extension the rest.
    if (codec->id == AV_CODEC_ID_MPEG2VIDEO && (width % 4096 == 0 || height % 4096 == 0))
        return std::string(format->extension) + " (MPEG-2) cannot take a width or height that is a multiple of " +
            "4096, as " + std::to_string(width) + "x" + std::to_string(height) + " has";
    if (codec->supported_framerates) {
        std::string rates;
        for (const AVRational* r = codec->supported_framerates; r->num != 0; ++r) {
            if (r->den != 1)
                continue;
            if (r->num == framesPerSecond)
                return {};
            rates += (rates.empty() ? "" : ", ") + std::to_string(r->num);
        }
        return std::string(format->extension) + " (" + codec->name + ") takes --fps " + rates + " only";
    }
    return {};
}

bool openEncoder(const std::string& path, const EncoderSettings& settings)
{
    av_log_set_level(AV_LOG_QUIET); // a failure is told in one line of our own
    release();
    encoder.settings = settings;
    encoder.error.clear();
    const VideoFormat* format = findFormat(settings.formatName);
    if (!format)
        return fail(videoFormatProblem(settings.formatName, settings.width, settings.height, settings.framesPerSecond,
                                       settings.archival));
    if (avformat_alloc_output_context2(&encoder.format, nullptr, format->container, nullptr) < 0) {
        encoder.format = nullptr;
        return fail(std::string("this FFmpeg cannot write ") + format->container);
    }
    encoder.soundBitRate = format->soundBitRate;
    // The file written is `path`; its own name only chose the format. MP4's
    // index is moved to the front by reopening the file by this name.
    av_freep(&encoder.format->url);
    encoder.format->url = av_strdup(path.c_str());
    // No random identifiers or version strings: the same video gives the same file.
    encoder.format->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* picture = findEncoder(format->picture, "picture");
    const AVCodec* sound = picture ? findEncoder(format->sound, "sound") : nullptr;
    encoder.packet = av_packet_alloc();
    bool opened =
        sound && (encoder.packet || fail("out of memory")) && openPicture(picture, *format) && openSound(sound);
    if (opened) {
        const int result = avio_open(&encoder.format->pb, path.c_str(), AVIO_FLAG_WRITE);
        opened = result >= 0 || failWith("the file cannot be created", result);
    }
    if (opened) {
        // An MP4 to be played from a web page starts with its index; the
        // formats without the option leave it unused.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int result = avformat_write_header(encoder.format, &options);
        av_dict_free(&options);
        opened = result >= 0 || failWith("the format refused its streams", result);
    }
    if (!opened)
        release();
    return opened;
}

bool encodePicture(const std::uint8_t* rgba)
{
    EncodedStream& picture = encoder.picture;
    if (av_frame_make_writable(picture.frame) < 0)
        return fail("out of memory");
    // From the bottom row up: the picture is turned upright on the way.
    const int stride = encoder.settings.width * 4;
    const std::uint8_t* top = rgba + static_cast<std::ptrdiff_t>(encoder.settings.height - 1) * stride;
    const int strides[1] = {-stride};
    sws_scale(encoder.scaler, &top, strides, 0, encoder.settings.height, picture.frame->data, picture.frame->linesize);
    picture.frame->pts = picture.nextPts++;
    return send(picture, picture.frame);
}

bool encodeSound(const std::int16_t* samples, std::int64_t frames)
{
    // In pieces the resampler's output count fits.
    constexpr std::int64_t piece = 1 << 16;
    for (std::int64_t done = 0; done < frames; done += piece)
        if (!convertSound(samples + 2 * done, static_cast<int>(std::min(piece, frames - done))) ||
            !sendConvertedSound(false))
            return false;
    return true;
}

// ---- 4. Finishing and closing ----------------------------------------------

bool finishEncoder()
{
    bool finished = convertSound(nullptr, 0) && sendConvertedSound(true) && send(encoder.picture, nullptr) &&
        send(encoder.sound, nullptr);
    if (finished) {
        const int result = av_write_trailer(encoder.format);
        finished = result >= 0 || failWith("writing the end failed", result);
    }
    if (finished) {
        const int result = avio_closep(&encoder.format->pb);
        finished = result >= 0 || failWith("closing failed", result);
    }
    release();
    return finished;
}

void abandonEncoder()
{
    release();
}

const std::string& encoderError()
{
    return encoder.error;
}
