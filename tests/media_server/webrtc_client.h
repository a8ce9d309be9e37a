#pragma once

// An in-process WebRTC client of the media engine, built from GStreamer's own webrtcbin: a publisher
// connection that offers Opus tones (each m-line names its track by "a=msid:- <cid>", as real clients do)
// and the data channels "_reliable" and "_lossy"; a subscriber connection that answers the engine's offers,
// decodes every incoming stream and keeps its last second of samples for measuring.

#include "devservice/media/rtc_engine.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media_test {

using devservice::media::IceCandidate;
using devservice::media::PeerRole;
using devservice::media::RtcEngine;

struct Tone {
    std::string cid;
    double hz = 440;
    double volume = 0.5; // peak, of full scale
};

// A camera: videotestsrc's colour bars, VP8 with key frames only when asked for (and the first).
struct Camera {
    std::string cid;
    int width = 320;
    int height = 240;
};

// One decoded incoming stream of the subscriber connection.
struct ReceivedStream {
    std::string msid; // the stream id the engine's offer names for this stream
    std::mutex mutex;
    std::vector<float> lastSecond; // 48 kHz mono, oldest first
    std::uint64_t samples = 0;     // since the stream began
    // A video stream: its decoded pictures.
    bool video = false;
    std::uint64_t frames = 0;
    int width = 0, height = 0;
    double brightness = 0; // the last picture's mean of R, G and B (0–255)
};

struct ReceivedData {
    std::string label;
    std::string bytes;
};

struct ChannelOptions {
    std::string label;
    bool ordered = true;
    int maxRetransmits = -1;
};

class WebrtcClient {
public:
    // The engine must outlive the client. badAnswers: the first so many subscriber offers are answered with
    // a description that has no m-line.
    WebrtcClient(RtcEngine &engine, std::string id, std::vector<Tone> tones, int badAnswers = 0,
                 std::vector<Camera> cameras = {});
    ~WebrtcClient();

    const std::string &id() const { return id_; }
    // Offers the publisher connection (once the engine knows the participant).
    void publish();
    // Offers again with the tone's m-line inactive.
    void stopSending(const std::string &cid);
    // Over the publisher connection's "_reliable" or "_lossy" channel; false while it is not open.
    bool send(bool reliable, const std::string &bytes);

    // The engine's side, from its callbacks.
    void onLocalDescription(PeerRole role, const std::string &type, const std::string &sdp);
    void onLocalCandidate(PeerRole role, const IceCandidate &candidate);

    // Level of a stream's last `seconds` in dBFS (RMS), and its power at hz relative to the whole, in dB.
    struct Measure {
        std::uint64_t samples = 0;
        double rmsDbfs = -200;
        double toneDb = -200;
    };
    Measure measure(const std::string &msid, double hz, double seconds = 0.5) const;
    std::vector<std::string> streamMsids() const;
    struct Picture {
        std::uint64_t frames = 0;
        int width = 0, height = 0;
        double brightness = 0;
    };
    Picture picture(const std::string &msid) const;
    std::vector<ReceivedData> data() const;
    std::vector<ChannelOptions> subscriberChannels() const;
    int subscriberOffers() const { return offers_.load(); }
    int overlappingOffers() const { return overlapping_.load(); }

private:
    static void onSubscriberPad(GstElement *webrtc, GstPad *pad, WebrtcClient *self);
    void answerSubscriber(GstWebRTCSessionDescription *offer);

    RtcEngine &engine_;
    std::string id_;
    std::vector<Tone> tones_;
    std::map<std::uint32_t, std::string> cidOfSsrc_;
    std::map<std::string, GstWebRTCRTPTransceiver *> transceivers_;
    GstElement *pipeline_ = nullptr;
    GstElement *pub_ = nullptr;
    GstElement *sub_ = nullptr;
    GstWebRTCDataChannel *reliable_ = nullptr;
    GstWebRTCDataChannel *lossy_ = nullptr;
    std::atomic<int> badAnswers_;
    std::atomic<int> offers_{0};
    std::atomic<bool> answering_{false};
    std::atomic<int> overlapping_{0};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ReceivedStream>> streams_;
    std::vector<ReceivedData> data_;
    std::vector<ChannelOptions> channels_;
    std::vector<GstWebRTCDataChannel *> received_;
};

} // namespace media_test
