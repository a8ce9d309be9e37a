/*
 * Makes small synthetic clips through FFmpeg and measures clips on disk. write encodes computed
 * pictures as H.264, adds an AAC tone if asked, and muxes both into the chosen container;
 * truncatedCopy cuts a file short. readBack takes its facts from the container, the stream
 * parameters and the packet times, while decodeAll runs the packets through decoders and counts
 * the pictures that come out. Each call opens and releases its own FFmpeg objects, so the
 * functions meet only through the files they are given.
 */
#include "tests/support/video_clips.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace video_clips {

namespace {

// av_strerror fills the buffer with a generic text even for a code it does not know, so the result
// is still usable then.
QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Owns the muxer, both encoders and the one reused packet, so write can return early at any step
// without cleaning up. The two streams belong to the format context and are freed with it.
struct Writer {
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVPacket *packet = av_packet_alloc();

    ~Writer()
    {
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // avformat_free_context does not close the output file, so that has to happen first, while
        // the pointer to it is still reachable.
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Hands one frame to the encoder and muxes every packet that is ready. A null frame flushes
    // the encoder. Returns 0 when the encoder wants more input (EAGAIN) or is fully drained (EOF),
    // otherwise the negative error code.
    int send(AVCodecContext *encoder, AVStream *stream, const AVFrame *frame)
    {
        int code = avcodec_send_frame(encoder, frame);
        while (code >= 0) {
            code = avcodec_receive_packet(encoder, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return 0;
            if (code < 0)
                return code;
            // The muxer may replace the stream's time base when the header is written. With an
            // encoder at 1/30 and a stream at 1/15360, time 3 becomes 1536; unscaled, the clip
            // would play far too fast.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, so it can be
            // reused without an unref.
            code = av_interleaved_write_frame(format, packet);
        }
        return code;
    }
};

} // namespace

// Returns an empty string on success, otherwise the failing step and its reason. The order
// matters: the encoders are opened before their parameters are copied to the streams, the streams
// exist before the header is written, and both encoders are flushed before the trailer. A failure
// after the file is opened leaves a partial file behind.
QString write(const QString &path, const Spec &spec)
{
    // The level is process-wide and stays set for later FFmpeg calls.
    av_log_set_level(AV_LOG_FATAL);
    Writer out;
    const QByteArray name = QFile::encodeName(path);
    const QByteArray container = spec.container.toLatin1();
    int code = avformat_alloc_output_context2(&out.format, nullptr, container.constData(), name.constData());
    if (code < 0)
        return QStringLiteral("container: ") + avText(code);

    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        return QStringLiteral("no libx264");
    out.video = avcodec_alloc_context3(h264);
    out.video->width = spec.width;
    out.video->height = spec.height;
    out.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a frame's time stamp is simply its index.
    out.video->time_base = AVRational{1, spec.fps};
    out.video->framerate = AVRational{spec.fps, 1};
    // At most one second of pictures between key frames.
    out.video->gop_size = spec.fps;
    // Private libx264 options take effect only if set before avcodec_open2. The low qp for grain
    // keeps the noise, which makes the file much larger.
    av_opt_set(out.video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(out.video->priv_data, "qp", spec.grain ? "4" : "23", 0);
    // Containers with this flag, MP4 among them, keep the codec's setup data in their header. The
    // encoder has to know before it is opened, so that it puts the data where
    // avcodec_parameters_from_context can copy it.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(out.video, h264, nullptr)) < 0)
        return QStringLiteral("video encoder: ") + avText(code);
    out.videoStream = avformat_new_stream(out.format, nullptr);
    avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
    out.videoStream->time_base = out.video->time_base;
    // The turn is stored as stream side data only; the pixels are encoded unturned, at the spec's
    // width and height.
    if (spec.rotation) {
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(out.videoStream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        // As phones write it: the matrix turns the stored picture back, so the reading is minus the turn.
        av_display_rotation_set(matrix, spec.rotation);
    }

    const int rate = 44100;
    if (spec.sound) {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        out.audio = avcodec_alloc_context3(aac);
        out.audio->sample_rate = rate;
        out.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&out.audio->ch_layout, 1);
        out.audio->bit_rate = 64000;
        // One tick is one sample, so time stamps count samples.
        out.audio->time_base = AVRational{1, rate};
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
            out.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((code = avcodec_open2(out.audio, aac, nullptr)) < 0)
            return QStringLiteral("audio encoder: ") + avText(code);
        out.audioStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
        out.audioStream->time_base = out.audio->time_base;
    }

    if ((code = avio_open(&out.format->pb, name.constData(), AVIO_FLAG_WRITE)) < 0)
        return QStringLiteral("open: ") + avText(code);
    AVDictionary *muxing = nullptr;
    // Makes the muxer move the index ahead of the media data in a second pass when the trailer is
    // written.
    if (spec.indexFirst)
        av_dict_set(&muxing, "movflags", "+faststart", 0);
    code = avformat_write_header(out.format, &muxing);
    // Options the muxer did not take are left in the dictionary, so it is freed whether or not the
    // header succeeded.
    av_dict_free(&muxing);
    if (code < 0)
        return QStringLiteral("header: ") + avText(code);

    // A fixed seed gives the same grain on every run.
    std::mt19937 grain(7);
    // At least one picture is written, however short the clip: 0.01 s at 30 fps rounds to 0 and
    // becomes 1, while 2.5 s gives 75.
    const int pictures = std::max(1, int(std::lround(spec.seconds * spec.fps)));
    AVFrame *frame = av_frame_alloc();
    for (int index = 0; index < pictures && code >= 0; ++index) {
        // av_frame_unref clears these fields at the end of each round, and av_frame_get_buffer
        // needs them to size the planes. A new buffer each time also leaves alone any picture the
        // encoder still refers to.
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = spec.width;
        frame->height = spec.height;
        av_frame_get_buffer(frame, 0);
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                // A diagonal ramp drifting right, a bright square crossing the picture, grain on top.
                int luma = (x + y + index * 4) & 0xff;
                // The square starts over once it reaches the right edge: at width 320 the
                // positions wrap at 288, so picture 36 is back at 0. The lower limit of 1 avoids a
                // division by zero in pictures 32 wide or narrower.
                const int squareX = (index * 8) % std::max(1, spec.width - 32);
                if (x >= squareX && x < squareX + 32 && y >= spec.height / 3 && y < spec.height / 3 + 32)
                    luma = 235;
                if (spec.grain)
                    luma = (luma + int(grain() & 0x7f)) & 0xff;
                // Rows are linesize bytes apart, which may be more than the width because of
                // padding.
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(luma);
            }
        // In 4:2:0 the two colour planes have half the width and half the height of the luma
        // plane.
        for (int y = 0; y < spec.height / 2; ++y)
            for (int x = 0; x < spec.width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(64 + x % 128);
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(64 + y % 128);
            }
        frame->pts = index;
        code = out.send(out.video, out.videoStream, frame);
        av_frame_unref(frame);
    }
    // The encoder may hold pictures back; without this flush the last ones would be missing from
    // the file.
    if (code >= 0)
        code = out.send(out.video, out.videoStream, nullptr);

    // The sound is encoded after all the pictures; av_interleaved_write_frame puts the packets of
    // both streams in time order.
    if (spec.sound && code >= 0) {
        const int total = int(spec.seconds * rate);
        const int size = out.audio->frame_size;
        // The encoder takes blocks of frame_size samples, so the length is rounded up to whole
        // blocks: with 1024, one second of 44100 samples becomes 44 blocks, or 45056 samples.
        for (int done = 0; done < total && code >= 0; done += size) {
            frame->format = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_copy(&frame->ch_layout, &out.audio->ch_layout);
            frame->sample_rate = rate;
            frame->nb_samples = size;
            av_frame_get_buffer(frame, 0);
            auto *samples = reinterpret_cast<float *>(frame->data[0]);
            // The phase runs on done + i, so the tone continues across blocks without a click.
            for (int i = 0; i < size; ++i)
                samples[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * (done + i) / rate));
            frame->pts = done;
            code = out.send(out.audio, out.audioStream, frame);
            av_frame_unref(frame);
        }
        if (code >= 0)
            code = out.send(out.audio, out.audioStream, nullptr);
    }
    av_frame_free(&frame);
    if (code < 0)
        return QStringLiteral("encode: ") + avText(code);
    if ((code = av_write_trailer(out.format)) < 0)
        return QStringLiteral("trailer: ") + avText(code);
    return {};
}

// keptShare must lie between 0 and 1, as the length is not capped at the file's size; 0.5 of 1001
// bytes keeps 500. The target is opened only after the source, so a missing source leaves an
// existing target untouched.
bool truncatedCopy(const QString &from, const QString &to, double keptShare)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = source.readAll();
    const qint64 kept = qint64(double(bytes.size()) * keptShare);
    return target.write(bytes.constData(), kept) == kept;
}

