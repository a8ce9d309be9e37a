/*
 * Plays the remote end of an RtcEngine session with two webrtcbins in one pipeline: pub_ sends
 * test tones and pictures, sub_ receives. Offers, answers and candidates pass between the engine
 * and these elements by direct calls. Incoming pads get a decoder branch whose appsink fills a
 * ReceivedStream, and picture() and measure() read from it. GStreamer threads run the handlers, so
 * mutex_ guards the lists of streams, channels and messages, and each stream has its own mutex.
 * Construction starts the pipeline, but nothing is offered until publish() is called.
 */
#include "tests/media_server/webrtc_client.h"

#include "devservice/media/pipeline_stop.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <cmath>
#include <functional>

namespace media_test {

namespace {

// Also the length of the one-second sample buffer and the base of the tone measurement, so it must
// agree with the rate=48000 written out in the caps strings.
constexpr int kRate = 48000;

// A promise whose reply goes to fn, on whichever thread webrtcbin answers; it drops itself once replied.
GstPromise *then(std::function<void(const GstStructure *)> fn)
{
    return gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            // The change function runs once the promise has left its pending state, so this wait
            // does not block. An interrupted or expired promise reaches fn as nullptr, which is
            // why callers test the reply.
            const GstStructure *reply = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED
                                            ? gst_promise_get_reply(promise)
                                            : nullptr;
            (*static_cast<std::function<void(const GstStructure *)> *>(data))(reply);
            gst_promise_unref(promise); // the caller's reference; webrtcbin keeps its own until it replied
        },
        new std::function<void(const GstStructure *)>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void(const GstStructure *)> *>(data); });
}

std::string textOf(const GstSDPMessage *sdp)
{
    gchar *text = gst_sdp_message_as_text(sdp);
    std::string out = text;
    g_free(text);
    return out;
}

// Makes a webrtcbin that carries all media over one bundled transport, with UPnP and ICE over TCP
// switched off on its agents. The result is a floating reference, which adding it to the pipeline
// takes over.
GstElement *webrtc(const char *name)
{
    GstElement *e = gst_element_factory_make("webrtcbin", name);
    g_object_set(e, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    GObject *ice = nullptr;
    g_object_get(e, "ice-agent", &ice, nullptr);
    GObject *nice = nullptr;
    g_object_get(ice, "agent", &nice, nullptr);
    g_object_set(nice, "upnp", FALSE, nullptr);
    g_object_set(ice, "ice-tcp", FALSE, nullptr);
    // g_object_get returned a new reference for both objects; the element keeps its own.
    g_object_unref(nice);
    g_object_unref(ice);
    return e;
}

} // namespace

