// The video host: runs the client's video players in a process of their own, so what the media framework
// and its decoders load and keep goes when the last player does (plugins/remote_video_player.h). Started by
// the client with its end of a socket pair (--socket=<descriptor>); ends when asked to or when the client
// goes.
#include <QByteArray>
#include <QGuiApplication>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "plugins/video_host/decoder_threads.h"
#include "plugins/video_host/video_host_server.h"

int main(int argc, char **argv)
{
    int socket = -1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--socket="))
            socket = argument.mid(9).toInt();
    }
    if (socket < 0) {
        std::fprintf(stderr, "usage: video_host --socket=<descriptor>\n");
        return 2;
    }
    // Each of the media framework's threads would otherwise get an arena of its own.
    ::mallopt(M_ARENA_MAX, 2);
    // A decoder thread per processor for each of a pager's players cost more memory than all else the
    // players hold; TELVI_VIDEO_DECODER_THREADS sets another number (0: the decoders' own choice).
    // Qt Multimedia plays on GStreamer here unless told to use another backend, which this does not reach.
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    if ((backend.isEmpty() || backend == "gstreamer") &&
        !video_decoders::limitThreads(video_decoders::threadsFrom(std::getenv("TELVI_VIDEO_DECODER_THREADS"))))
        std::fprintf(stderr, "video_host: the decoders keep their own thread count\n");
    // Frames are painted by the client; this program shows nothing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VideoHostServer server(socket);
    QObject::connect(&server, &VideoHostServer::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    return app.exec();
}
