#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the media room's signalling needs of the engine that carries the media: one publisher and one
// subscriber connection per participant, tracks accepted by their client id, forwarding from one
// participant's track to another's subscriber connection. The engine runs on threads of its own; the
// callbacks come from there and the room posts them to its own thread.
namespace devservice::media {

struct IceCandidate {
    std::string sdpMid;
    int mLineIndex = 0;
    std::string candidate;
};

enum class PeerRole { Publisher, Subscriber };

struct RtcEngineCallbacks {
    std::function<void(const std::string &participant, PeerRole, const std::string &sdpType,
                       const std::string &sdp)>
        localDescription;
    std::function<void(const std::string &participant, PeerRole, const IceCandidate &)> localCandidate;
    // "new", "connecting", "connected", "failed", "closed"
    std::function<void(const std::string &participant, PeerRole, const std::string &state)> connectionState;
    // msidTrackId is the client's cid; kind "audio" or "video".
    std::function<void(const std::string &participant, const std::string &msidTrackId,
                       const std::string &kind)>
        trackArrived;
    std::function<void(const std::string &participant, const std::string &msidTrackId)> trackGone;
    std::function<void(const std::string &participant, bool reliable, const std::string &bytes)> dataReceived;
    // After one retry; the participant should be dropped.
    std::function<void(const std::string &participant, const std::string &why)> failed;
};

struct EngineStats {
    struct Participant {
        std::string participant;
        std::string publisher;  // connection state
        std::string subscriber; // connection state
    };
    struct Track {
        std::string participant;
        std::string trackSid;
        std::string cid;
        std::string kind;
        std::uint64_t packetsIn = 0;
    };
    struct Forwarding {
        std::string trackSid;
        std::string to;
        bool open = true;
        std::uint64_t packetsOut = 0;
    };
    std::vector<Participant> participants;
    std::vector<Track> tracks;
    std::vector<Forwarding> forwardings;
    int livePipelines = 0;
};

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual void addParticipant(const std::string &participant) = 0;
    virtual void removeParticipant(const std::string &participant) = 0;
    virtual void setRemoteDescription(const std::string &participant, PeerRole, const std::string &sdpType,
                                      const std::string &sdp) = 0;
    virtual void addRemoteCandidate(const std::string &participant, PeerRole, const IceCandidate &) = 0;
    // A stream whose cid was never accepted is dropped.
    virtual void acceptTrack(const std::string &participant, const std::string &cid,
                             const std::string &trackSid) = 0;
    virtual void dropTrack(const std::string &participant, const std::string &trackSid) = 0;
    // msid "<participantSid>|<trackSid>"; renegotiates the subscriber connection, one negotiation at a time.
    virtual void forward(const std::string &trackSid, const std::string &toParticipant,
                         const std::string &msid) = 0;
    virtual void unforward(const std::string &trackSid, const std::string &toParticipant) = 0;
    virtual void setForwardOpen(const std::string &trackSid, const std::string &toParticipant, bool open) = 0;
    virtual void sendData(const std::string &toParticipant, bool reliable, const std::string &bytes) = 0;
    virtual EngineStats stats() const = 0;
};

} // namespace devservice::media