WebrtcClient::WebrtcClient(RtcEngine &engine, std::string id, std::vector<Tone> tones, int badAnswers,
                           std::vector<Camera> cameras)
    : engine_(engine), id_(std::move(id)), tones_(std::move(tones)), badAnswers_(badAnswers)
{
    pipeline_ = gst_pipeline_new(("client-" + id_).c_str());
    pub_ = webrtc("pub");
    sub_ = webrtc("sub");
    // The pipeline now owns both elements. pub_ and sub_ are plain pointers that stay valid as
    // long as it does.
    gst_bin_add_many(GST_BIN(pipeline_), pub_, sub_, nullptr);

    // Incremented before use, so two tones and one camera get 1001, 1002 and 1003. The map lets
    // publish() get from an SSRC in the offer back to the track's cid.
    std::uint32_t ssrc = 1000;
    for (const Tone &tone : tones_) {
        ++ssrc;
        cidOfSsrc_[ssrc] = tone.cid;
        GstElement *src = gst_element_factory_make("audiotestsrc", nullptr);
        // Half scale by default: a sine's RMS is then 20·log10(0.5/√2) = −9.03 dBFS.
        g_object_set(src, "is-live", TRUE, "freq", tone.hz, "volume", tone.volume, nullptr);
        GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement *resample = gst_element_factory_make("audioresample", nullptr);
        GstElement *filter = gst_element_factory_make("capsfilter", nullptr);
        GstCaps *raw = gst_caps_from_string("audio/x-raw,rate=48000,channels=1");
        g_object_set(filter, "caps", raw, nullptr);
        gst_caps_unref(raw);
        GstElement *enc = gst_element_factory_make("opusenc", nullptr);
        GstElement *pay = gst_element_factory_make("rtpopuspay", nullptr);
        // Payload type and SSRC have to match the caps given to the webrtcbin pad below, as those
        // describe this stream in the offer.
        g_object_set(pay, "pt", 111, "ssrc", ssrc, nullptr);
        gst_bin_add_many(GST_BIN(pipeline_), src, convert, resample, filter, enc, pay, nullptr);
        gst_element_link_many(src, convert, resample, filter, enc, pay, nullptr);
        GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio",
                                            "encoding-name", G_TYPE_STRING, "OPUS", "clock-rate", G_TYPE_INT,
                                            kRate, "encoding-params", G_TYPE_STRING, "2", "payload",
                                            G_TYPE_INT, 111, "ssrc", G_TYPE_UINT, ssrc, nullptr);
        GstPad *sink =
            gst_element_request_pad(pub_, gst_element_get_pad_template(pub_, "sink_%u"), nullptr, caps);
        GstWebRTCRTPTransceiver *trans = nullptr;
        g_object_get(sink, "transceiver", &trans, nullptr);
        // SENDONLY keeps the offer from inviting media back on this m-line; received media comes
        // through sub_.
        g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences",
                     caps, nullptr);
        transceivers_[tone.cid] = trans; // the reference taken above
        gst_caps_unref(caps);
        GstPad *paySrc = gst_element_get_static_pad(pay, "src");
        gst_pad_link(paySrc, sink);
        gst_object_unref(paySrc);
        gst_object_unref(sink);
    }

    for (const Camera &camera : cameras) {
        ++ssrc;
        cidOfSsrc_[ssrc] = camera.cid;
        // At 15 frames a second, 100000 frames is almost two hours, so after the first picture a
        // key frame practically comes only on request. The nack-pli entry in the caps below
        // negotiates that request.
        const std::string description =
            "videotestsrc is-live=true pattern=smpte ! video/x-raw,width=" + std::to_string(camera.width) +
            ",height=" + std::to_string(camera.height) +
            ",framerate=15/1 ! vp8enc deadline=1 keyframe-max-dist=100000 ! rtpvp8pay pt=96 ssrc=" +
            std::to_string(ssrc);
        // TRUE exposes the payloader's unlinked source as a ghost pad on the bin, which is the
        // "src" pad fetched below.
        GstElement *bin = gst_parse_bin_from_description(description.c_str(), TRUE, nullptr);
        gst_bin_add(GST_BIN(pipeline_), bin);
        GstCaps *caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video",
                                            "encoding-name", G_TYPE_STRING, "VP8", "clock-rate", G_TYPE_INT,
                                            90000, "payload", G_TYPE_INT, 96, "ssrc", G_TYPE_UINT, ssrc,
                                            "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, nullptr);
        GstPad *sink =
            gst_element_request_pad(pub_, gst_element_get_pad_template(pub_, "sink_%u"), nullptr, caps);
        GstWebRTCRTPTransceiver *trans = nullptr;
        g_object_get(sink, "transceiver", &trans, nullptr);
        g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences",
                     caps, nullptr);
        // Keeps the reference from g_object_get, as for the tones; the destructor releases it.
        transceivers_[camera.cid] = trans;
        gst_caps_unref(caps);
        GstPad *binSrc = gst_element_get_static_pad(bin, "src");
        gst_pad_link(binSrc, sink);
        gst_object_unref(binSrc);
        gst_object_unref(sink);
    }

    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. One handler serves both elements and takes the role from the one that emitted.
    auto candidate = +[](GstElement *element, guint mline, gchar *text, WebrtcClient *self) {
        PeerRole role = element == self->pub_ ? PeerRole::Publisher : PeerRole::Subscriber;
        self->engine_.addRemoteCandidate(self->id_, role, IceCandidate{"", int(mline), text});
    };
    // The handlers are connected before the pipeline starts, so no early candidate, pad or channel
    // is missed.
    g_signal_connect(pub_, "on-ice-candidate", G_CALLBACK(candidate), this);
    g_signal_connect(sub_, "on-ice-candidate", G_CALLBACK(candidate), this);
    g_signal_connect(sub_, "pad-added", G_CALLBACK(onSubscriberPad), this);
    auto onDataChannel = +[](GstElement *, GstWebRTCDataChannel *channel, WebrtcClient *self) {
        ChannelOptions options;
        gchar *label = nullptr;
        gboolean ordered = TRUE;
        // -1 means no retransmission limit, so a channel without one is recorded as -1.
        gint maxRetransmits = -1;
        g_object_get(channel, "label", &label, "ordered", &ordered, "max-retransmits", &maxRetransmits,
                     nullptr);
        options = {label ? label : "", bool(ordered), maxRetransmits};
        g_free(label);
        auto onMessage = +[](GstWebRTCDataChannel *ch, GBytes *bytes, WebrtcClient *s) {
            gchar *l = nullptr;
            g_object_get(ch, "label", &l, nullptr);
            gsize size = 0;
            // g_bytes_get_data may return null for an empty message, and std::string must not be
            // built from a null pointer, hence the fallback with size 0.
            auto *d = static_cast<const char *>(g_bytes_get_data(bytes, &size));
            std::lock_guard lock(s->mutex_);
            s->data_.push_back({l ? l : "", std::string(d ? d : "", size)});
            g_free(l);
        };
        g_signal_connect(channel, "on-message-data", G_CALLBACK(onMessage), self);
        std::lock_guard lock(self->mutex_);
        self->channels_.push_back(options);
        // The extra reference keeps the channel, and with it the message handler, alive until the
        // destructor.
        self->received_.push_back(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel)));
    };
    g_signal_connect(sub_, "on-data-channel", G_CALLBACK(onDataChannel), this);

    // webrtcbin creates data channels only after it has left the NULL state, so this comes before
    // the two emissions below. Creating them ahead of publish() gets the data m-line into the
    // first offer.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    GstStructure *ordered = gst_structure_new("o", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
    // Zero retransmits means a lost message is not repeated, and without ordering later messages
    // do not wait for it.
    GstStructure *lossy =
        gst_structure_new("o", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits", G_TYPE_INT, 0, nullptr);
    // The signal returns a reference the client owns, or null on failure, which is why the
    // destructor checks both pointers.
    g_signal_emit_by_name(pub_, "create-data-channel", "_reliable", ordered, &reliable_);
    g_signal_emit_by_name(pub_, "create-data-channel", "_lossy", lossy, &lossy_);
    gst_structure_free(ordered);
    gst_structure_free(lossy);
}

