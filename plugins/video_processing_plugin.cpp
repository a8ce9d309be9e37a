/*
 * Probes videos, writes their first picture as a JPEG and compresses them to MP4 with H.264 and
 * AAC, using the FFmpeg libraries. The public methods run their work on a small thread pool and
 * answer with futures. Inside a worker a failed step throws a Fault, which unwinds the owning
 * pointers and is turned into the answer's failure fields. All three jobs open the file with
 * openSource(); a compression then runs in a Compressor, which decodes, scales, turns, resamples
 * and encodes as it reads. Only one compression runs at a time, guarded by m_compressing.
 */
#include "plugins/video_processing_plugin.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "engine/plugin_registrar.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

using Failure = VideoProcessingService::Failure;

// A failed step inside a worker; turned into the answer's failure, error and context.
struct Fault {
    Failure failure;
    QString error;
    QString context;
};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void fail(Failure failure, const QString &error, const char *context)
{
    // Must be called where a Fault is caught, as in the workers' try blocks.
    throw Fault{failure, error, QString::fromLatin1(context)};
}

void check(int code, const char *context, Failure failure = Failure::Failed)
{
    // FFmpeg reports errors as negative numbers; zero and positive results, such as a sample
    // count, pass.
    if (code < 0)
        fail(failure, avError(code), context);
}

// The FFmpeg functions that take a pointer's address set it to null; here that affects only the
// deleter's own copy.
struct InputCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsFreer {
    void operator()(SwsContext *c) const { sws_freeContext(c); }
};
struct SwrFreer {
    void operator()(SwrContext *c) const { swr_free(&c); }
};
struct FifoFreer {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
struct OutputCloser {
    void operator()(AVFormatContext *c) const
    {
        // avformat_free_context() does not close the file, so it is closed first. pb is still null
        // if the failure came before avio_open(). No trailer is written here, so an output dropped
        // halfway stays incomplete.
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFreer>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

FramePtr newFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        fail(Failure::Failed, QStringLiteral("out of memory"), "av_frame_alloc");
    return frame;
}

// Clockwise degrees (0, 90, 180 or 270) by which a stream's pictures are turned for display.
int displayRotation(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit numbers; shorter data is not read, and the picture counts as
    // upright.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // The library's angle is counterclockwise, hence the minus sign. An angle of -90 gives quarter
    // 1 and 90 degrees; +90 gives quarter -1, which the double modulo makes 3, so 270 degrees.
    // Other angles go to the nearest quarter turn, which is all rotatePlane() can do.
    const int quarter = int(std::lround(-counterClockwise / 90.0));
    return ((quarter % 4) + 4) % 4 * 90;
}

CodecPtr openDecoder(const AVStream *stream, const char *context)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        fail(Failure::Unreadable, QStringLiteral("no decoder for the stream"), context);
    CodecPtr decoder(avcodec_alloc_context3(codec));
    check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), context, Failure::Unreadable);
    // The decoder needs the stream's time base to interpret packet timestamps; it is set before
    // the decoder is opened.
    decoder->pkt_timebase = stream->time_base;
    check(avcodec_open2(decoder.get(), codec, nullptr), context, Failure::Unreadable);
    return decoder;
}

// An opened source: its container, the video stream's decoder and, when asked and present, the audio's.
struct Source {
    // Declared first and therefore destroyed last, after the decoders made from its streams.
    InputPtr format;
    int videoIndex = -1;
    // Filled in even when no audio decoder was asked for, which is how a probe learns that there
    // is sound. Negative when there is none.
    int audioIndex = -1;
    CodecPtr video;
    CodecPtr audio;
    int rotation = 0;

    double durationSeconds() const
    {
        // The container's duration is in microseconds, so 12500000 is 12.5 s. Failing that, the
        // video stream's own is used, in its time base: 1152000 at 1/90000 is 12.8 s. Zero means
        // unknown; a compression then reports no progress.
        if (format->duration > 0)
            return double(format->duration) / AV_TIME_BASE;
        const AVStream *stream = format->streams[videoIndex];
        if (stream->duration > 0)
            return double(stream->duration) * av_q2d(stream->time_base);
        return 0;
    }
};

