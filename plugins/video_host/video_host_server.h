#pragma once

#include <QObject>

#include <map>
#include <memory>

#include "plugins/video_host/video_host_protocol.h"

class QSocketNotifier;

// The video host's side of the socket pair: makes, drives and releases the players the client asks for and
// hands it their state, their errors and their frames (in a few shared-memory slots per player). Emits
// finished() when the client asks it to quit or goes away.
class VideoHostServer : public QObject {
    Q_OBJECT
public:
    explicit VideoHostServer(int socket, QObject *parent = nullptr);
    ~VideoHostServer() override;

signals:
    void finished();

private:
    struct Hosted;

    void readCommands();
    void apply(const video_host::Message &message);
    void send(const video_host::Message &message, int fd = -1);
    void sendEvent(quint32 id, video_host::Event event);
    // Writes the player's newest frame into a free slot and sends it; with none free, the frame waits for
    // the client to give one back.
    void offerFrame(quint32 id);
    void stop();

    int m_socket = -1;
    QSocketNotifier *m_reading = nullptr;
    std::map<quint32, std::unique_ptr<Hosted>> m_players;
    bool m_stopped = false;
};
