/*
 * Turns each command to the media engine into one line of text in a Shared block instead of
 * touching any media. The test and the engine hold that block together, so the test can still read
 * it once the engine has been deleted. In the other direction the test supplies `stats` and calls
 * `callbacks` itself; this class only hands out the former and never sets or calls the latter.
 * Nothing here locks, so the test should read the block while no engine call is running.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "devservice/media/media_engine.h"

// A media engine that carries no media: it records what the room asks of it ("forward TR_1 PA_2 PA_1|TR_1")
// and lets the test play the engine's side through the callbacks the room gave it. The room posts those to
// its own thread as it does for the real engine.
class RecordingMediaEngine final : public devservice::media::MediaEngine {
public:
    struct Shared {
        QStringList calls;
        devservice::media::RtcEngineCallbacks callbacks;
        devservice::media::EngineStats stats;
        // Set by the engine's destructor, so a test can tell that its owner has let go of it.
        bool destroyed = false;
        struct Sent {
            std::string to;
            bool reliable = false;
            std::string bytes;
        };
        std::vector<Sent> sent; // every sendData, whole
    };

    // `shared` must not be null: the methods and the destructor use it unchecked.
    explicit RecordingMediaEngine(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    ~RecordingMediaEngine() override { m_shared->destroyed = true; }

    void addParticipant(const std::string &p) override { record({"add", p}); }
    void removeParticipant(const std::string &p) override { record({"remove", p}); }
    void addScriptedParticipant(const std::string &p) override { record({"addScripted", p}); }
    void addTestSource(const std::string &p, const std::string &trackSid,
                       const devservice::media::TestSource &source) override
    {
        using Kind = devservice::media::TestSource::Kind;
        // A tone gives a line such as "tone PA_1 TR_1 440", with fractions of a hertz cut off. Any
        // other kind is written as a picture, with size and rate in one word, "WxH@fps".
        if (source.kind == Kind::Tone)
            record({"tone", p, trackSid, std::to_string(int(source.toneHz))});
        else
            record({"picture", p, trackSid, source.pattern,
                    std::to_string(source.width) + "x" + std::to_string(source.height) + "@" +
                        std::to_string(source.fps)});
    }
    void setRemoteDescription(const std::string &p, devservice::media::PeerRole role, const std::string &type,
                              const std::string &) override
    {
        // The description's text is left out of the line, so tests need not match a whole session
        // description.
        record({"remote", p, roleName(role), type});
    }
    void addRemoteCandidate(const std::string &p, devservice::media::PeerRole role,
                            const devservice::media::IceCandidate &c) override
    {
        // The candidate string goes last because it contains spaces itself; the words before it
        // keep their positions.
        record({"candidate", p, roleName(role), c.sdpMid, std::to_string(c.mLineIndex), c.candidate});
    }
    void acceptTrack(const std::string &p, const std::string &cid, const std::string &trackSid) override
    {
        record({"accept", p, cid, trackSid});
    }
    void dropTrack(const std::string &p, const std::string &trackSid) override
    {
        record({"drop", p, trackSid});
    }
    void forward(const std::string &trackSid, const std::string &to, const std::string &msid) override
    {
        record({"forward", trackSid, to, msid});
    }
    void unforward(const std::string &trackSid, const std::string &to) override
    {
        record({"unforward", trackSid, to});
    }
    void setForwardOpen(const std::string &trackSid, const std::string &to, bool open) override
    {
        record({"open", trackSid, to, open ? "1" : "0"});
    }
    void sendData(const std::string &to, bool reliable, const std::string &bytes) override
    {
        // The line has just the size, as in "data PA_2 lossy 5", since the bytes need not be text.
        // The payload itself goes into `sent`.
        record({"data", to, reliable ? "reliable" : "lossy", std::to_string(bytes.size())});
        m_shared->sent.push_back({to, reliable, bytes});
    }
    devservice::media::EngineStats stats() const override { return m_shared->stats; }

private:
    // Any role but Publisher reads as "subscriber".
    static std::string roleName(devservice::media::PeerRole role)
    {
        return role == devservice::media::PeerRole::Publisher ? "publisher" : "subscriber";
    }
    void record(std::initializer_list<std::string> parts)
    {
        QStringList words;
        for (const std::string &part : parts)
            words.append(QString::fromStdString(part));
        // Empty arguments are kept: an empty msid in a forward leaves a trailing space, which an
        // expected line has to include.
        m_shared->calls.append(words.join(QLatin1Char(' ')));
    }

    std::shared_ptr<Shared> m_shared;
};
