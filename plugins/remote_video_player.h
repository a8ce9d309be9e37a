#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "engine/services/video_playback_service.h"

class VideoHostLink;

struct RemoteVideoOptions {
    // The video host's program; empty: RemoteVideoPlayers::hostProgram().
    QString program;
    // How long the host stays after its last player is gone, so a pager that releases a player and makes the
    // next one does not start the host again.
    int graceMs = 3000;
    // Instead of starting the program: answers the client's end of a sequenced-packet socket pair whose other
    // end plays the host (-1: none). Tests use it to play a host of their own.
    std::function<int()> connect;
};

// Players whose media runs in the video host, a program of its own (plugins/video_host/): the decoders, the
// media framework and its libraries never load into this process, and all they cost goes when the host does.
// One host serves every player of a factory over one socket pair; it starts with the first player and is asked
// to quit when the last one has been gone for the grace period. A host that cannot start or dies fails its
// players (errorOccurred), and the next player starts a new one.
class RemoteVideoPlayers : public VideoPlayerFactory {
public:
    explicit RemoteVideoPlayers(RemoteVideoOptions options = {});
    ~RemoteVideoPlayers() override;

    std::unique_ptr<VideoPlaybackService> createPlayer() override;

    // $TELVI_VIDEO_HOST when set, else video_host beside this program, else the one this build made.
    static QString hostProgram();

    // The running host's process id, 0 while none runs (or the host is played by `connect`).
    qint64 hostPid() const;
    // Hosts started (or connected) so far.
    int hostsStarted() const;

private:
    std::shared_ptr<VideoHostLink> m_link;
};

// What a player says when its host is missing, failed to start or died.
QString RemoteVideoFailureMessage();