Source openSource(const QString &path, bool withAudio)
{
    if (!QFile::exists(path))
        fail(Failure::Unreadable, QStringLiteral("no such file"), "open");
    Source source;
    AVFormatContext *opened = nullptr;
    const QByteArray name = QFile::encodeName(path);
    check(avformat_open_input(&opened, name.constData(), nullptr, nullptr), "avformat_open_input",
          Failure::Unreadable);
    // Owned from here on, so a failure in the steps below closes the input. When
    // avformat_open_input() itself fails, it has already freed the context.
    source.format.reset(opened);
    check(avformat_find_stream_info(opened, nullptr), "avformat_find_stream_info", Failure::Unreadable);
    source.videoIndex = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (source.videoIndex < 0)
        fail(Failure::Unreadable, QStringLiteral("no video stream"), "av_find_best_stream");
    const AVStream *video = opened->streams[source.videoIndex];
    // The compressor divides by the longer side to find its scale, so a size of zero must not get
    // past this point.
    if (video->codecpar->width <= 0 || video->codecpar->height <= 0)
        fail(Failure::Unreadable, QStringLiteral("the video has no size"), "av_find_best_stream");
    source.rotation = displayRotation(video);
    source.video = openDecoder(video, "video decoder");
    // Passing the video stream asks for the audio that belongs with it where the file holds
    // several programs.
    source.audioIndex = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, source.videoIndex, nullptr, 0);
    if (withAudio && source.audioIndex >= 0) {
        try {
            source.audio = openDecoder(opened->streams[source.audioIndex], "audio decoder");
        } catch (const Fault &) {
            // A sound track that cannot be decoded is left out rather than losing the picture.
            source.audioIndex = -1;
        }
    }
    return source;
}

// The first decodable picture of the video stream.
FramePtr decodeFirstFrame(Source &source)
{
    PacketPtr packet(av_packet_alloc());
    FramePtr frame = newFrame();
    bool flushed = false;
    // The decoder is asked for a picture before each read, since it may need several packets
    // before it gives one. At the end of the file a null packet makes it release the pictures it
    // was holding back; if none comes after that, the loop ends. Packets it rejects are passed
    // over, so a damaged beginning does not fail the file.
    while (true) {
        const int received = avcodec_receive_frame(source.video.get(), frame.get());
        if (received == 0)
            return frame;
        if (received == AVERROR_EOF)
            break;
        if (flushed)
            break;
        const int read = av_read_frame(source.format.get(), packet.get());
        if (read < 0) {
            avcodec_send_packet(source.video.get(), nullptr);
            flushed = true;
            continue;
        }
        if (packet->stream_index == source.videoIndex)
            avcodec_send_packet(source.video.get(), packet.get());
        av_packet_unref(packet.get());
    }
    fail(Failure::Unreadable, QStringLiteral("no picture could be decoded"), "avcodec_receive_frame");
}

QSize displaySize(int width, int height, int rotation)
{
    // Quarter turns swap the sides: 1920 × 1080 turned by 90 or 270 is shown as 1080 × 1920, while
    // 0 and 180 keep it.
    return rotation % 180 ? QSize(height, width) : QSize(width, height);
}

VideoProcessingService::Probe probeFile(const QString &path)
{
    VideoProcessingService::Probe probe;
    try {
        Source source = openSource(path, false);
        // A picture is really decoded, so a file whose header reads well but whose video does not
        // is reported as a failure. The size comes from that picture rather than from the
        // container.
        FramePtr first = decodeFirstFrame(source);
        const QSize shown = displaySize(first->width, first->height, source.rotation);
        probe.width = shown.width();
        probe.height = shown.height();
        probe.hasVideo = true;
        probe.hasAudio = source.audioIndex >= 0;
        probe.durationMs = qint64(std::llround(source.durationSeconds() * 1000.0));
    } catch (const Fault &fault) {
        // Cleared so that a failure never goes out with half-filled values.
        probe = {};
        probe.failure = fault.failure;
        probe.error = fault.error;
    }
    return probe;
}

