#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The media side of the devservice's media room: two WebRTC connections per participant (the publisher
// connection the client offers, the subscriber connection this side offers) and the forwarding of published
// Opus audio from one participant's publisher connection into others' subscriber connections, re-paid
// without decoding. Qt-free; every pipeline belongs to one GLib main-loop thread of the engine's own.
namespace devservice::media {

struct IceCandidate {
    std::string sdpMid;
    int mLineIndex = 0;
    std::string candidate;
};

enum class PeerRole { Publisher, Subscriber };

// What a scripted participant publishes: a tone, or a moving test picture, encoded here as a client would
// send it (Opus; VP8 with a key frame at least every 2 s).
struct TestSource {
    enum class Kind { Tone, Picture };
    Kind kind = Kind::Tone;
    double toneHz = 440;
    std::string pattern = "smpte"; // "smpte" or "ball"
    int width = 640, height = 360, fps = 15;
};

// Every callback is called on the engine's own thread, never inside the call that caused it; the owner posts
// them to its own thread. None is called once the destructor has returned.
struct RtcEngineCallbacks {
    std::function<void(const std::string &participant, PeerRole,
                       const std::string &sdpType /*"answer"|"offer"*/, const std::string &sdp)>
        localDescription;
    std::function<void(const std::string &participant, PeerRole, const IceCandidate &)> localCandidate;
    std::function<void(const std::string &participant, PeerRole,
                       const std::string &state /*"new","connecting","connected","failed","closed"*/)>
        connectionState;
    std::function<void(const std::string &participant, const std::string &msidTrackId /*= the client's cid*/,
                       const std::string &kind /*"audio"|"video"*/)>
        trackArrived;
    std::function<void(const std::string &participant, const std::string &msidTrackId)> trackGone;
    std::function<void(const std::string &participant, bool reliable, const std::string &bytes)> dataReceived;
    // After one retry; the participant should be dropped.
    std::function<void(const std::string &participant, const std::string &why)> failed;
    // Optional: the engine's diagnostics (pipeline errors, refused descriptions); stderr when unset.
    std::function<void(const std::string &line)> log;
};

class RtcEngine {
public:
    explicit RtcEngine(RtcEngineCallbacks callbacks);
    // Stops the thread and frees every element; returns once the thread has ended.
    ~RtcEngine();
    RtcEngine(const RtcEngine &) = delete;
    RtcEngine &operator=(const RtcEngine &) = delete;

    // Empty when this machine has what the engine needs (GStreamer's webrtcbin, ICE and Opus RTP elements),
    // else what is missing.
    static std::string unavailableReason();
    // Pipelines not yet freed and engine threads still running, over every engine of the process.
    static int livePipelinesInProcess();
    static int liveThreadsInProcess();

    // Makes both connections; the subscriber connection's first offer (its data channels only) follows.
    void addParticipant(const std::string &participant);
    // A participant without connections, whose tracks are made here (addTestSource); nothing is forwarded
    // to it. removeParticipant frees it as any other.
    void addScriptedParticipant(const std::string &participant);
    // The scripted participant's track trackSid, made from `source`; trackArrived follows with cid =
    // trackSid. Answered by `failed` when the pipeline cannot make it.
    void addTestSource(const std::string &participant, const std::string &trackSid, const TestSource &source);
    // Frees both connections and every forwarding from or to the participant (others are renegotiated).
    void removeParticipant(const std::string &participant);
    // Publisher: the client's offer (answered); subscriber: the client's answer to this side's offer.
    void setRemoteDescription(const std::string &participant, PeerRole, const std::string &sdpType,
                              const std::string &sdp);
    void addRemoteCandidate(const std::string &participant, PeerRole, const IceCandidate &);
    // The publisher's stream whose msid track id is cid becomes track trackSid; a stream without it is
    // dropped.
    void acceptTrack(const std::string &participant, const std::string &cid, const std::string &trackSid);
    // Frees the track and every forwarding of it.
    void dropTrack(const std::string &participant, const std::string &trackSid);
    // One sendonly m-line (Opus, or VP8 for a video track) with this msid on toParticipant's subscriber
    // connection (renegotiated).
    void forward(const std::string &trackSid, const std::string &toParticipant,
                 const std::string &msid /*"<participantSid>|<trackSid>"*/);
    void unforward(const std::string &trackSid, const std::string &toParticipant);
    void setForwardOpen(const std::string &trackSid, const std::string &toParticipant, bool open);
    // Over the subscriber connection's "_reliable" or "_lossy" channel (kept until that channel is open).
    void sendData(const std::string &toParticipant, bool reliable, const std::string &bytes);

    struct Stats {
        struct Participant {
            std::string participant;
            std::string publisher; // connection states, as in connectionState
            std::string subscriber;
            int droppedStreams = 0;         // incoming streams no acceptTrack named
            int subscriberNegotiations = 0; // subscriber offers answered successfully
        };
        struct Track {
            std::string participant, trackSid, cid, kind;
            std::uint64_t packetsIn = 0;
            // Audio: linear RMS (0–1) of its loudest 100 ms measurement in the last 300 ms.
            double level = 0;
            int keyFrameRequests = 0; // video: subscribers' key-frame requests passed on to the publisher
        };
        struct Forwarding {
            std::string trackSid, to, msid;
            bool open = true;
            std::uint64_t packetsOut = 0;
        };
        std::vector<Participant> participants; // in the order they were added
        std::vector<Track> tracks;             // arrived tracks only
        std::vector<Forwarding> forwardings;
        int livePipelines = 0; // this engine's pipelines not yet freed
        int heldData = 0;      // data stopped at an incoming pad held by holdIncomingPadsForTests
    };
    // Answered by the engine's thread (waits for it; from inside a callback it answers at once).
    Stats stats() const;

    // Tests: each incoming stream's pad stays held where it arrived, as it is until the engine's thread
    // gets to linking it.
    void holdIncomingPadsForTests(bool hold);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace devservice::media