WebrtcClient::~WebrtcClient()
{
    // Handlers, promises and appsinks run on other threads and many hold a bare this pointer, so
    // the pipeline has to stop before the objects they use are released.
    devservice::media::stopPipeline(pipeline_);
    for (auto *channel : received_)
        g_object_unref(channel);
    if (reliable_)
        g_object_unref(reliable_);
    if (lossy_)
        g_object_unref(lossy_);
    for (auto &[cid, trans] : transceivers_)
        gst_object_unref(trans);
    gst_object_unref(pipeline_);
}

// Asynchronous: it returns before the offer exists. The promise tags the offer, applies it to pub_
// and passes it to the engine, whose answer comes back through onLocalDescription(). It can be
// called again to renegotiate, as stopSending() does.
void WebrtcClient::publish()
{
    g_signal_emit_by_name(
        pub_, "create-offer", nullptr, then([this](const GstStructure *reply) {
            GstWebRTCSessionDescription *offer = nullptr;
            if (reply)
                gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
            if (!offer)
                return;
            // Every sending m-line names its track as "a=msid:- <cid>".
            for (guint i = 0; i < gst_sdp_message_medias_len(offer->sdp); ++i) {
                // The cast allows the msid to be written into the offer itself, so the local
                // description and the text sent to the engine both carry it.
                auto *media = const_cast<GstSDPMedia *>(gst_sdp_message_get_media(offer->sdp, i));
                for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
                    const GstSDPAttribute *attr = gst_sdp_media_get_attribute(media, a);
                    if (std::string_view(attr->key) != "ssrc" || !attr->value)
                        continue;
                    // The value starts with the number, and stoul stops at the first character
                    // that is no digit: "1001 cname:x" gives 1001, the first track. SSRCs outside
                    // the map add nothing.
                    auto cid = cidOfSsrc_.find(std::uint32_t(std::stoul(attr->value)));
                    if (cid != cidOfSsrc_.end()) {
                        gst_sdp_media_add_attribute(media, "msid", ("- " + cid->second).c_str());
                        // One msid per m-line is enough even if several ssrc lines follow, and the
                        // attribute array has just been changed under the loop.
                        break;
                    }
                }
            }
            std::string text = textOf(offer->sdp);
            // The local offer is set before the engine hears of it, because an answer can be
            // applied only to an offer already in place.
            g_signal_emit_by_name(pub_, "set-local-description", offer, nullptr);
            gst_webrtc_session_description_free(offer);
            engine_.setRemoteDescription(id_, PeerRole::Publisher, "offer", text);
        }));
}