namespace {

// Steps through the top-level boxes of an MP4 file and tells whether the index comes before the
// media data. Each box starts with a four-byte big-endian size, which counts the header too, and a
// four-byte type: a 32-byte ftyp at 0 puts the next box at 32.
bool moovBeforeMdat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray head = file.read(16);
        // Without the uchar casts a byte of 0x80 or more could be sign-extended and spoil the
        // size.
        quint64 size = (quint64(uchar(head[0])) << 24) | (quint64(uchar(head[1])) << 16) |
                       (quint64(uchar(head[2])) << 8) | quint64(uchar(head[3]));
        const QByteArray type = head.mid(4, 4);
        // A size of 1 means that the real one follows the type as a 64-bit number, as for very
        // large media data.
        if (size == 1 && head.size() >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | uchar(head[i]);
        }
        if (type == "moov")
            return true;
        // Stopping at sizes below 8 also guarantees that the walk moves forward.
        if (type == "mdat" || size < 8)
            return false;
        at += qint64(size);
    }
    return false;
}

} // namespace

// If the file cannot be opened or probed, the result comes back as it was constructed. A file
// without a video stream still gets its sound, duration and index order filled in, but ok is
// false.
ReadBack readBack(const QString &path)
{
    ReadBack result;
    AVFormatContext *format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // A failed open frees the context itself; after a successful one, every way out has to close
    // it.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return result;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return result;
    }
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream *stream = format->streams[video];
        result.videoCodec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        result.width = stream->codecpar->width;
        result.height = stream->codecpar->height;
        size_t size = 0;
        const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        // Undoes the sign of the stored matrix and brings the turn into 0 to 270. A stored 270
        // reads as 90, which gives -1 quarter turns; adding 4 before the second remainder makes
        // that 3, so 270 again.
        if (matrix)
            result.rotation =
                ((int(std::lround(-av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix)) / 90)) %
                      4 +
                  4) %
                 4) *
                90;
    }
    if (audio >= 0) {
        result.audioCodec = QString::fromLatin1(avcodec_get_name(format->streams[audio]->codecpar->codec_id));
        result.audioProfile = format->streams[audio]->codecpar->profile;
    }
    // An unknown duration is a negative marker value and is reported as 0.
    result.durationSeconds = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
    std::vector<int64_t> stamps;
    AVPacket *packet = av_packet_alloc();
    while (video >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video)
            stamps.push_back(packet->pts);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Packets come in decoding order, which differs from display order when there are B-frames, so
    // the gaps mean something only after sorting.
    std::sort(stamps.begin(), stamps.end());
    result.pictures = int(stamps.size());
    if (stamps.size() >= 2) {
        const double unit = av_q2d(format->streams[video]->time_base);
        // The first gap sets the rate, and every other must match it within a millisecond. At a
        // time base of 1/15360 a step of 512 gives 30 fps; one dropped picture doubles a gap to
        // 1024, about 33 ms off, and the rate is no longer constant.
        const double step = double(stamps[1] - stamps[0]) * unit;
        result.frameRate = step > 0 ? 1.0 / step : 0;
        result.constantRate = step > 0;
        for (size_t i = 1; i < stamps.size(); ++i)
            if (std::abs(double(stamps[i] - stamps[i - 1]) * unit - step) > 1e-3)
                result.constantRate = false;
    }
    avformat_close_input(&format);
    result.indexFirst = moovBeforeMdat(path);
    result.ok = video >= 0;
    return result;
}

