/*
 * Puts the real RtcEngine behind the MediaEngine interface that the media room talks to.
 * makeRtcEngine() moves the callbacks into a bridge object, which owns the engine by value and
 * passes each call on with its arguments unchanged. What the engine reports goes straight out
 * through those callbacks and does not pass through the bridge again.
 */
#include "devservice/media/media_engine.h"

namespace devservice::media {

namespace {

class RtcEngineBridge final : public MediaEngine {
public:
    explicit RtcEngineBridge(RtcEngineCallbacks callbacks) : m_engine(std::move(callbacks)) {}

    void addParticipant(const std::string &p) override { m_engine.addParticipant(p); }
    void removeParticipant(const std::string &p) override { m_engine.removeParticipant(p); }
    void addScriptedParticipant(const std::string &p) override { m_engine.addScriptedParticipant(p); }
    void addTestSource(const std::string &p, const std::string &trackSid, const TestSource &source) override
    {
        m_engine.addTestSource(p, trackSid, source);
    }
    void setRemoteDescription(const std::string &p, PeerRole role, const std::string &type,
                              const std::string &sdp) override
    {
        m_engine.setRemoteDescription(p, role, type, sdp);
    }
    void addRemoteCandidate(const std::string &p, PeerRole role, const IceCandidate &c) override
    {
        m_engine.addRemoteCandidate(p, role, c);
    }
    void acceptTrack(const std::string &p, const std::string &cid, const std::string &trackSid) override
    {
        m_engine.acceptTrack(p, cid, trackSid);
    }
    void dropTrack(const std::string &p, const std::string &trackSid) override
    {
        m_engine.dropTrack(p, trackSid);
    }
    void forward(const std::string &trackSid, const std::string &to, const std::string &msid) override
    {
        m_engine.forward(trackSid, to, msid);
    }
    void unforward(const std::string &trackSid, const std::string &to) override
    {
        m_engine.unforward(trackSid, to);
    }
    void setForwardOpen(const std::string &trackSid, const std::string &to, bool open) override
    {
        m_engine.setForwardOpen(trackSid, to, open);
    }
    void sendData(const std::string &to, bool reliable, const std::string &bytes) override
    {
        m_engine.sendData(to, reliable, bytes);
    }
    EngineStats stats() const override { return m_engine.stats(); }

private:
    // Held by value, so the engine is built with the bridge and destroyed with it: when the owner
    // resets its pointer, the engine's destructor has run before the reset returns.
    RtcEngine m_engine;
};

} // namespace

// The bridge type is local to this source, so callers see just the interface and own the object
// through the unique_ptr; the virtual destructor of MediaEngine is what makes deleting it through
// the base correct.
std::unique_ptr<MediaEngine> makeRtcEngine(RtcEngineCallbacks callbacks)
{
    return std::make_unique<RtcEngineBridge>(std::move(callbacks));
}

} // namespace devservice::media
