/*
 * Turns what a media room emits into an ordered list of text lines, and the outcome of a room
 * coroutine into an error name, so that tests can compare plain strings. The constructor connects
 * the signals through listen() to lambdas that format the arguments and end in add(), some by way
 * of participant() or track(). Recording begins at construction, so anything the room emitted
 * earlier is absent from lines().
 */
#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QStringList>

#include "engine/services/media_room.h"
#include "tests/support/foundations_task_runner.h"

// Listens to every signal of a room and writes each as one line, the way a test compares what a client read.
class MediaRoomRecorder {
public:
    explicit MediaRoomRecorder(MediaRoom &room) : m_room(&room)
    {
        using R = MediaRoom;
        listen(&R::stateChanged,
               [this](R::State state) { add(QStringLiteral("state ") + R::stateName(state)); });
        listen(&R::reconnecting, [this] { add(QStringLiteral("reconnecting")); });
        // The second attempt out of five reads "reconnectAttempt 2/5".
        listen(&R::reconnectAttempt, [this](int attempt, int max) {
            add(QStringLiteral("reconnectAttempt %1/%2").arg(attempt).arg(max));
        });
        listen(&R::reconnected, [this] { add(QStringLiteral("reconnected")); });
        listen(&R::disconnected, [this](R::DisconnectReason reason) {
            add(QStringLiteral("disconnected ") + R::reasonName(reason));
        });
        listen(&R::participantConnected,
               [this](const R::Participant &p) { participant("participantConnected", p); });
        listen(&R::participantDisconnected,
               [this](const R::Participant &p) { participant("participantDisconnected", p); });
        listen(&R::trackPublished,
               [this](const QString &who, const R::Publication &p) { track("trackPublished", who, p); });
        listen(&R::trackUnpublished,
               [this](const QString &who, const R::Publication &p) { track("trackUnpublished", who, p); });
        listen(&R::trackSubscribed,
               [this](const QString &who, const R::Publication &p) { track("trackSubscribed", who, p); });
        listen(&R::trackUnsubscribed,
               [this](const QString &who, const R::Publication &p) { track("trackUnsubscribed", who, p); });
        listen(&R::trackMuted,
               [this](const QString &who, const R::Publication &p) { track("trackMuted", who, p); });
        listen(&R::trackUnmuted,
               [this](const QString &who, const R::Publication &p) { track("trackUnmuted", who, p); });
        // One line holds the whole list, in the order the signal gave it. An empty list still
        // leaves the bare word "activeSpeakers", so a test can see that nobody is speaking any
        // more.
        listen(&R::activeSpeakersChanged, [this](const QList<R::Speaker> &speakers) {
            QString line = QStringLiteral("activeSpeakers");
            for (const R::Speaker &speaker : speakers)
                line += QStringLiteral(" %1:%2").arg(speaker.identity).arg(speaker.level);
            add(line);
        });
        listen(&R::audioSenderStats, [this](const R::AudioSenderStats &stats) {
            add(QStringLiteral("audioSenderStats bytes=%1 packets=%2 lost=%3 rtt=%4")
                    .arg(stats.bytesSent)
                    .arg(stats.packetsSent)
                    .arg(stats.packetsLost)
                    .arg(stats.roundTripTimeMs));
        });
        // The strings go into one arg() call, which substitutes them in a single pass, so a
        // payload that contains "%2" is kept as it is. A packet without a sender identity is shown
        // as coming from "server": "data 'hi' from=server topic=chat reliable".
        listen(&R::dataReceived, [this](const R::DataPacket &packet) {
            add(QStringLiteral("data '%1' from=%2 topic=%3 %4")
                    .arg(QString::fromUtf8(packet.payload),
                         packet.senderIdentity.value_or(QStringLiteral("server")), packet.topic,
                         packet.reliable ? QStringLiteral("reliable") : QStringLiteral("lossy")));
        });
    }
    ~MediaRoomRecorder() = default;
    // The connected lambdas hold this recorder's address, so a copy would have no connections of
    // its own and its list would stop growing.
    MediaRoomRecorder(const MediaRoomRecorder &) = delete;
    MediaRoomRecorder &operator=(const MediaRoomRecorder &) = delete;

    // The reference is to the live list, which grows with later signals; take a copy to keep a
    // snapshot.
    const QStringList &lines() const { return m_lines; }

private:
    // A template, because each signal has its own argument list. With m_context as the receiver,
    // Qt drops the connection when either the room or the recorder goes away.
    template <typename Signal, typename Slot> void listen(Signal signal, Slot slot)
    {
        QObject::connect(m_room, signal, &m_context, slot);
    }
    void add(const QString &line) { m_lines.append(line); }
    void participant(const char *what, const MediaRoom::Participant &p)
    {
        add(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(what), p.identity, p.name));
    }
    // Kind and source appear as their enumerator names, looked up through Qt's meta-object data; a
    // value without an enumerator gives an empty string. The two flags are cast to int and print
    // as 0 or 1.
    void track(const char *what, const QString &identity, const MediaRoom::Publication &p)
    {
        add(QStringLiteral("%1 %2 %3 %4 subscribed=%5 muted=%6")
                .arg(QString::fromLatin1(what), identity,
                     QString::fromLatin1(QMetaEnum::fromType<MediaRoom::TrackKind>().valueToKey(int(p.kind))),
                     QString::fromLatin1(
                         QMetaEnum::fromType<MediaRoom::TrackSource>().valueToKey(int(p.source))))
                .arg(int(p.subscribed))
                .arg(int(p.muted)));
    }

    // Not owned, and used only while the constructor connects the signals.
    MediaRoom *m_room;
    QObject m_context; // the connections end with the recorder
    QStringList m_lines;
};

// Runs a room operation to its end: the type of the MediaRoomError it failed with, or "none".
inline QString mediaRoomErrorType(QCoro::Task<void> task)
{
    // Only MediaRoomError becomes a name. Any other exception passes through to the caller, so an
    // unexpected failure isn't mistaken for a room error.
    try {
        foundations_test::run(std::move(task));
    } catch (const MediaRoomError &error) {
        return error.typeName();
    }
    return QStringLiteral("none");
}
