#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/demo/demo_world.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/live_endpoints.h"
#include "devservice/meeting_endpoints.h"
#ifdef TELVI_DEVSERVICE_MEDIA
#include "devservice/media/media_room_server.h"
#endif
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/voice_seed.h"

// The local stand-in for the service: `devservice --port N --port-file F --data D` serves on 127.0.0.1:N
// (0 or absent: a free port), writes the bound port to F and keeps its accounts, every user's conversation
// rows, the groups, the posts, the meeting rooms and the message history in the folder D (without it they
// last as long as the process). The demo accounts are always there. The media
// room (calls and meetings between clients on this machine) answers under ws://127.0.0.1:N/livekit unless
// --no-media.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0 = any free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption portFileOption(
        QStringLiteral("port-file"), QStringLiteral("File to write the bound port to."), QStringLiteral("F"));
    QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("Folder that keeps the accounts, the users' profiles and "
                       "friends, the conversations, the groups, the posts and the message "
                       "history between runs."),
        QStringLiteral("D"));
    parser.addOption(portOption);
    parser.addOption(portFileOption);
    parser.addOption(dataOption);
    QCommandLineOption noMediaOption(QStringLiteral("no-media"),
                                     QStringLiteral("Do not serve the media room under /livekit."));
    parser.addOption(noMediaOption);
    parser.process(app);

    bool ok = false;
    const uint requested = parser.value(portOption).toUInt(&ok);
    if (!ok || requested > 65535) {
        std::fprintf(stderr, "devservice: invalid port\n");
        return 2;
    }
    DevService service;
    AccountEndpoints &accounts = AccountEndpoints::of(service);
    if (parser.isSet(dataOption)) {
        QString error;
        if (!accounts.useDataFolder(parser.value(dataOption), &error)) {
            std::fprintf(stderr, "devservice: %s\n", qPrintable(error));
            return 1;
        }
        const QString history = parser.value(dataOption) + QStringLiteral("/history.db");
        if (!MessageEndpoints::of(service).setHistoryPath(history)) {
            std::fprintf(stderr, "devservice: cannot open the message history in the data folder\n");
            return 1;
        }
        const QString conversations = parser.value(dataOption) + QStringLiteral("/conversations.json");
        if (!ConversationEndpoints::of(service).useDataFile(conversations, &error)) {
            std::fprintf(stderr, "devservice: %s\n", qPrintable(error));
            return 1;
        }
        const QString groups = parser.value(dataOption) + QStringLiteral("/groups.json");
        if (!GroupEndpoints::of(service).useDataFile(groups, &error)) {
            std::fprintf(stderr, "devservice: %s\n", qPrintable(error));
            return 1;
        }
        const QString notes = parser.value(dataOption) + QStringLiteral("/notes.json");
        if (!NotesEndpoints::of(service).useDataFile(notes, &error)) {
            std::fprintf(stderr, "devservice: %s\n", qPrintable(error));
            return 1;
        }
        const QString meetings =
            parser.value(dataOption) + QLatin1Char('/') + QLatin1String(MeetingEndpoints::kDataFileName);
        if (!MeetingEndpoints::of(service).useDataFile(meetings, &error)) {
            std::fprintf(stderr, "devservice: %s\n", qPrintable(error));
            return 1;
        }
        const QString users = parser.value(dataOption) + QStringLiteral("/users.json");
        if (!ContactEndpoints::of(service).useDataFile(users, &error)) {
            std::fprintf(stderr, "devservice: %s\n", qPrintable(error));
            return 1;
        }
    }
    accounts.seedDemo();
    // Voice files for trials: a message with voiceUrl "chat_voice/seed/demo.wav" plays one.
    voice_seed::seedVoice(service, QStringLiteral("demo"), std::chrono::seconds(3));
    // One live room on air, of the demo user 20002.
    LiveEndpoints::of(service).seedDemo();
    // The SMS stand-in: a code requested by the client is printed here, and nowhere else.
    QObject::connect(&accounts, &AccountEndpoints::smsCodeSent,
                     [](const QString &phone, const QString &scene, const QString &code) {
                         std::printf("devservice SMS to %s (%s): %s\n", qPrintable(phone), qPrintable(scene),
                                     qPrintable(code));
                         std::fflush(stdout);
                     });
#ifdef TELVI_DEVSERVICE_MEDIA
    // The demo live room's streamer is on air there: a scripted participant with a tone and a picture.
    if (!parser.isSet(noMediaOption))
        MediaRoomServer::of(service).seedDemo();
#endif
    const quint16 port = service.start(quint16(requested));
    if (port == 0) {
        std::fprintf(stderr, "devservice: cannot listen on 127.0.0.1:%u\n", requested);
        return 1;
    }
    // Circles, posts with pictures, a short drama shared in the demo chat, past meetings, numbers for sale:
    // something to try in every area (its pictures and clips name the address just bound).
    const QString demoFault = demo_world::seed(service, QStringLiteral("http://127.0.0.1:%1").arg(port));
    if (!demoFault.isEmpty())
        std::fprintf(stderr, "devservice: the demo world is incomplete: %s\n", qPrintable(demoFault));
    if (parser.isSet(portFileOption)) {
        QFile file(parser.value(portFileOption));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "devservice: cannot write the port file\n");
            return 1;
        }
        file.write(QByteArray::number(port) + '\n');
    }
    std::printf("devservice listening on %s\n", qPrintable(service.baseUrl()));
#ifdef TELVI_DEVSERVICE_MEDIA
    if (!parser.isSet(noMediaOption))
        std::printf("devservice media room on %s\n", qPrintable(service.mediaEndpoint()));
#endif
    std::fflush(stdout);
    return app.exec();
}
