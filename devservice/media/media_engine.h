#pragma once

#include <memory>
#include <string>

#include "devservice/media/rtc_engine.h"

// What the media room's signalling asks of the engine that carries the media (RtcEngine's operations), as
// an interface: the room's tests put a recording engine in its place.
namespace devservice::media {

using EngineStats = RtcEngine::Stats;

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual void addParticipant(const std::string &participant) = 0;
    virtual void removeParticipant(const std::string &participant) = 0;
    virtual void addScriptedParticipant(const std::string &participant) = 0;
    virtual void addTestSource(const std::string &participant, const std::string &trackSid,
                               const TestSource &source) = 0;
    virtual void setRemoteDescription(const std::string &participant, PeerRole, const std::string &sdpType,
                                      const std::string &sdp) = 0;
    virtual void addRemoteCandidate(const std::string &participant, PeerRole, const IceCandidate &) = 0;
    virtual void acceptTrack(const std::string &participant, const std::string &cid,
                             const std::string &trackSid) = 0;
    virtual void dropTrack(const std::string &participant, const std::string &trackSid) = 0;
    virtual void forward(const std::string &trackSid, const std::string &toParticipant,
                         const std::string &msid) = 0;
    virtual void unforward(const std::string &trackSid, const std::string &toParticipant) = 0;
    virtual void setForwardOpen(const std::string &trackSid, const std::string &toParticipant, bool open) = 0;
    virtual void sendData(const std::string &toParticipant, bool reliable, const std::string &bytes) = 0;
    virtual EngineStats stats() const = 0;
};

// The real engine behind the interface.
std::unique_ptr<MediaEngine> makeRtcEngine(RtcEngineCallbacks callbacks);

} // namespace devservice::media