QImage toImage(const AVFrame *frame)
{
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    if (image.isNull())
        fail(Failure::Failed, QStringLiteral("out of memory"), "QImage");
    SwsPtr scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        fail(Failure::Unreadable, QStringLiteral("unsupported picture format"), "sws_getContext");
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    // QImage pads its rows to four bytes, so the stride is taken from the image: a width of 101
    // needs 303 bytes and gets 304.
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

VideoProcessingService::Output writeFirstFrame(const QString &path, const QString &target, int quality)
{
    VideoProcessingService::Output output;
    try {
        Source source = openSource(path, false);
        FramePtr first = decodeFirstFrame(source);
        QImage image = toImage(first.get());
        if (source.rotation)
            image = image.transformed(QTransform().rotate(source.rotation));
        // The format is named, so the target's extension does not decide it.
        QImageWriter writer(target, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(image)) {
            // A failed write may leave part of a file, which is removed before the error is
            // reported.
            QFile::remove(target);
            fail(Failure::Failed, writer.errorString(), "QImageWriter");
        }
        output.path = target;
    } catch (const Fault &fault) {
        output.failure = fault.failure;
        output.error = fault.error;
        output.context = fault.context;
    }
    return output;
}

// Turns a plane of `width` × `height` bytes by `rotation` clockwise degrees into `to`.
void rotatePlane(const uint8_t *from, int fromStride, int width, int height, uint8_t *to, int toStride,
                 int rotation)
{
    // The target has `height` columns and `width` rows for quarter turns. In a plane 4 wide and 2
    // high, the top left byte goes to row 0, column 1 at 90 degrees (top right) and to row 3,
    // column 0 at 270 (bottom left). Any other rotation is treated as 180, so callers must not
    // pass 0.
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = from + std::ptrdiff_t(y) * fromStride;
        for (int x = 0; x < width; ++x) {
            std::ptrdiff_t at = 0;
            if (rotation == 90)
                at = std::ptrdiff_t(x) * toStride + (height - 1 - y);
            else if (rotation == 270)
                at = std::ptrdiff_t(width - 1 - x) * toStride + y;
            else
                at = std::ptrdiff_t(height - 1 - y) * toStride + (width - 1 - x);
            to[at] = row[x];
        }
    }
}

int even(double value)
{
    // YUV 4:2:0 stores colour at half the size, so both sides must be even. 607.5 becomes 304 × 2
    // = 608, and anything that would round to 0 becomes 2.
    return std::max(2, int(std::lround(value / 2.0)) * 2);
}

// One compression: the source decoded packet by packet, each picture scaled and turned upright, held at a
// constant frame rate and encoded, the sound resampled and encoded as AAC-LC.
class Compressor {
public:
    // Only stores its arguments; the files are opened by run(). The frame rate is at least 1
    // because it is used as a divisor and in the encoder's time base.
    Compressor(const QString &path, const QString &target, VideoProcessingService::Preset preset, int fps,
               VideoProcessingService::Progress progress, VideoProcessingService::Cancel cancel)
        : m_path(path), m_target(target), m_settings(VideoProcessingService::settings(preset)),
          m_fps(std::max(1, fps)), m_progress(std::move(progress)), m_cancel(std::move(cancel))
    {
    }

