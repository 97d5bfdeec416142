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
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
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
    std::string error;
};
Encoder encoder;

constexpr AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
constexpr int lossyPictureQuality = 18; // x264's constant rate factor: close to the original
constexpr std::int64_t lossySoundBitRate = 192000;
constexpr int variableSoundFrameSize = 4096;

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

struct CodecChoice {
    AVCodecID picture;
    AVCodecID sound;
};

// Matroska holds an exact copy; every other format gets its usual codecs.
CodecChoice chooseCodecs(const AVOutputFormat* format)
{
    if (std::strcmp(format->name, "matroska") == 0)
        return {AV_CODEC_ID_FFV1, AV_CODEC_ID_FLAC};
    return {format->video_codec, format->audio_codec};
}

bool lossy(const AVCodec* codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSY);
}

// A lossy codec gets 4:2:0 YUV where it takes it, which every player shows;
// a lossless one the format nearest RGB, so that nothing is lost.
AVPixelFormat choosePixelFormat(const AVCodec* codec)
{
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    if (lossy(codec))
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == AV_PIX_FMT_YUV420P)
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

const AVCodec* findEncoder(AVCodecID id, const char* what)
{
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    if (!codec)
        fail(std::string("FFmpeg has no encoder for its ") + what);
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

bool openPicture(const AVCodec* codec)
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
    context->pix_fmt = choosePixelFormat(codec);
    context->thread_count = 0; // as many threads as the encoder finds useful
    if (lossy(codec)) {
        // libswscale's RGB to YUV is BT.601 at limited range; say so.
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = AVCOL_SPC_SMPTE170M;
    }
    AVDictionary* options = nullptr;
    if (std::strcmp(codec->name, "libx264") == 0) {
        av_dict_set_int(&options, "crf", lossyPictureQuality, 0);
        // x264's output depends on its thread count: a fixed one gives the
        // same bytes on every machine (the release's zip), not only the same pictures.
        context->thread_count = 8;
    }
    if (codec->id == AV_CODEC_ID_FFV1)
        av_dict_set(&options, "level", "3", 0); // slices, encoded on as many threads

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
    if (lossy(codec))
        context->bit_rate = lossySoundBitRate;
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

bool openEncoder(const std::string& path, const EncoderSettings& settings)
{
    av_log_set_level(AV_LOG_QUIET); // a failure is told in one line of our own
    release();
    encoder.settings = settings;
    encoder.error.clear();
    if (avformat_alloc_output_context2(&encoder.format, nullptr, nullptr, settings.formatName.c_str()) < 0) {
        encoder.format = nullptr;
        return fail("FFmpeg knows no format by that extension (.mp4 and .mkv are two it knows)");
    }
    // The file written is `path`; its own name only chose the format. MP4's
    // index is moved to the front by reopening the file by this name.
    av_freep(&encoder.format->url);
    encoder.format->url = av_strdup(path.c_str());
    // No random identifiers or version strings: the same video gives the same file.
    encoder.format->flags |= AVFMT_FLAG_BITEXACT;
    const CodecChoice codecs = chooseCodecs(encoder.format->oformat);
    const AVCodec* picture = findEncoder(codecs.picture, "picture");
    const AVCodec* sound = picture ? findEncoder(codecs.sound, "sound") : nullptr;
    encoder.packet = av_packet_alloc();
    bool opened = sound && (encoder.packet || fail("out of memory")) && openPicture(picture) && openSound(sound);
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