void WebrtcClient::stopSending(const std::string &cid)
{
    // The transceiver and its m-line remain; the new offer merely marks the line inactive. An
    // unknown cid makes at() throw std::out_of_range.
    g_object_set(transceivers_.at(cid), "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
    publish();
}

// Sends binary data on one of the two channels made by pub_. Returns false while the channel is
// not open, so a caller may have to retry until negotiation is through.
bool WebrtcClient::send(bool reliable, const std::string &bytes)
{
    GstWebRTCDataChannel *channel = reliable ? reliable_ : lossy_;
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "ready-state", &state, nullptr);
    if (state != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        return false;
    GBytes *data = g_bytes_new(bytes.data(), bytes.size());
    bool sent = gst_webrtc_data_channel_send_data_full(channel, data, nullptr);
    g_bytes_unref(data);
    return sent;
}

// Takes the engine's local description, which is the remote one here. Only an answer for the
// publisher and an offer for the subscriber are used. Both wrappers take ownership of the parsed
// message, so only the last branch frees it.
void WebrtcClient::onLocalDescription(PeerRole role, const std::string &type, const std::string &sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new_from_text(sdp.c_str(), &message);
    if (role == PeerRole::Publisher && type == "answer") {
        auto *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        g_signal_emit_by_name(pub_, "set-remote-description", answer, nullptr);
        gst_webrtc_session_description_free(answer);
    } else if (role == PeerRole::Subscriber && type == "offer") {
        ++offers_;
        // exchange() yields the previous value: true means the engine sent this offer before the
        // last one was answered. Two offers in a row with no answer between them leave offers_ at
        // 2 and overlapping_ at 1.
        if (answering_.exchange(true))
            ++overlapping_;
        answerSubscriber(gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message));
    } else {
        gst_sdp_message_free(message);
    }
}

