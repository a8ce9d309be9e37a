// A stand-in app library for the host window's tests. Its arguments choose what it does:
//   "null"       return no root widget
//   "unread=N"   report N unread messages over the tray channel once started
//   "print-args" print every argument it received as "arg:<text>" on stdout
//   "quit-after=MS" ask the application to quit MS milliseconds after starting
//   "look-up-audio" look the sound playback service up in the entry (the host loads its module then)
// The root widget's object name lists the platform services it found registered when its entry ran.
#include "engine/app_entry.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "engine/services/audio_playback_service.h"
#include "engine/services/media_room_service.h"
#include "engine/services/url_launcher_service.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) QWidget *telvi_app_main(const EngineEntryContext *context)
{
    if (context == nullptr)
        return nullptr;
    if (context->arguments.contains(QStringLiteral("print-args"))) {
        for (const QString &argument : context->arguments)
            std::printf("arg:%s\n", argument.toUtf8().constData());
        std::fflush(stdout);
    }
    if (context->arguments.contains(QStringLiteral("null")))
        return nullptr;
    auto *root = new QLabel(QStringLiteral("fixture app"));
    QStringList found;
    if (context->registrar) {
        if (context->arguments.contains(QStringLiteral("look-up-audio")) &&
            context->registrar->service<AudioPlaybackService>())
            found << QStringLiteral("audio");
        if (context->arguments.contains(QStringLiteral("look-up-room"))) {
            if (auto room = context->registrar->service<MediaRoomService>(); room && !room->available())
                found << QStringLiteral("room-unavailable");
        }
        if (context->registrar->service<UrlLauncherService>())
            found << QStringLiteral("url");
    }
    root->setObjectName(found.join(QLatin1Char(',')));
    for (const QString &argument : context->arguments) {
        if (argument.startsWith(QStringLiteral("quit-after=")))
            QTimer::singleShot(argument.mid(11).toInt(), root, [] { QCoreApplication::quit(); });
        if (!argument.startsWith(QStringLiteral("unread=")))
            continue;
        const qint64 count = argument.mid(7).toLongLong();
        BinaryMessenger *messenger = context->messenger;
        QTimer::singleShot(0, root, [messenger, count] {
            MethodChannel channel(messenger, QStringLiteral("marvo.desktop/tray"));
            channel.invokeMethod("setUnreadCount", EncodableValue(static_cast<int64_t>(count)));
        });
    }
    return root;
}