    void run()
    {
        m_source = openSource(m_path, true);
        m_duration = m_source.durationSeconds();
        openOutput();
        PacketPtr packet(av_packet_alloc());
        while (av_read_frame(m_source.format.get(), packet.get()) >= 0) {
            // Asked once per packet read, so a cancellation takes effect at the next packet, not
            // during the final flushing below.
            if (m_cancel && m_cancel())
                fail(Failure::Cancelled, QStringLiteral("cancelled"), "read");
            if (packet->stream_index == m_source.videoIndex)
                decode(m_source.video.get(), packet.get(), true);
            else if (m_audioEncoder && packet->stream_index == m_source.audioIndex)
                decode(m_source.audio.get(), packet.get(), false);
            av_packet_unref(packet.get());
        }
        // A null packet drains the pictures or sound the decoders still hold.
        decode(m_source.video.get(), nullptr, true);
        if (m_audioEncoder)
            decode(m_source.audio.get(), nullptr, false);
        if (!m_last)
            fail(Failure::Unreadable, QStringLiteral("no picture could be decoded"), "avcodec_receive_frame");
        const double end = m_lastTime + m_lastDuration;
        // The last picture has no successor to push it out, so it is written here, at least once
        // and then for as long as it lasts. At 25 fps with m_nextIndex 25, a time of 1.0 s and a
        // duration of 0.08 s, end is 1.08: frame 25 is written, then frame 26 as 26.5 / 25 = 1.06,
        // and 27.5 / 25 = 1.10 stops it.
        do
            emitLast();
        while ((m_nextIndex + 0.5) / m_fps <= end);
        encode(m_videoEncoder.get(), m_videoStream, nullptr);
        if (m_audioEncoder) {
            // The order follows the sound's path: what is left in the resampler goes to the queue,
            // the queue to the encoder, and the encoder's held packets to the file. All of it has
            // to come before the trailer, which completes the file.
            drainResampler();
            writeAudio(true);
            encode(m_audioEncoder.get(), m_audioStream, nullptr);
        }
        check(av_write_trailer(m_output.get()), "av_write_trailer");
        // Closes the file now, before the caller reports the path as finished.
        m_output.reset();
    }

private:
    // Both streams must exist with their parameters filled in before the header is written, so the
    // encoders are opened first and the file last.
    void openOutput()
    {
        AVFormatContext *output = nullptr;
        const QByteArray name = QFile::encodeName(m_target);
        check(avformat_alloc_output_context2(&output, nullptr, "mp4", name.constData()),
              "avformat_alloc_output_context2");
        m_output.reset(output);

        const AVStream *video = m_source.format->streams[m_source.videoIndex];
        const QSize shown = displaySize(video->codecpar->width, video->codecpar->height, m_source.rotation);
        // The factor is at most 1, so small videos are not enlarged. With a longSide of 1280, a
        // 1920 × 1080 picture gets 1280 / 1920 and becomes 1280 × 720.
        const double scale =
            std::min(1.0, double(m_settings.longSide) / std::max(shown.width(), shown.height()));
        m_width = even(shown.width() * scale);
        m_height = even(shown.height() * scale);
        // Never larger than the source, even after rounding to even sizes.
        if (m_width > shown.width() && m_width > 2)
            m_width -= 2;
        if (m_height > shown.height() && m_height > 2)
            m_height -= 2;

        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264)
            fail(Failure::Failed, QStringLiteral("no H.264 encoder"), "avcodec_find_encoder_by_name");
        m_videoEncoder.reset(avcodec_alloc_context3(h264));
        AVCodecContext *encoder = m_videoEncoder.get();
        encoder->width = m_width;
        encoder->height = m_height;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so emitLast() can use the frame's index as its timestamp.
        encoder->time_base = AVRational{1, m_fps};
        encoder->framerate = AVRational{m_fps, 1};
        encoder->sample_aspect_ratio = AVRational{1, 1};
        encoder->bit_rate = int64_t(m_settings.videoKbps) * 1000;
        // Peaks may reach one and a half times the average, measured over a buffer of two seconds'
        // worth: 2000 kbps gives a maximum of 3000000 bits per second and a buffer of 4000000
        // bits.
        encoder->rc_max_rate = encoder->bit_rate * 3 / 2;
        encoder->rc_buffer_size = int(encoder->bit_rate * 2);
        // At most two seconds between keyframes, which bounds how much a player must decode after
        // a seek.
        encoder->gop_size = m_fps * 2;
        av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
        // MP4 keeps the codec's parameters in its header instead of in the stream. The flag has to
        // be set before the encoder is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder, h264, nullptr), "video encoder");
        m_videoStream = avformat_new_stream(output, nullptr);
        check(avcodec_parameters_from_context(m_videoStream->codecpar, encoder), "video stream");
        // A wish only: writing the header may change it, so encode() converts timestamps to
        // whatever the stream ends up with.
        m_videoStream->time_base = encoder->time_base;
        m_videoStream->avg_frame_rate = encoder->framerate;