// Owns the offer and frees it on both paths.
void WebrtcClient::answerSubscriber(GstWebRTCSessionDescription *offer)
{
    // With badAnswers_ at 2, the first two offers get a session without any m-line and sub_ never
    // sees them; the third is answered properly.
    if (badAnswers_ > 0) {
        --badAnswers_;
        gst_webrtc_session_description_free(offer);
        answering_ = false;
        engine_.setRemoteDescription(id_, PeerRole::Subscriber, "answer",
                                     "v=0\r\no=- 1 0 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        return;
    }
    // The answer is requested from inside the promise because webrtcbin can only create one after
    // the remote offer has been applied.
    g_signal_emit_by_name(sub_, "set-remote-description", offer, then([this](const GstStructure *) {
                              g_signal_emit_by_name(
                                  sub_, "create-answer", nullptr, then([this](const GstStructure *reply) {
                                      GstWebRTCSessionDescription *answer = nullptr;
                                      if (reply)
                                          gst_structure_get(reply, "answer",
                                                            GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                                                            nullptr);
                                      if (!answer)
                                          return;
                                      std::string text = textOf(answer->sdp);
                                      g_signal_emit_by_name(sub_, "set-local-description", answer, nullptr);
                                      gst_webrtc_session_description_free(answer);
                                      // Cleared before the call, since the engine may send its
                                      // next offer from within setRemoteDescription(), and that
                                      // offer would otherwise count as overlapping.
                                      answering_ = false;
                                      engine_.setRemoteDescription(id_, PeerRole::Subscriber, "answer", text);
                                  }));
                          }));
    // The emission gave webrtcbin its own copy, so this one can go while the answer is still
    // pending.
    gst_webrtc_session_description_free(offer);
}

void WebrtcClient::onLocalCandidate(PeerRole role, const IceCandidate &candidate)
{
    // The signal is emitted through varargs, which convert nothing, so the index must be passed as
    // exactly the guint it expects.
    g_signal_emit_by_name(role == PeerRole::Publisher ? pub_ : sub_, "add-ice-candidate",
                          guint(candidate.mLineIndex), candidate.candidate.c_str());
}

// Builds a decoder branch for each incoming pad. The ReceivedStream is shared between streams_ and
// the appsink callback, so it lives until both have let go.
void WebrtcClient::onSubscriberPad(GstElement *, GstPad *pad, WebrtcClient *self)
{
    // The signal also fires for sink pads; only source pads carry received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto stream = std::make_shared<ReceivedStream>();
    gchar *msid = nullptr;
    g_object_get(pad, "msid", &msid, nullptr);
    stream->msid = msid ? msid : "";
    g_free(msid);
    std::string encoding;
    // Without caps the encoding stays empty, and whatever is not VP8 takes the Opus branch below.
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (const gchar *e = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
            encoding = e;
        gst_caps_unref(caps);
    }
    if (encoding == "VP8") {
        stream->video = true;
        // A picture starts only at a key frame; the depayloader asks for one (PLI) until it has it.
        GstElement *bin = gst_parse_bin_from_description(
            "rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec ! videoconvert ! "
            "video/x-raw,format=RGB ! appsink name=out sync=false async=false",
            TRUE, nullptr);
        GstElement *out = gst_bin_get_by_name(GST_BIN(bin), "out");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
            auto &s = **static_cast<std::shared_ptr<ReceivedStream> *>(data);
            GstSample *sample = gst_app_sink_pull_sample(sink);
            if (!sample)
                return GST_FLOW_OK;
            int width = 0, height = 0;
            gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "width", &width);
            gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "height", &height);
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // Mean of the mapped RGB bytes, from 0 for black to 255 for white. The sum is made
                // before locking, so picture() waits only for the few assignments.
                double sum = 0;
                for (gsize i = 0; i < map.size; ++i)
                    sum += map.data[i];
                std::lock_guard lock(s.mutex);
                s.brightness = map.size ? sum / double(map.size) : 0;
                s.width = width;
                s.height = height;
                ++s.frames;
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        // The appsink copies the callbacks struct, so a local one will do. The heap-allocated
        // shared_ptr is deleted by the notify function when the appsink drops its callbacks.
        gst_app_sink_set_callbacks(
            GST_APP_SINK(out), &callbacks, new std::shared_ptr<ReceivedStream>(stream),
            [](gpointer data) { delete static_cast<std::shared_ptr<ReceivedStream> *>(data); });
        gst_object_unref(out);
        gst_bin_add(GST_BIN(self->pipeline_), bin);
        // A bin added to a running pipeline does not change state by itself. It is brought up
        // before linking, so that the first buffer does not meet an inactive pad.
        gst_element_sync_state_with_parent(bin);
        GstPad *sink = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
        std::lock_guard lock(self->mutex_);
        self->streams_.push_back(stream);
        return;
    }
    // The fixed mono float format lets the callback read the buffer as a float array at kRate.
    // sync=false hands samples over as soon as they are decoded, and async=false keeps the new
    // sink from holding up the pipeline's state.
    GstElement *bin = gst_parse_bin_from_description("rtpopusdepay ! opusdec ! audioconvert ! audioresample "
                                                     "! audio/x-raw,format=F32LE,rate=48000,channels=1 ! "
                                                     "appsink name=out sync=false async=false",
                                                     TRUE, nullptr);
    GstElement *out = gst_bin_get_by_name(GST_BIN(bin), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
        auto &s = **static_cast<std::shared_ptr<ReceivedStream> *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        GstMapInfo map;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto *samples = reinterpret_cast<const float *>(map.data);
            std::size_t n = map.size / sizeof(float);
            std::lock_guard lock(s.mutex);
            s.lastSecond.insert(s.lastSecond.end(), samples, samples + n);
            // Keeps the newest 48000 samples: a 960-sample packet arriving at a full buffer pushes
            // out the oldest 960. The samples counter is not trimmed and grows with everything
            // received.
            if (s.lastSecond.size() > std::size_t(kRate))
                s.lastSecond.erase(s.lastSecond.begin(), s.lastSecond.end() - kRate);
            s.samples += n;
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(
        GST_APP_SINK(out), &callbacks, new std::shared_ptr<ReceivedStream>(stream),
        [](gpointer data) { delete static_cast<std::shared_ptr<ReceivedStream> *>(data); });
    gst_object_unref(out);
    gst_bin_add(GST_BIN(self->pipeline_), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad *sink = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    std::lock_guard lock(self->mutex_);
    self->streams_.push_back(stream);
}

// Returns the latest frame data for an msid. If several video streams share it, the one added last
// wins; if none matches, the default Picture comes back.
WebrtcClient::Picture WebrtcClient::picture(const std::string &msid) const
{
    std::vector<std::shared_ptr<ReceivedStream>> streams;
    {
        // Copying the shared pointers lets mutex_ go before a stream's mutex is taken, so the two
        // are not held together.
        std::lock_guard lock(mutex_);
        streams = streams_;
    }
    Picture p;
    for (auto &stream : streams) {
        // msid and video are set before the stream enters the list and do not change afterwards,
        // so they are read without its lock.
        if (stream->msid != msid || !stream->video)
            continue;
        std::lock_guard lock(stream->mutex);
        p = {stream->frames, stream->width, stream->height, stream->brightness};
    }
    return p;
}

// Measures level and tone purity for the first stream with this msid, over its newest samples. At
// most one second is stored: 0.5 uses up to 24000 samples, and 2 is cut to 48000.
WebrtcClient::Measure WebrtcClient::measure(const std::string &msid, double hz, double seconds) const
{
    std::vector<std::shared_ptr<ReceivedStream>> streams;
    {
        std::lock_guard lock(mutex_);
        streams = streams_;
    }
    Measure m;
    for (auto &stream : streams) {
        if (stream->msid != msid)
            continue;
        std::vector<float> x;
        {
            std::lock_guard lock(stream->mutex);
            m.samples = stream->samples;
            std::size_t n = std::min(stream->lastSecond.size(), std::size_t(seconds * kRate));
            x.assign(stream->lastSecond.end() - long(n), stream->lastSecond.end());
        }
        // Before any audio has arrived only the sample count is filled in; the other fields keep
        // their defaults.
        if (x.empty())
            return m;
        double energy = 0;
        for (float v : x)
            energy += double(v) * v;
        double rms = std::sqrt(energy / double(x.size()));
        // The floor avoids the logarithm of zero and puts digital silence at -200 dBFS.
        m.rmsDbfs = 20 * std::log10(std::max(rms, 1e-10));
        // Goertzel: the power at hz over the whole signal's, both per sample.
        double w = 2 * M_PI * hz / kRate, coeff = 2 * std::cos(w), s1 = 0, s2 = 0;
        for (float v : x) {
            double s0 = v + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The factor 2/N² turns the filter's output into the tone's mean power. A half-scale sine
        // over 48000 samples gives 12000² · 2 / 48000² = 0.125, equal to its whole power, so
        // toneDb is 0 dB; noise or other tones push it lower.
        double power = (s1 * s1 + s2 * s2 - coeff * s1 * s2) * 2 / (double(x.size()) * double(x.size()));
        // The floors prevent a division by zero. With all-zero samples both apply and the ratio is
        // 1, so toneDb reads 0 dB as for a pure tone; rmsDbfs tells the two apart.
        m.toneDb = 10 * std::log10(std::max(power, 1e-20) / std::max(energy / double(x.size()), 1e-20));
        return m;
    }
    return m;
}

// One entry per received pad in order of arrival, so an msid that came twice is listed twice. A
// stream may be listed before its first sample.
std::vector<std::string> WebrtcClient::streamMsids() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto &s : streams_)
        out.push_back(s->msid);
    return out;
}

// Returns a copy made under the lock, as message handlers may append at any moment.
std::vector<ReceivedData> WebrtcClient::data() const
{
    std::lock_guard lock(mutex_);
    return data_;
}

// Lists the channels the engine's side opened towards sub_, in order of arrival; the two that pub_
// creates are not among them.
std::vector<ChannelOptions> WebrtcClient::subscriberChannels() const
{
    std::lock_guard lock(mutex_);
    return channels_;
}

} // namespace media_test
