#pragma once

#include <QString>

// Video files for tests, encoded here with the same libraries the video plugin uses: a moving pattern with a
// tone, no ffmpeg program and no download needed.
namespace video_clips {

struct Spec {
    QString container = QStringLiteral("mp4"); // "mp4" or "mov"
    int width = 320;
    int height = 240;
    double seconds = 1.0;
    int fps = 25;
    bool sound = true;
    // Clockwise degrees the picture is turned for display (stored as the stream's display matrix).
    int rotation = 0;
    // Random grain on every picture, encoded almost losslessly: a large file from a short clip.
    bool grain = false;
    // The MP4 index written before the media data, as a player streaming the file over HTTP wants it.
    bool indexFirst = false;
};

// Writes a clip as `spec` says at `path`; an empty answer, or what failed.
QString write(const QString &path, const Spec &spec);

// The first `keptShare` of `from`'s bytes at `to`: a file cut off while it was being written.
bool truncatedCopy(const QString &from, const QString &to, double keptShare);

// What a test reads back of a file: the container's streams as the decoder sees them.
struct ReadBack {
    bool ok = false;
    QString videoCodec;
    QString audioCodec; // empty without sound
    int audioProfile = -1;
    int width = 0; // stored size, before any display rotation
    int height = 0;
    int rotation = 0; // clockwise display rotation in degrees
    double frameRate = 0;
    bool constantRate = false; // every picture one frame duration after the previous
    bool indexFirst = false;   // the MP4 index precedes the media data
    double durationSeconds = 0;
    int pictures = 0;
};
ReadBack readBack(const QString &path);

// Decodes every picture and every sound frame of `path` and answers how many pictures there were (-1 when
// it cannot be opened): the cost of reading a file, with nothing encoded.
int decodeAll(const QString &path);

} // namespace video_clips