// Returns the number of decoded pictures over all video streams, or -1 if the file cannot be
// opened or probed. Sound is decoded too but not counted. A packet that a decoder rejects is
// skipped, so damage shows as a lower count.
int decodeAll(const QString &path)
{
    AVFormatContext *format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return -1;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return -1;
    }
    // One slot per stream, null where no decoder could be opened; avcodec_free_context resets the
    // slot after a failed setup.
    std::vector<AVCodecContext *> decoders(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *parameters = format->streams[i]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            continue;
        decoders[i] = avcodec_alloc_context3(codec);
        if (avcodec_parameters_to_context(decoders[i], parameters) < 0 ||
            avcodec_open2(decoders[i], codec, nullptr) < 0)
            avcodec_free_context(&decoders[i]);
    }
    int pictures = 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // One packet may yield no frame or several, so this takes frames until the decoder has none
    // ready.
    const auto drain = [&](unsigned stream) {
        while (avcodec_receive_frame(decoders[stream], frame) == 0) {
            if (format->streams[stream]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                ++pictures;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const unsigned stream = unsigned(packet->stream_index);
        // Some formats add streams while being read, and those have no slot here.
        if (stream < decoders.size() && decoders[stream] &&
            avcodec_send_packet(decoders[stream], packet) >= 0)
            drain(stream);
        av_packet_unref(packet);
    }
    for (unsigned stream = 0; stream < decoders.size(); ++stream)
        if (decoders[stream]) {
            // A null packet makes the decoder give up the pictures it still holds for reordering;
            // without it the count would come out short.
            avcodec_send_packet(decoders[stream], nullptr);
            drain(stream);
            avcodec_free_context(&decoders[stream]);
        }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return pictures;
}

} // namespace video_clips