        if (m_source.audio)
            openAudio();

        check(avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE), "avio_open");
        AVDictionary *options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The result is kept until the options are freed, because check() may throw.
        const int written = avformat_write_header(output, &options);
        av_dict_free(&options);
        check(written, "avformat_write_header");
    }

    void openAudio()
    {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            fail(Failure::Failed, QStringLiteral("no AAC encoder"), "avcodec_find_encoder");
        AVCodecContext *decoder = m_source.audio.get();
        m_audioEncoder.reset(avcodec_alloc_context3(aac));
        AVCodecContext *encoder = m_audioEncoder.get();
        // The source's rate is kept if the encoder lists it, so 44100 stays 44100; otherwise, or
        // without a list, the sound is resampled to 48000. The list ends with a zero.
        int rate = 48000;
        for (const int *supported = aac->supported_samplerates; supported && *supported; ++supported)
            if (*supported == decoder->sample_rate)
                rate = decoder->sample_rate;
        encoder->sample_rate = rate;
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // More than two channels are mixed down to stereo; mono stays mono.
        av_channel_layout_default(&encoder->ch_layout, std::clamp(decoder->ch_layout.nb_channels, 1, 2));
        encoder->bit_rate = int64_t(m_settings.audioKbps) * 1000;
        encoder->profile = FF_PROFILE_AAC_LOW;
        // One tick is one sample, matching the count in m_samplesWritten.
        encoder->time_base = AVRational{1, rate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(encoder, aac, nullptr), "audio encoder");
        m_audioStream = avformat_new_stream(m_output.get(), nullptr);
        check(avcodec_parameters_from_context(m_audioStream->codecpar, encoder), "audio stream");
        m_audioStream->time_base = encoder->time_base;

        SwrContext *resampler = nullptr;
        check(swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, rate,
                                  &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr),
              "swr_alloc_set_opts2");
        m_resampler.reset(resampler);
        check(swr_init(resampler), "swr_init");
        // Room for four encoder frames to begin with, 4096 samples at a frame size of 1024; the
        // queue grows when more is written.
        m_fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels,
                                         std::max(encoder->frame_size, 1024) * 4));
    }

    void decode(AVCodecContext *decoder, const AVPacket *packet, bool video)
    {
        // A damaged packet is skipped; the decoder resynchronises at the next one.
        if (avcodec_send_packet(decoder, packet) < 0 && packet)
            return;
        // One frame is reused for every picture or sound block; the take methods convert what they
        // need before it is cleared. A null packet gets here even when sending it failed, so the
        // decoder is still drained.
        FramePtr frame = newFrame();
        while (avcodec_receive_frame(decoder, frame.get()) == 0) {
            if (video)
                takePicture(frame.get());
            else
                takeSound(frame.get());
            av_frame_unref(frame.get());
        }
    }

    void takePicture(const AVFrame *frame)
    {
        const AVStream *stream = m_source.format->streams[m_source.videoIndex];
        const int64_t stamp =
            frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // Seconds from the stream's start, whose first timestamp need not be zero. Pictures from
        // before the start count as 0, and one without a timestamp is treated as stamp 0.
        const double time = std::max(0.0, double(stamp - start) * av_q2d(stream->time_base));
        if (m_last) {
            // Output frame n is due at the middle of its interval, (n + 0.5) / fps, and shows the
            // picture held at that time. At 25 fps with a picture at 0 and the next at 0.09 s, the
            // first fills frames 0 and 1 (0.02 and 0.06) and not 2 (0.10). Had the next come at
            // 0.01 s, the first would have been replaced without being written. This repeats or
            // drops pictures to keep the rate constant.
            while ((m_nextIndex + 0.5) / m_fps <= time)
                emitLast();
        }
        m_last = convert(frame);
        m_lastTime = time;
        const double frameDuration =
            frame->pkt_duration > 0 ? frame->pkt_duration * av_q2d(stream->time_base) : 0;
        const AVRational rate = stream->avg_frame_rate;
        // The picture's own duration, else one over the stream's average rate, else one output
        // frame. Only the last picture's value matters, for the end of the video in run().
        m_lastDuration =
            frameDuration > 0 ? frameDuration : (rate.num > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / m_fps);
        if (m_progress && m_duration > 0)
            m_progress(std::min(1.0, time / m_duration));
    }

    // The picture scaled to the output size and turned upright, in a buffer of its own that the encoder may
    // keep.
    FramePtr convert(const AVFrame *frame)
    {
        const bool turned = m_source.rotation % 180 != 0;
        // Scaling comes before turning, so for a quarter turn the sides are swapped here: an
        // output of 720 × 1280 is scaled to 1280 × 720 and then turned.
        const int scaledWidth = turned ? m_height : m_width;
        const int scaledHeight = turned ? m_width : m_height;
        // The call takes over the old scaler and either returns it or frees it and makes a new
        // one, so it is released from the pointer first to avoid freeing it twice. Pictures that
        // change size or format midway get a matching scaler this way.
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame->width, frame->height,
                                            AVPixelFormat(frame->format), scaledWidth, scaledHeight,
                                            AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_scaler)
            fail(Failure::Unreadable, QStringLiteral("unsupported picture format"), "sws_getCachedContext");
        FramePtr scaled = newFrame();
        scaled->format = AV_PIX_FMT_YUV420P;
        scaled->width = scaledWidth;
        scaled->height = scaledHeight;
        check(av_frame_get_buffer(scaled.get(), 0), "av_frame_get_buffer");
        sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, scaled->data,
                  scaled->linesize);
        if (!m_source.rotation)
            return scaled;
        FramePtr upright = newFrame();
        upright->format = AV_PIX_FMT_YUV420P;
        upright->width = m_width;
        upright->height = m_height;
        check(av_frame_get_buffer(upright.get(), 0), "av_frame_get_buffer");
        for (int plane = 0; plane < 3; ++plane) {
            // The two colour planes have half the width and height of the brightness plane, 640 ×
            // 360 for 1280 × 720; the even output size makes the halves exact.
            const int shift = plane ? 1 : 0;
            rotatePlane(scaled->data[plane], scaled->linesize[plane], scaledWidth >> shift,
                        scaledHeight >> shift, upright->data[plane], upright->linesize[plane],
                        m_source.rotation);
        }
        return upright;
    }

    void emitLast()
    {
        // A clone shares the pixels but has its own timestamp, so a held picture can be sent
        // several times while the encoder still keeps earlier references.
        FramePtr copy(av_frame_clone(m_last.get()));
        if (!copy)
            fail(Failure::Failed, QStringLiteral("out of memory"), "av_frame_clone");
        copy->pts = m_nextIndex++;
        // Leaves the choice of frame type to the encoder.
        copy->pict_type = AV_PICTURE_TYPE_NONE;
        encode(m_videoEncoder.get(), m_videoStream, copy.get());
    }

    void takeSound(const AVFrame *frame)
    {
        // An upper bound that includes samples the resampler still holds from earlier calls. The
        // buffer gets at least one sample because av_frame_get_buffer() refuses an empty frame;
        // the number really converted is `samples`.
        const int room = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        FramePtr converted = soundBuffer(std::max(room, 1));
        const int samples =
            swr_convert(m_resampler.get(), converted->data, room,
                        const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        check(samples, "swr_convert");
        queueSound(converted.get(), samples);
        writeAudio(false);
    }

    void drainResampler()
    {
        // Samples held back by the rate conversion come out when it is called without input; with
        // none possible there is nothing to queue.
        const int room = swr_get_out_samples(m_resampler.get(), 0);
        if (room <= 0)
            return;
        FramePtr converted = soundBuffer(room);
        const int samples = swr_convert(m_resampler.get(), converted->data, room, nullptr, 0);
        check(samples, "swr_convert");
        queueSound(converted.get(), samples);
    }

    FramePtr soundBuffer(int samples)
    {
        // Format, layout and sample count must be set before av_frame_get_buffer(), which derives
        // the buffer's size from them.
        FramePtr buffer = newFrame();
        buffer->format = m_audioEncoder->sample_fmt;
        check(av_channel_layout_copy(&buffer->ch_layout, &m_audioEncoder->ch_layout),
              "av_channel_layout_copy");
        buffer->sample_rate = m_audioEncoder->sample_rate;
        buffer->nb_samples = samples;
        check(av_frame_get_buffer(buffer.get(), 0), "av_frame_get_buffer");
        return buffer;
    }

    void queueSound(const AVFrame *converted, int samples)
    {
        // Takes the count separately, since the buffer is sized for the upper bound and is often
        // not full.
        if (samples > 0 &&
            av_audio_fifo_write(m_fifo.get(),
                                reinterpret_cast<void **>(const_cast<AVFrame *>(converted)->data),
                                samples) < samples)
            fail(Failure::Failed, QStringLiteral("out of memory"), "av_audio_fifo_write");
    }

    // Hands the queued sound to the encoder in frames of its size; at the end the rest as a last, shorter
    // frame (padded with silence where the encoder wants whole frames).
    void writeAudio(bool last)
    {
        const int frameSize = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024;
        // The encoder takes frames of a fixed size, while the resampler delivers blocks of varying
        // length. With 2500 samples queued and a size of 1024, two frames go out and 452 wait for
        // more sound. If `last` is set they go out too, alone or followed by 572 samples of
        // silence.
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize ||
               (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int available = std::min(av_audio_fifo_size(m_fifo.get()), frameSize);
            const bool small = m_audioEncoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
            FramePtr frame = soundBuffer(small ? available : frameSize);
            // Silence is written over the whole frame before the read, so whatever the read does
            // not cover stays silent.
            if (!small)
                av_samples_set_silence(frame->data, 0, frameSize, frame->ch_layout.nb_channels,
                                       AVSampleFormat(frame->format));
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(frame->data), available) <
                available)
                fail(Failure::Failed, QStringLiteral("sound queue"), "av_audio_fifo_read");
            // The timestamp is the number of samples sent before this frame: 0, 1024, 2048 and so
            // on.
            frame->pts = m_samplesWritten;
            m_samplesWritten += frame->nb_samples;
            encode(m_audioEncoder.get(), m_audioStream, frame.get());
        }
    }

    void encode(AVCodecContext *encoder, AVStream *stream, const AVFrame *frame)
    {
        // A null frame tells the encoder to give out everything it holds, after which it accepts
        // no more frames.
        check(avcodec_send_frame(encoder, frame), "avcodec_send_frame");
        PacketPtr packet(av_packet_alloc());
        while (true) {
            const int received = avcodec_receive_packet(encoder, packet.get());
            // EAGAIN means the encoder wants another frame first, AVERROR_EOF that it has been
            // emptied; both are normal ends of the loop.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            check(received, "avcodec_receive_packet");
            // From encoder ticks to the stream's: frame 30 at 1/30 is one second, or 15360 in a
            // time base of 1/15360.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Orders the packets of both streams by time, holding some back as needed. It takes
            // over the packet's data and leaves it blank, so the same packet can be received into
            // again.
            check(av_interleaved_write_frame(m_output.get(), packet.get()), "av_interleaved_write_frame");
        }
    }

    QString m_path;
    QString m_target;
    VideoProcessingService::PresetSettings m_settings;
    int m_fps;
    VideoProcessingService::Progress m_progress;
    VideoProcessingService::Cancel m_cancel;

    Source m_source;
    double m_duration = 0;
    OutputPtr m_output;
    CodecPtr m_videoEncoder;
    // Null when the source has no usable sound; run() checks it before each audio step.
    CodecPtr m_audioEncoder;
    // Both streams belong to m_output and go away with it.
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    int m_width = 0;
    int m_height = 0;
    SwsPtr m_scaler;
    SwrPtr m_resampler;
    FifoPtr m_fifo;
    // The newest picture, already scaled and upright, held until the time of the next one shows
    // how many output frames it fills. Null until the first picture is decoded.
    FramePtr m_last;
    double m_lastTime = 0;
    double m_lastDuration = 0;
    // Index of the next output frame, which is also its timestamp.
    int64_t m_nextIndex = 0;
    int64_t m_samplesWritten = 0;
};

} // namespace

void VideoProcessingPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<VideoProcessingService>(std::make_shared<VideoProcessingPlugin>());
}

VideoProcessingPlugin::VideoProcessingPlugin()
{
    // Failures come back in the answers; the libraries' own log would only repeat them on stderr.
    av_log_set_level(AV_LOG_FATAL);
    // A probe or a cover may run beside the one compression.
    m_pool.setMaxThreadCount(2);
}

VideoProcessingPlugin::~VideoProcessingPlugin()
{
    // Makes a running compression cancel itself at its next packet. The wait is needed because
    // that worker uses this object's members; probes and covers run to their end.
    m_closing = true;
    m_pool.waitForDone();
}

QFuture<VideoProcessingService::Probe> VideoProcessingPlugin::probe(const QString &path)
{
    return QtConcurrent::run(&m_pool, [path] { return probeFile(path); });
}

QFuture<VideoProcessingService::Output>
VideoProcessingPlugin::firstFrame(const QString &path, const QString &target, int jpegQuality)
{
    const int quality = std::clamp(jpegQuality, 0, 100);
    return QtConcurrent::run(&m_pool,
                             [path, target, quality] { return writeFirstFrame(path, target, quality); });
}

QFuture<VideoProcessingService::Output> VideoProcessingPlugin::compress(const QString &path,
                                                                        const QString &target, Preset preset,
                                                                        int fps, Progress progress,
                                                                        Cancel cancel)
{
    bool idle = false;
    // Test and set in one step, so of two simultaneous calls only one goes on. The other gets its
    // answer at once, and its target is not touched.
    if (!m_compressing.compare_exchange_strong(idle, true)) {
        Output busy;
        busy.failure = Failure::Busy;
        busy.error = QStringLiteral("another video is being compressed");
        busy.context = QStringLiteral("VideoProcessingService::compress");
        return QtFuture::makeReadyFuture(busy);
    }
    return QtConcurrent::run(&m_pool, [this, path, target, preset, fps, progress = std::move(progress),
                                       cancel = std::move(cancel)] {
        Output output;
        try {
            // Lives inside the try block, so its output file is closed before the removal below.
            Compressor compressor(path, target, preset, fps, progress,
                                  [this, &cancel] { return m_closing.load() || (cancel && cancel()); });
            compressor.run();
            output.path = target;
        } catch (const Fault &fault) {
            output.failure = fault.failure;
            output.error = fault.error;
            output.context = fault.context;
        }
        // Any failure, a cancellation included, leaves no partial file behind.
        if (output.failure != Failure::None)
            QFile::remove(target);
        // Cleared only after the removal; otherwise a new compression to the same target could
        // have its file deleted by this one.
        m_compressing = false;
        return output;
    });
}
