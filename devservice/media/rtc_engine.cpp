/*
 * Runs the media side of the room: each participant has a GStreamer pipeline with a publisher and
 * a subscriber webrtcbin, or only test sources when it is scripted. Public calls are posted to one
 * loop thread that works on participants and forwardings and makes the callbacks; signals from
 * GStreamer's own threads are posted there too. A stream goes from the publisher's pad to a tee,
 * then for each subscriber through a queue, valve and appsink, over a Bridge, into an appsrc in
 * that subscriber's pipeline. Adding or removing a forwarding renegotiates the subscriber. A
 * client's track has to be accepted before its stream arrives.
 */
#include "devservice/media/rtc_engine.h"

#include "devservice/media/offer_layers.h"
#include "devservice/media/pipeline_stop.h"
#include "devservice/media/speakers.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace devservice::media {

namespace {

// Process-wide counts behind livePipelinesInProcess() and liveThreadsInProcess(). They are atomic
// because they are changed and read on different threads; each engine also keeps a pipeline count
// of its own for stats().
std::atomic<int> g_livePipelines{0};
std::atomic<int> g_liveThreads{0};

// One payload type for every forwarded m-line: the offer names it and each payloader writes it.
constexpr int kOpusPayloadType = 111;
constexpr int kVp8PayloadType = 96;

const char *roleName(PeerRole role)
{
    return role == PeerRole::Publisher ? "publisher" : "subscriber";
}

// Maps webrtcbin's connection state to the word the owner is told. Two states share "connecting",
// so a connection that drops for a moment goes connected, connecting, connected, and one that had
// not connected yet shows no change.
std::string connectionStateName(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return "new";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return "connected";
    // ICE may still find its way back; the owner only needs to know the media does not flow now.
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return "connecting";
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return "failed";
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return "closed";
    }
    return "new";
}

// Sets a property only where the object has it, since g_object_set() warns about an unknown one.
// The value passes through a variadic call, so its type has to be the property's own: a 64-bit
// property needs a guint64, not a plain int.
void setIfExists(gpointer object, const char *property, auto value)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(object), property))
        g_object_set(object, property, value, nullptr);
}

// Makes an element or ends the process, as g_error() aborts; callers therefore use the result
// without a check. The reference is floating, and the bin the element is added to takes it over.
GstElement *makeElement(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element)
        g_error("media: the GStreamer element %s is missing", factory); // checked by unavailableReason()
    return element;
}

// gst_sdp_message_as_text() hands over a string that g_free() must release, so the text is copied
// out first. A null text gives an empty string.
std::string sdpText(const GstSDPMessage *sdp)
{
    gchar *text = gst_sdp_message_as_text(sdp);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The media's msid track id: "a=msid:<stream> <track>", else the track of an "a=ssrc:<n> msid:…" line.
std::string msidTrackId(const GstSDPMedia *media)
{
    // With "a=msid:s1 t1" the value is "s1 t1" and the answer "t1". A value without a space names
    // no track, and the search goes on with the ssrc lines.
    if (const gchar *msid = gst_sdp_media_get_attribute_val(media, "msid")) {
        std::string value = msid;
        auto space = value.find(' ');
        if (space != std::string::npos)
            return value.substr(space + 1);
    }
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
        const GstSDPAttribute *attr = gst_sdp_media_get_attribute(media, i);
        if (!attr->key || std::string_view(attr->key) != "ssrc" || !attr->value)
            continue;
        std::string value = attr->value;
        // For "a=ssrc:1234 msid:s1 t1" the value is "1234 msid:s1 t1": " msid:" is found at 4, its
        // six characters are skipped, "s1 t1" is left and "t1" is the answer. When no line gives a
        // track, the result is empty.
        auto pos = value.find(" msid:");
        if (pos == std::string::npos)
            continue;
        value = value.substr(pos + 6);
        auto space = value.find(' ');
        if (space != std::string::npos)
            return value.substr(space + 1);
    }
    return {};
}

// Whether the client sends on this m-line. Port 0 marks a line that is refused or no longer used.
// A line marked sendonly or sendrecv, or without a direction (which means sendrecv), counts as
// sending.
bool mediaSends(const GstSDPMedia *media)
{
    if (gst_sdp_media_get_port(media) == 0)
        return false;
    return !gst_sdp_media_get_attribute_val(media, "recvonly") &&
           !gst_sdp_media_get_attribute_val(media, "inactive");
}

// Lets a unique_ptr free a GstStructure, so the reply copied in promise() is released on every way
// out.
struct StructureFree {
    void operator()(GstStructure *s) const { gst_structure_free(s); }
};
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;

} // namespace

// Hands the publisher's Opus frames from its pipeline to one subscriber's pipeline. The appsrc is set only
// while the subscriber's m-line is negotiated and its connection is up: before that webrtcbin would hold the
// pushing thread, and a held thread cannot be stopped when the forwarding goes.
// Audio goes over as RTP packets, their payload and timing as the publisher sent them: only the SSRC, the
// payload type and the sequence number are the forwarding's own, and the timestamps keep the publisher's
// spacing (moved by a fixed offset). A receiver's jitter buffer places each 20 ms packet by its timestamp, so
// stamping packets again by their arrival here would make it drop or repeat whole packets.
struct Bridge {
    // Held by the publisher's streaming thread while it pushes a frame and by the loop thread
    // while it sets or clears appsrc. Once the loop thread has cleared appsrc under this lock, no
    // push into it can still be running.
    std::mutex mutex;
    // A counted reference, taken in updateBridges() and dropped there or in removeForward(). While
    // it is null, frames that reach the bridge are thrown away.
    GstElement *appsrc = nullptr;
    // True for audio, whose packets are rewritten by forwardedPacket(); false for video, whose
    // whole frames are paid again on the subscriber's side. forward() sets it before a source is
    // attached, so it does not change under the streaming thread.
    bool rtp = false;
    guint32 ssrc = 0;
    // The number of the next packet, started at random. It moves on only for packets that are
    // built, so padding left out makes no gap; it wraps from 65535 to 0, as RTP sequence numbers
    // do.
    guint16 sequence = 0;
    guint32 timestampOffset = 0;
    bool timed = false; // timestampOffset set from the first packet
};

// The publisher's packet as this forwarding sends it: a new buffer (the tee's is shared) with the payload,
// the marker and the timestamp's spacing kept. Packets without payload (padding) are not passed on.
static GstBuffer *forwardedPacket(Bridge &bridge, GstBuffer *in)
{
    // The caller holds the bridge's lock, because the sequence and the offset are read and moved
    // on here. The result belongs to the caller. It is null when the input cannot be read as RTP,
    // has no payload, or the new buffer cannot be mapped.
    GstRTPBuffer from = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(in, GST_MAP_READ, &from))
        return nullptr;
    const guint size = gst_rtp_buffer_get_payload_len(&from);
    GstBuffer *out = size ? gst_rtp_buffer_new_allocate(size, 0, 0) : nullptr;
    GstRTPBuffer to = GST_RTP_BUFFER_INIT;
    if (out && gst_rtp_buffer_map(out, GST_MAP_WRITE, &to)) {
        std::memcpy(gst_rtp_buffer_get_payload(&to), gst_rtp_buffer_get_payload(&from), size);
        const guint32 timestamp = gst_rtp_buffer_get_timestamp(&from);
        if (!bridge.timed) {
            // Unsigned arithmetic wraps, so any pair of values works. A first timestamp of 1000
            // and a random 5000 give the offset 4000; the next packet's 1960 then goes out as
            // 5960, still 960 ticks (20 ms at 48 kHz) after the first. The offset holds for as
            // long as the forwarding lives.
            bridge.timestampOffset = g_random_int() - timestamp;
            bridge.timed = true;
        }
        gst_rtp_buffer_set_ssrc(&to, bridge.ssrc);
        gst_rtp_buffer_set_payload_type(&to, kOpusPayloadType);
        gst_rtp_buffer_set_seq(&to, bridge.sequence++);
        gst_rtp_buffer_set_timestamp(&to, timestamp + bridge.timestampOffset);
        gst_rtp_buffer_set_marker(&to, gst_rtp_buffer_get_marker(&from));
        gst_rtp_buffer_unmap(&to);
    } else if (out) {
        // A buffer that was allocated but could not be mapped holds no packet; it is freed and the
        // caller gets null.
        gst_buffer_unref(out);
        out = nullptr;
    }
    gst_rtp_buffer_unmap(&from);
    return out;
}

// A stream that has arrived, with the elements that carry it in its owner's pipeline. The pipeline
// owns the elements, so these pointers hold only until dropTrack() or destroy(); srcPad is a
// counted reference. The pointers that are set tell the sort of track: depay and tee for a
// client's VP8 video, tee and the level elements for audio, sink for a stream that is only
// consumed, sourceElements and encoder for a scripted one.
struct Track {
    std::string cid, trackSid, kind;
    GstPad *srcPad = nullptr; // the publisher webrtcbin's pad, ref held
    // Video: depayloader → tee; audio: the tee takes the RTP packets themselves.
    GstElement *depay = nullptr, *tee = nullptr, *sink = nullptr;
    // Audio is also decoded and measured every 100 ms, for the speaker levels.
    GstElement *levelQueue = nullptr, *levelDepay = nullptr, *decoder = nullptr, *level = nullptr,
               *levelSink = nullptr;
    // A scripted participant's track: its source up to the tee (tee included), and its encoder, which takes
    // the subscribers' key-frame requests.
    std::vector<GstElement *> sourceElements;
    GstElement *encoder = nullptr;
    // Set only for a scripted picture. attachSource() opens it when a forwarding gets its source,
    // and removeForward() shuts it when the track's last forwarding is gone.
    GstElement *gate = nullptr; // before a picture's encoder: open while the track is forwarded
    LevelWindow levels;
    int keyFrameRequests = 0; // passed on from subscribers
    // Shared with the pad probe that counts on a streaming thread. The probe's share is freed when
    // its pad lets the probe go, which may be after this track is erased.
    std::shared_ptr<std::atomic<std::uint64_t>> packetsIn = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// One track on its way to one subscriber, in two halves joined by the Bridge. forward() builds the
// half in the subscriber's pipeline; attachSource() adds the half in the owner's pipeline at once
// or when the stream arrives. removeForward() takes both apart.
struct Forward {
    std::string trackSid, to, msid;
    // What setForwardOpen() last asked for. It is kept here because the valve may not exist yet;
    // attachSource() applies it when it makes the valve.
    bool open = true;
    bool negotiated = false; // the subscriber's answer covers this m-line
    guint32 ssrc = 0;
    // From the tee, in the publisher's pipeline (from is the publisher while attached).
    std::string from;
    // A counted reference that also tells whether the source half is attached: while it is null,
    // the arrival of the stream attaches it.
    GstPad *teePad = nullptr;
    GstElement *queue = nullptr, *valve = nullptr, *appsink = nullptr;
    // Into the subscriber's webrtcbin, in the subscriber's pipeline.
    GstElement *appsrc = nullptr, *pay = nullptr;
    // A counted reference. It is null when the subscriber's webrtcbin gave no pad, and then the
    // forwarding has no m-line.
    GstPad *webrtcPad = nullptr;
    // Held jointly with the appsink's callback, so a callback on the streaming thread still has a
    // live Bridge after the forwarding has left the map.
    std::shared_ptr<Bridge> bridge = std::make_shared<Bridge>();
    std::shared_ptr<std::atomic<std::uint64_t>> packetsOut = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Trickle in the order the other side can use it: this side's candidates only after this side's description
// went out, the other side's only once its description is applied (they may overtake it on the way here).
struct Trickle {
    // Both stay true after the first round, so candidates of later negotiations pass at once
    // instead of being held.
    bool localSent = false, remoteSet = false;
    std::vector<IceCandidate> localHeld, remoteHeld;
};

// What the engine keeps of one participant, touched on the loop thread only. A scripted
// participant has a pipeline but neither pub nor sub. destroy() has to run before the entry is
// freed, because the raw pointers are released there and not by a destructor.
struct Participant {
    std::string id;
    // Tells apart two participants that used the same id one after the other: calls still queued
    // for the first carry its serial, and find() gives them nothing instead of the second.
    std::uint64_t serial = 0;
    GstElement *pipeline = nullptr;
    GSource *busWatch = nullptr;
    GstElement *pub = nullptr, *sub = nullptr;
    std::string pubState = "new", subState = "new";
    // What acceptTrack() announced; onIncomingPad() looks up the track id of each new stream here.
    std::map<std::string, std::string> accepted; // cid → trackSid
    std::map<std::string, Track> tracks;         // by trackSid, once arrived
    // Streams with no accepted track, and second streams for a track that has one already. They
    // are consumed and counted, not forwarded.
    int droppedStreams = 0;
    std::vector<GstWebRTCDataChannel *>
        channels; // refs: the client's on the publisher, ours on the subscriber
    // Borrowed from channels, which holds the references; destroy() clears them together.
    GstWebRTCDataChannel *outReliable = nullptr, *outLossy = nullptr;
    // Messages as (reliable, bytes) that wait for their channel to open, in the order they were
    // given.
    std::vector<std::pair<bool, std::string>> unsent;
    // Publisher: one offer answered at a time, a later one waits.
    bool pubBusy = false;
    // Failures in a row. publisherFailed() tries again after the first and gives up at the second;
    // a finished answer sets it back to zero.
    int pubFailures = 0;
    std::string pubOffer;
    std::vector<std::string> pubQueued;
    // Subscriber: one negotiation at a time; a change during one renegotiates once it ends.
    bool subBusy = false, subAwaitingAnswer = false, subPending = false;
    int subFailures = 0;
    int subMedia = 0; // m-lines of the offer in flight
    // Finished offer and answer rounds on the subscriber connection, as stats() reports them.
    int negotiations = 0;
    // Makes fail() tell the owner once, whatever else goes wrong afterwards.
    bool failedReported = false;
    Trickle pubTrickle, subTrickle;
    Trickle &trickle(PeerRole role) { return role == PeerRole::Publisher ? pubTrickle : subTrickle; }
};

// The engine proper. The methods that touch participants or forwards run on the loop thread, which
// is why neither has a lock; GStreamer's threads reach them through post(). The counters and
// switches those threads touch directly are atomic, and frames cross under a Bridge's mutex.
struct RtcEngine::Impl {
    RtcEngineCallbacks cb;
    GMainContext *ctx = nullptr;
    GMainLoop *loop = nullptr;
    std::thread thread;
    // Written by the loop thread before the constructor returns; stats() compares against it to
    // see whether it may wait.
    std::thread::id loopThread;
    // Shared with the weak notification of each pipeline, so a pipeline freed late still finds its
    // counter.
    std::shared_ptr<std::atomic<int>> livePipelines = std::make_shared<std::atomic<int>>(0);
    // Tests: incoming pads stay held by their "pad-added" block (as when the loop thread is slow to link
    // them), and how often data stopped at one of them.
    std::atomic<bool> holdIncomingPads{false};
    std::atomic<int> heldData{0};
    std::uint64_t nextSerial = 1;
    // Set by shutdown(), so that taking the participants down one after another sends no offers to
    // those still there.
    bool stopping = false;
    std::vector<std::unique_ptr<Participant>> participants;                           // in join order
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Forward>> forwards; // (trackSid, to)

    // What a signal handler or promise of one participant's element knows of it.
    struct Ref {
        // Not owned. Handlers, promises and posted calls carry a Ref instead of a Participant
        // pointer and look the participant up again with find(), since it may have left by the
        // time they run.
        Impl *impl;
        std::string participant;
        std::uint64_t serial;
        PeerRole role;
        // Used for data channels: whether a message came on the reliable one.
        bool reliable = false;
    };

    // Runs fn once on the loop thread, whatever thread calls this. An idle source has a lower
    // priority by default; at G_PRIORITY_DEFAULT the calls stand level with the bus watches and
    // run in the order they were posted. The function is deleted with its source, whether it ran
    // or not.
    void post(std::function<void()> fn)
    {
        GSource *source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)),
            [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
        g_source_attach(source, ctx);
        g_source_unref(source);
    }

    void log(const std::string &line)
    {
        if (cb.log)
            cb.log(line);
        else
            std::cerr << "media: " << line << '\n';
    }

    Participant *find(const std::string &id)
    {
        for (auto &p : participants)
            if (p->id == id)
                return p.get();
        return nullptr;
    }
    // The participant a handler was made for, or null once it has left, even when its id has been
    // taken again since.
    Participant *find(const Ref &ref)
    {
        Participant *p = find(ref.participant);
        return p && p->serial == ref.serial ? p : nullptr;
    }
    // The participant in whose pipeline the track has arrived. A track that is only accepted has
    // no entry in tracks, so the answer for it is null.
    Participant *ownerOf(const std::string &trackSid)
    {
        for (auto &p : participants)
            if (p->tracks.count(trackSid))
                return p.get();
        return nullptr;
    }

    // Connects a signal with a copy of the Ref as its user data, deleted when the handler is
    // disconnected or the object goes. The handler has to convert to a plain function pointer,
    // hence the "+" before the lambdas, which capture nothing. It runs on the thread that emits
    // the signal, so it posts before it touches a participant.
    template <typename Handler>
    void connect(gpointer object, const char *signal, Handler handler, const Ref &ref)
    {
        g_signal_connect_data(
            object, signal, G_CALLBACK(handler), new Ref(ref),
            [](gpointer data, GClosure *) { delete static_cast<Ref *>(data); }, GConnectFlags(0));
    }

    // A promise whose reply is handled on the loop thread, while its participant is still there. Handed to
    // webrtcbin, which keeps its own reference: this one is dropped once the reply came.
    GstPromise *
    promise(const Ref &ref,
            std::function<void(Participant &, const GstStructure *reply, const std::string &error)> then)
    {
        struct Pending {
            Ref ref;
            std::function<void(Participant &, const GstStructure *, const std::string &)> then;
        };
        // The change function runs on the thread that settles the promise, so it copies what it
        // needs and posts. `then` runs later on the loop thread, or not at all when the
        // participant has gone by then.
        return gst_promise_new_with_change_func(
            [](GstPromise *promise, gpointer data) {
                auto *pending = static_cast<Pending *>(data);
                std::string error;
                StructurePtr reply;
                // This does not block, as the change function is called once the promise has its
                // result. A result other than a reply (interrupted or expired) leaves no structure
                // to read.
                if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
                    error = "interrupted";
                } else if (const GstStructure *s = gst_promise_get_reply(promise)) {
                    GError *err = nullptr;
                    // A failed step comes back as a reply with an "error" field; its text goes to
                    // `then` as a non-empty string, which is what the callers test.
                    if (gst_structure_has_field(s, "error")) {
                        gst_structure_get(s, "error", G_TYPE_ERROR, &err, nullptr);
                        error = err ? err->message : "error";
                        g_clear_error(&err);
                    }
                    // The reply belongs to the promise, which is released below, so the posted
                    // call needs a copy.
                    reply.reset(gst_structure_copy(s));
                }
                auto ref = pending->ref;
                auto then = pending->then;
                // A std::function has to be copyable, which a captured unique_ptr would prevent.
                // The pointer therefore travels raw and is put into a StructurePtr again when the
                // call runs.
                auto *owned = reply.release();
                // The caller's reference (webrtcbin keeps its own until it has replied).
                gst_promise_unref(promise);
                ref.impl->post([ref, then, owned, error] {
                    StructurePtr hold(owned);
                    if (Participant *p = ref.impl->find(ref))
                        then(*p, hold.get(), error);
                });
            },
            new Pending{ref, std::move(then)}, [](gpointer data) { delete static_cast<Pending *>(data); });
    }

    // ---- participants ----

    GstElement *makeWebrtc(Participant &p, PeerRole role)
    {
        // The bundle policy, the ICE agent and the signals are all set up before the element joins
        // the pipeline, so no candidate or state change can come before its handler. With
        // max-bundle all m-lines of the connection share one transport.
        GstElement *webrtc = makeElement("webrtcbin");
        g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        // Host candidates only: no STUN or TURN server is named; ICE over TCP is not needed on one machine.
        GObject *agent = nullptr;
        g_object_get(webrtc, "ice-agent", &agent, nullptr);
        if (agent) {
            setIfExists(agent, "ice-tcp", FALSE);
            // Nor a port mapping asked of the local network's router.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "agent")) {
                GObject *nice = nullptr;
                g_object_get(agent, "agent", &nice, nullptr);
                if (nice) {
                    setIfExists(nice, "upnp", FALSE);
                    g_object_unref(nice);
                }
            }
            g_object_unref(agent);
        }
        Ref ref{this, p.id, p.serial, role};
        connect(
            webrtc, "on-ice-candidate",
            +[](GstElement *, guint mline, gchar *candidate, Ref *r) {
                // The string belongs to the signal emission and is gone when the posted call runs,
                // so it is copied here.
                std::string text = candidate ? candidate : "";
                Ref copy = *r;
                r->impl->post([copy, mline, text] { copy.impl->onLocalCandidate(copy, mline, text); });
            },
            ref);
        connect(
            webrtc, "notify::connection-state",
            +[](GstElement *, GParamSpec *, Ref *r) {
                // Only the fact of a change is posted. onConnectionState() reads the state when it
                // runs, so several quick changes may end in one report.
                Ref copy = *r;
                r->impl->post([copy] { copy.impl->onConnectionState(copy); });
            },
            ref);
        gst_bin_add(GST_BIN(p.pipeline), webrtc);
        return webrtc;
    }

    // A new participant with its pipeline (not yet playing); none when the id is taken.
    Participant *makeParticipant(const std::string &id)
    {
        // The id is how callers name this participant, so a second one under the same id is
        // refused and the first is left as it is.
        if (find(id)) {
            log("participant " + id + " is there already");
            return nullptr;
        }
        auto owned = std::make_unique<Participant>();
        Participant &p = *owned;
        p.id = id;
        p.serial = nextSerial++;
        // Moved into the list at once. p stays valid when others join, because the list holds
        // pointers and only those are moved.
        participants.push_back(std::move(owned));

        p.pipeline = gst_pipeline_new(("media-" + id).c_str());
        // Both counts fall again in the weak notification below, which means when the pipeline is
        // disposed of and not when it is told to stop. A pipeline kept alive by a forgotten
        // reference therefore still counts as live.
        ++*livePipelines;
        ++g_livePipelines;
        g_object_weak_ref(
            G_OBJECT(p.pipeline),
            [](gpointer data, GObject *) {
                auto *counter = static_cast<std::shared_ptr<std::atomic<int>> *>(data);
                --**counter;
                --g_livePipelines;
                delete counter;
            },
            new std::shared_ptr<std::atomic<int>>(livePipelines));

        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(p.pipeline));
        // Attached to the engine's own context below, so bus messages are handled on the loop
        // thread like posted calls. Destroying the watch in destroy() also deletes its Ref.
        p.busWatch = gst_bus_create_watch(bus);
        gst_object_unref(bus);
        g_source_set_callback(p.busWatch,
                              G_SOURCE_FUNC(+[](GstBus *, GstMessage *message, gpointer data) -> gboolean {
                                  auto *r = static_cast<Ref *>(data);
                                  r->impl->onBusMessage(*r, message);
                                  return G_SOURCE_CONTINUE;
                              }),
                              new Ref{this, p.id, p.serial, PeerRole::Publisher},
                              [](gpointer data) { delete static_cast<Ref *>(data); });
        g_source_attach(p.busWatch, ctx);
        return &p;
    }

    // Sets up a client's participant: both connections and their signals, then the running
    // pipeline, then the subscriber's data channels and its first offer. The publisher connection
    // sends nothing by itself; it waits for the client's offer.
    void addParticipant(const std::string &id)
    {
        Participant *made = makeParticipant(id);
        if (!made)
            return;
        Participant &p = *made;
        p.pub = makeWebrtc(p, PeerRole::Publisher);
        Ref pubRef{this, p.id, p.serial, PeerRole::Publisher};
        connect(
            p.pub, "pad-added",
            +[](GstElement *, GstPad *pad, Ref *r) {
                // The signal also reports the sink pads that forwardings would request; only
                // source pads carry a stream coming in.
                if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
                    return;
                // Held until the loop thread has linked it: data on an unlinked pad would stop the
                // connection.
                gulong block = gst_pad_add_probe(
                    pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
                    [](GstPad *, GstPadProbeInfo *, gpointer data) {
                        auto *impl = static_cast<Impl *>(data);
                        if (impl->holdIncomingPads)
                            ++impl->heldData;
                        // In a blocking probe this answer keeps the pad blocked: the streaming
                        // thread waits here until the probe is removed or the pad is deactivated.
                        return GST_PAD_PROBE_OK;
                    },
                    r->impl, nullptr);
                if (r->impl->holdIncomingPads)
                    return;
                Ref copy = *r;
                // Keeps the pad alive until the posted call has run, even when the participant
                // leaves before that.
                gst_object_ref(pad);
                r->impl->post([copy, pad, block] {
                    copy.impl->onIncomingPad(copy, pad, block);
                    gst_object_unref(pad);
                });
            },
            pubRef);
        connect(
            p.pub, "on-data-channel",
            +[](GstElement *, GstWebRTCDataChannel *channel, Ref *r) {
                gchar *label = nullptr;
                g_object_get(channel, "label", &label, nullptr);
                Ref channelRef = *r;
                // The label decides the kind: "_reliable" is the reliable channel, and any other
                // label, or none, counts as lossy.
                channelRef.reliable = label && std::string_view(label) == "_reliable";
                g_free(label);
                // Connected here, on the channel's own thread, so that no first message is missed.
                r->impl->connect(
                    channel, "on-message-data",
                    +[](GstWebRTCDataChannel *, GBytes *bytes, Ref *cr) {
                        gsize size = 0;
                        const auto *data =
                            static_cast<const char *>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
                        // With null bytes, data is null and size 0, so the copy is empty and an
                        // empty message is passed on.
                        std::string copy(data ? data : "", size);
                        Ref ref = *cr;
                        cr->impl->post([ref, copy] { ref.impl->onData(ref, copy); });
                    },
                    channelRef);
                r->impl->connect(
                    channel, "on-message-string",
                    +[](GstWebRTCDataChannel *, gchar *text, Ref *cr) {
                        std::string copy = text ? text : "";
                        Ref ref = *cr;
                        cr->impl->post([ref, copy] { ref.impl->onData(ref, copy); });
                    },
                    channelRef);
                // A reference for the channels list, where it stays until destroy(). When the
                // participant has left before the call runs, the call gives it back.
                g_object_ref(channel);
                Ref copy = *r;
                r->impl->post([copy, channel] {
                    if (Participant *p = copy.impl->find(copy))
                        p->channels.push_back(channel);
                    else
                        g_object_unref(channel);
                });
            },
            pubRef);

        p.sub = makeWebrtc(p, PeerRole::Subscriber);
        // Started before the channels are made, because webrtcbin creates data channels only after
        // it has left the null state. After a failure the participant stays in the list; the owner
        // learns of it through fail() and removes it.
        if (gst_element_set_state(p.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            fail(p, "the pipeline does not start");
            return;
        }
        // The subscriber's data channels exist before its first offer, so that offer carries them.
        p.outReliable = makeChannel(p, "_reliable", true);
        p.outLossy = makeChannel(p, "_lossy", false);
        renegotiate(p);
    }

    void addScriptedParticipant(const std::string &id)
    {
        // A pipeline without connections. pub and sub stay null, and addTestSource() recognises a
        // scripted participant by the missing pub; its sources are added while the pipeline
        // already plays.
        Participant *p = makeParticipant(id);
        if (p && gst_element_set_state(p->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            fail(*p, "the pipeline does not start");
    }

    // A live test source → encoder (→ payloader for audio) → the track's tee, as an arrived stream would be.
    void addTestSource(const std::string &id, const std::string &trackSid, const TestSource &source)
    {
        Participant *p = find(id);
        if (!p || p->pub) {
            log("a test source for " + id + ", who is no scripted participant here");
            return;
        }
        if (p->tracks.count(trackSid)) {
            log("participant " + id + " has a track " + trackSid + " already");
            return;
        }
        // The sid also serves as the cid, since no client named one; the owner gets it back as the
        // cid in trackArrived.
        Track &t = p->tracks[trackSid];
        t.cid = t.trackSid = trackSid;
        const bool tone = source.kind == TestSource::Kind::Tone;
        t.kind = tone ? "audio" : "video";
        GstElement *src = nullptr, *caps = makeElement("capsfilter");
        if (tone) {
            src = makeElement("audiotestsrc");
            // 960 samples at 48,000 a second make 20 ms, so each buffer fills one Opus frame of
            // that length.
            g_object_set(src, "is-live", TRUE, "freq", source.toneHz, "volume", 0.3, "samplesperbuffer", 960,
                         nullptr);
            GstCaps *raw = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, 48000, "channels",
                                               G_TYPE_INT, 1, nullptr);
            g_object_set(caps, "caps", raw, nullptr);
            gst_caps_unref(raw);
            t.encoder = makeElement("opusenc");
            GstElement *pay = makeElement("rtpopuspay");
            g_object_set(pay, "pt", kOpusPayloadType, nullptr);
            t.sourceElements = {
                src, makeElement("audioconvert"), makeElement("audioresample"), caps, t.encoder, pay};
        } else {
            src = makeElement("videotestsrc");
            gst_util_set_object_arg(G_OBJECT(src), "pattern", source.pattern == "ball" ? "ball" : "smpte");
            g_object_set(src, "is-live", TRUE, nullptr);
            GstCaps *raw =
                gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, source.width, "height", G_TYPE_INT,
                                    source.height, "framerate", GST_TYPE_FRACTION, source.fps, 1, nullptr);
            g_object_set(caps, "caps", raw, nullptr);
            gst_caps_unref(raw);
            t.encoder = makeElement("vp8enc");
            // Real time, and a key frame every 2 s at the latest, so a new viewer starts soon.
            g_object_set(t.encoder, "deadline", gint64(1), "keyframe-max-dist", 2 * source.fps, "cpu-used", 8,
                         "target-bitrate", 600000, nullptr);
            // Encoded only while someone is sent the picture: a devservice serves its demo streamer all day.
            t.gate = makeElement("valve");
            g_object_set(t.gate, "drop", TRUE, nullptr);
            t.sourceElements = {src, caps, makeElement("videoconvert"), t.gate, t.encoder};
        }
        t.tee = makeElement("tee");
        // A tee with no branch linked otherwise answers not-linked, and the source feeding it
        // would stop with an error. The track has to survive times without any subscriber.
        g_object_set(t.tee, "allow-not-linked", TRUE, nullptr);
        t.sourceElements.push_back(t.tee);
        // All elements join the pipeline before they are linked, because linking needs them under
        // one parent. From then on the pipeline owns them.
        for (GstElement *e : t.sourceElements)
            gst_bin_add(GST_BIN(p->pipeline), e);
        bool linked = true;
        for (size_t i = 0; i + 1 < t.sourceElements.size(); ++i)
            linked = linked && gst_element_link(t.sourceElements[i], t.sourceElements[i + 1]);
        if (!linked) {
            fail(*p, "the test source of " + trackSid + " does not link");
            return;
        }
        // Counted where the encoded data enters the tee: RTP packets for a tone, whole VP8 frames
        // for a picture, which has no payloader before the tee.
        GstPad *encoded = gst_element_get_static_pad(t.tee, "sink");
        auto counter = t.packetsIn;
        gst_pad_add_probe(
            encoded, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            countPackets, new std::shared_ptr<std::atomic<std::uint64_t>>(counter),
            [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<std::uint64_t>> *>(data); });
        gst_object_unref(encoded);
        if (tone)
            addLevelBranch(*p, t);
        // From the tee back to the source, so each element runs before the one that feeds it
        // starts to send.
        for (auto it = t.sourceElements.rbegin(); it != t.sourceElements.rend(); ++it)
            gst_element_sync_state_with_parent(*it);
        if (cb.trackArrived)
            cb.trackArrived(p->id, trackSid, t.kind);
        // Forwardings asked for before the track existed were built without a source half; they
        // get it now. Those that have a tee pad are attached already.
        for (auto &[key, f] : forwards)
            if (key.first == trackSid && !f->teePad)
                attachSource(*p, t, *f);
    }

    GstWebRTCDataChannel *makeChannel(Participant &p, const char *label, bool reliable)
    {
        // The reliable channel is ordered and sets no limit on retransmissions. The lossy one is
        // unordered and never retransmits, so a lost message does not hold up the ones after it.
        GstStructure *options = reliable
                                    ? gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr)
                                    : gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE,
                                                        "max-retransmits", G_TYPE_INT, 0, nullptr);
        GstWebRTCDataChannel *channel = nullptr;
        g_signal_emit_by_name(p.sub, "create-data-channel", label, options, &channel);
        gst_structure_free(options);
        if (!channel) {
            log("participant " + p.id + ": no data channel " + label);
            return nullptr;
        }
        p.channels.push_back(channel); // the returned reference
        Ref ref{this, p.id, p.serial, PeerRole::Subscriber, reliable};
        // Messages given before the channel opened wait in unsent; the opening sends them.
        connect(
            channel, "on-open",
            +[](GstWebRTCDataChannel *, Ref *r) {
                Ref copy = *r;
                r->impl->post([copy] {
                    if (Participant *p = copy.impl->find(copy))
                        copy.impl->flushUnsent(*p);
                });
            },
            ref);
        return channel;
    }

    // Takes a participant out completely: its forwardings, then its pipeline, then its entry. The
    // keys are copied before anything is removed, because removeForward() erases from the map that
    // is being walked.
    void removeParticipant(const std::string &id)
    {
        Participant *p = find(id);
        if (!p)
            return;
        // Forwardings into others' subscriber connections go first (they are renegotiated), then the ones
        // into this participant's own, whose source branches live in the others' pipelines.
        std::vector<std::pair<std::string, std::string>> keys;
        for (auto &[key, f] : forwards)
            if (key.second == id || p->tracks.count(key.first))
                keys.push_back(key);
        // Subscribers that stay get a new offer, the one leaving does not. When Ann leaves a room
        // with Ben, the pair (Ann's track, Ben) renegotiates Ben's connection, while the pair
        // (Ben's track, Ann) only frees the branch in Ben's pipeline.
        for (auto &key : keys)
            removeForward(key.first, key.second, /*renegotiate=*/key.second != id, /*dying=*/id);
        destroy(*p);
        std::erase_if(participants, [&](const auto &q) { return q.get() == p; });
    }

    // An incoming pad is held by its "pad-added" block until the loop thread has linked it. The streaming
    // thread stopped there holds the stream locks of the pads on its way (the jitter buffer's among them),
    // which stopping the pipeline waits for: a pad not linked yet would stop it for good. Deactivated first,
    // the connection's source pads are flushing, which lets a held thread go.
    static void releaseHeldPads(GstElement *webrtc)
    {
        GstIterator *it = gst_element_iterate_src_pads(webrtc);
        // A resync means that pads came or went during the walk. It starts over, and deactivating
        // a pad a second time changes nothing.
        while (gst_iterator_foreach(
                   it,
                   [](const GValue *value, gpointer) {
                       gst_pad_set_active(GST_PAD(g_value_get_object(value)), FALSE);
                   },
                   nullptr) == GST_ITERATOR_RESYNC)
            gst_iterator_resync(it);
        gst_iterator_free(it);
    }

    // Frees every element of the participant; its forwardings are gone already.
    void destroy(Participant &p)
    {
        // The bus watch goes first, so no message of the stopping pipeline is handled. Next the
        // held pads are let go and the pipeline stops. The references to its pads and channels are
        // dropped before the pipeline's own, which frees the elements.
        if (p.busWatch) {
            g_source_destroy(p.busWatch);
            g_source_unref(p.busWatch);
            p.busWatch = nullptr;
        }
        if (p.pub)
            releaseHeldPads(p.pub);
        if (p.pipeline)
            stopPipeline(p.pipeline);
        for (auto &[sid, t] : p.tracks)
            if (t.srcPad)
                gst_object_unref(t.srcPad);
        p.tracks.clear();
        for (auto *channel : p.channels)
            g_object_unref(channel);
        p.channels.clear();
        p.outReliable = p.outLossy = nullptr;
        if (p.pipeline)
            gst_object_unref(p.pipeline);
        p.pipeline = p.pub = p.sub = nullptr;
    }

    // Logs every failure but tells the owner of the first only. The participant is not removed
    // here; that takes a removeParticipant() call.
    void fail(Participant &p, const std::string &why)
    {
        log("participant " + p.id + ": " + why);
        if (p.failedReported)
            return;
        p.failedReported = true;
        if (cb.failed)
            cb.failed(p.id, why);
    }

    void onBusMessage(const Ref &ref, GstMessage *message)
    {
        Participant *p = find(ref);
        if (!p)
            return;
        // An error counts as the participant's failure and goes to the owner. A warning is only
        // logged, and element messages matter only as level readings.
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gchar *debug = nullptr;
            gst_message_parse_error(message, &err, &debug);
            std::string why = std::string("pipeline error from ") +
                              GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) + ": " + (err ? err->message : "?");
            g_clear_error(&err);
            g_free(debug);
            fail(*p, why);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
            onLevelMessage(*p, message);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
            GError *err = nullptr;
            gst_message_parse_warning(message, &err, nullptr);
            log("participant " + p->id + ": warning from " + GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) +
                ": " + (err ? err->message : "?"));
            g_clear_error(&err);
        }
    }

    // A clock that never goes back, so the times given to the level window stay in order when the
    // system's time is changed.
    static std::int64_t steadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void onLevelMessage(Participant &p, GstMessage *message)
    {
        const GstStructure *s = gst_message_get_structure(message);
        if (!s || !gst_structure_has_name(s, "level"))
            return;
        // One bus serves all tracks of the pipeline, so the reading is matched to its track by the
        // element that posted it. A late message from a track that was dropped matches none and is
        // ignored.
        for (auto &[sid, t] : p.tracks) {
            if (!t.level || GST_MESSAGE_SRC(message) != GST_OBJECT(t.level))
                continue;
            std::vector<double> channels;
            const GValue *rms = gst_structure_get_value(s, "rms");
            // level still posts its readings as a GValueArray, one dB value per channel.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (rms && G_VALUE_TYPE(rms) == g_value_array_get_type()) {
                auto *values = static_cast<GValueArray *>(g_value_get_boxed(rms));
                for (guint i = 0; values && i < values->n_values; ++i)
                    channels.push_back(g_value_get_double(g_value_array_get_nth(values, i)));
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
            t.levels.add(steadyMs(), linearRms(channels));
            return;
        }
    }

    // The decoding branch of an audio track: tee → queue → rtpopusdepay → opusdec → level → fakesink.
    void addLevelBranch(Participant &p, Track &t)
    {
        // Bounded by count alone, as 0 lifts the time and byte limits: 50 packets of 20 ms are one
        // second of sound. When decoding falls behind, the oldest packets are dropped; a full
        // queue that waited instead would hold the tee and with it the forwarding.
        t.levelQueue = makeElement("queue");
        g_object_set(t.levelQueue, "leaky", 2 /* downstream */, "max-size-buffers", 50u, "max-size-time",
                     guint64(0), "max-size-bytes", 0u, nullptr);
        t.levelDepay = makeElement("rtpopusdepay");
        t.decoder = makeElement("opusdec");
        t.level = makeElement("level");
        g_object_set(t.level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
        t.levelSink = makeElement("fakesink");
        // Without sync the readings come as soon as the sound is decoded. With async off, the sink
        // does not wait for a first buffer, which would hold up the state change in a pipeline
        // that already plays.
        g_object_set(t.levelSink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add_many(GST_BIN(p.pipeline), t.levelQueue, t.levelDepay, t.decoder, t.level, t.levelSink,
                         nullptr);
        if (!gst_element_link_many(t.levelQueue, t.levelDepay, t.decoder, t.level, t.levelSink, nullptr))
            log("participant " + p.id + ": the level branch of " + t.trackSid + " does not link");
        // Started from the sink back to the queue, and linked to the tee only afterwards, so
        // packets enter the branch when every element in it runs.
        for (GstElement *e : {t.levelSink, t.level, t.decoder, t.levelDepay, t.levelQueue})
            gst_element_sync_state_with_parent(e);
        GstPad *teePad = gst_element_request_pad_simple(t.tee, "src_%u");
        GstPad *queueSink = gst_element_get_static_pad(t.levelQueue, "sink");
        gst_pad_link(teePad, queueSink);
        gst_object_unref(queueSink);
        gst_object_unref(teePad); // the tee keeps its own; it goes with the tee
    }

    // ---- signalling ----

    GstElement *webrtcOf(Participant &p, PeerRole role)
    {
        return role == PeerRole::Publisher ? p.pub : p.sub;
    }

    // Passes on a candidate of this side, or holds it until the description has gone out. An empty
    // candidate only marks the end of gathering and is left out.
    void onLocalCandidate(const Ref &ref, guint mline, const std::string &candidate)
    {
        Participant *p = find(ref);
        if (!p || candidate.empty())
            return;
        IceCandidate c{"", int(mline), candidate};
        // webrtcbin names the m-line by index only, so the mid is read from this side's own
        // description. When there is none yet, or the index lies beyond its m-lines, sdpMid stays
        // empty and the index alone names the line.
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(webrtcOf(*p, ref.role), "local-description", &local, nullptr);
        if (local) {
            if (mline < gst_sdp_message_medias_len(local->sdp))
                if (const gchar *mid =
                        gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(local->sdp, mline), "mid"))
                    c.sdpMid = mid;
            gst_webrtc_session_description_free(local);
        }
        Trickle &t = p->trickle(ref.role);
        if (!t.localSent)
            t.localHeld.push_back(c);
        else if (cb.localCandidate)
            cb.localCandidate(p->id, ref.role, c);
    }

    // Sends the description first, then the held candidates in the order they were gathered. From
    // here on onLocalCandidate() passes new ones straight through.
    void sendLocalDescription(Participant &p, PeerRole role, const std::string &type, const std::string &sdp)
    {
        if (cb.localDescription)
            cb.localDescription(p.id, role, type, sdp);
        Trickle &t = p.trickle(role);
        t.localSent = true;
        auto held = std::move(t.localHeld);
        t.localHeld.clear();
        if (cb.localCandidate)
            for (auto &c : held)
                cb.localCandidate(p.id, role, c);
    }

    // Called once webrtcbin has applied the other side's description. The candidates that came too
    // early are handed over now; addRemoteCandidate() gives later ones to webrtcbin directly.
    void remoteDescriptionSet(Participant &p, PeerRole role)
    {
        Trickle &t = p.trickle(role);
        t.remoteSet = true;
        auto held = std::move(t.remoteHeld);
        t.remoteHeld.clear();
        for (auto &c : held)
            g_signal_emit_by_name(webrtcOf(p, role), "add-ice-candidate", guint(c.mLineIndex),
                                  c.candidate.c_str());
    }

    void onConnectionState(const Ref &ref)
    {
        Participant *p = find(ref);
        if (!p)
            return;
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        g_object_get(webrtcOf(*p, ref.role), "connection-state", &state, nullptr);
        std::string name = connectionStateName(state);
        std::string &held = ref.role == PeerRole::Publisher ? p->pubState : p->subState;
        // Several notifications may read the same state, and two states share one word; the owner
        // hears only of a word that changed.
        if (name == held)
            return;
        held = name;
        // The bridges follow before the owner is told: they can open at "connected" and shut at
        // any other state. Forwardings run over the subscriber connection only, so the publisher's
        // state does not matter to them.
        if (ref.role == PeerRole::Subscriber)
            updateBridges(*p);
        if (cb.connectionState)
            cb.connectionState(p->id, ref.role, name);
    }

    void addRemoteCandidate(const std::string &id, PeerRole role, const IceCandidate &c)
    {
        Participant *p = find(id);
        if (!p || c.candidate.empty())
            return;
        if (!p->trickle(role).remoteSet) {
            p->trickle(role).remoteHeld.push_back(c);
            return;
        }
        g_signal_emit_by_name(webrtcOf(*p, role), "add-ice-candidate", guint(c.mLineIndex),
                              c.candidate.c_str());
    }

    void setRemoteDescription(const std::string &id, PeerRole role, const std::string &type,
                              const std::string &sdp)
    {
        Participant *p = find(id);
        if (!p) {
            log("a description for " + id + ", who is not here");
            return;
        }
        // The roles are fixed: the client offers on the publisher connection and answers on the
        // subscriber connection. Any other pairing is logged and changes nothing.
        if (role == PeerRole::Publisher && type == "offer") {
            // Taken out before webrtcbin reads it: the answer declines simulcast.
            const std::string offer = withoutSimulcast(sdp);
            // One exchange runs at a time on a connection, so an offer that comes during another
            // waits. nextPublisherOffer() takes the waiting ones oldest first.
            if (p->pubBusy)
                p->pubQueued.push_back(offer);
            else
                answerPublisher(*p, offer);
        } else if (role == PeerRole::Subscriber && type == "answer") {
            onSubscriberAnswer(*p, sdp);
        } else {
            log("participant " + id + ": a " + roleName(role) + " " + type + " is not expected; ignored");
        }
    }

    // Answers in four steps, each begun by the reply to the one before: set the offer, create the
    // answer, set it locally, send it. pubBusy stays true all the way, and the offer is kept so
    // that publisherFailed() can start again with it.
    void answerPublisher(Participant &p, const std::string &offer)
    {
        p.pubBusy = true;
        p.pubOffer = offer;
        GstSDPMessage *sdp = nullptr;
        if (gst_sdp_message_new_from_text(offer.c_str(), &sdp) != GST_SDP_OK ||
            gst_sdp_message_medias_len(sdp) == 0) {
            // A message may exist although its text was refused, and it also exists when the text
            // parsed but has no m-line to answer.
            if (sdp)
                gst_sdp_message_free(sdp);
            // Not tried again like the later steps, since the same text would be refused the same
            // way.
            p.pubBusy = false;
            fail(p, "publisher: the offer is no session description");
            return;
        }
        // The description takes over the parsed message, so freeing the description at the end
        // frees both.
        auto *desc = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
        Ref ref{this, p.id, p.serial, PeerRole::Publisher};
        g_signal_emit_by_name(
            p.pub, "set-remote-description", desc,
            promise(ref, [this, ref](Participant &p, const GstStructure *, const std::string &error) {
                if (!error.empty())
                    return publisherFailed(p, "setting the offer: " + error);
                // With the offer applied, early candidates can go in, and the tracks it no longer
                // sends are reported before the answer is made.
                remoteDescriptionSet(p, PeerRole::Publisher);
                noticeGoneTracks(p);
                g_signal_emit_by_name(p.pub, "create-answer", nullptr,
                                      promise(ref, [this, ref](Participant &p, const GstStructure *reply,
                                                               const std::string &error) {
                                          onPublisherAnswer(p, ref, reply, error);
                                      }));
            }));
        gst_webrtc_session_description_free(desc);
    }

    void onPublisherAnswer(Participant &p, const Ref &ref, const GstStructure *reply,
                           const std::string &error)
    {
        // gst_structure_get() hands out a copy, which is freed at the end. It stays null when
        // there is no reply or the reply holds no answer.
        GstWebRTCSessionDescription *answer = nullptr;
        if (reply)
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
        if (!answer)
            return publisherFailed(p, "creating the answer: " +
                                          (error.empty() ? std::string("no answer") : error));
        // Turned into text now, because the description is freed before the posted step sends it.
        std::string text = sdpText(answer->sdp);
        g_signal_emit_by_name(
            p.pub, "set-local-description", answer,
            promise(ref, [this, text](Participant &p, const GstStructure *, const std::string &error) {
                if (!error.empty())
                    return publisherFailed(p, "setting the answer: " + error);
                // The round ends only when the answer is set on this side, and only then does it
                // go out: the client never gets an answer that webrtcbin refused. A waiting offer
                // follows after that.
                p.pubBusy = false;
                p.pubFailures = 0;
                sendLocalDescription(p, PeerRole::Publisher, "answer", text);
                nextPublisherOffer(p);
            }));
        gst_webrtc_session_description_free(answer);
    }

    void nextPublisherOffer(Participant &p)
    {
        if (p.pubBusy || p.pubQueued.empty())
            return;
        std::string offer = std::move(p.pubQueued.front());
        p.pubQueued.erase(p.pubQueued.begin());
        answerPublisher(p, offer);
    }

    // After a first failure the same offer is answered again, with pubBusy still set so that newer
    // offers keep waiting. A second failure in a row ends the attempt and goes to the owner.
    void publisherFailed(Participant &p, const std::string &why)
    {
        if (++p.pubFailures < 2) {
            log("participant " + p.id + ": publisher " + why + "; answering once more");
            answerPublisher(p, p.pubOffer);
            return;
        }
        p.pubBusy = false;
        fail(p, "publisher: " + why);
    }

    // A track whose m-line left the offer, or no longer sends, is gone.
    void noticeGoneTracks(Participant &p)
    {
        GstWebRTCSessionDescription *remote = nullptr;
        g_object_get(p.pub, "remote-description", &remote, nullptr);
        if (!remote)
            return;
        // Holds the track ids the client still sends. If the new offer has "c1" on a sending line
        // and "c2" on an inactive one, the set is {c1}, and an arrived track with the cid "c2" is
        // reported as gone.
        std::set<std::string> sending;
        for (guint i = 0; i < gst_sdp_message_medias_len(remote->sdp); ++i) {
            const GstSDPMedia *media = gst_sdp_message_get_media(remote->sdp, i);
            if (mediaSends(media))
                sending.insert(msidTrackId(media));
        }
        gst_webrtc_session_description_free(remote);
        std::vector<std::string> gone;
        for (auto &[sid, t] : p.tracks)
            if (!sending.count(t.cid))
                gone.push_back(t.cid);
        // Only reported here: the track stays until dropTrack() is called, and as long as it
        // stays, each further offer without it reports it again.
        for (auto &cid : gone)
            if (cb.trackGone)
                cb.trackGone(p.id, cid);
    }

    // Asks for a new offer to the subscriber. During a running round it only leaves a mark, so
    // three forwardings added in that time lead to one more offer, not three.
    void renegotiate(Participant &p)
    {
        if (stopping)
            return; // every connection is about to go

        if (p.subBusy) {
            p.subPending = true;
            return;
        }
        offerSubscriber(p);
    }

    // Creates an offer, sets it locally and sends it. subPending is cleared because this offer
    // covers the changes made so far; a change from now on sets it again. subAwaitingAnswer stays
    // false until the offer is ready to go, so an answer that comes earlier is not taken for it.
    void offerSubscriber(Participant &p)
    {
        p.subBusy = true;
        p.subPending = false;
        p.subAwaitingAnswer = false;
        Ref ref{this, p.id, p.serial, PeerRole::Subscriber};
        g_signal_emit_by_name(
            p.sub, "create-offer", nullptr,
            promise(ref, [this, ref](Participant &p, const GstStructure *reply, const std::string &error) {
                GstWebRTCSessionDescription *offer = nullptr;
                if (reply)
                    gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
                if (!offer)
                    return subscriberFailed(p, "creating the offer: " +
                                                   (error.empty() ? std::string("no offer") : error));
                std::string text = sdpText(offer->sdp);
                int media = int(gst_sdp_message_medias_len(offer->sdp));
                g_signal_emit_by_name(p.sub, "set-local-description", offer,
                                      promise(ref, [this, text, media](Participant &p, const GstStructure *,
                                                                       const std::string &error) {
                                          if (!error.empty())
                                              return subscriberFailed(p, "setting the offer: " + error);
                                          // Set before the offer goes out, so the answer finds the
                                          // flag and the number of m-lines to compare with.
                                          p.subAwaitingAnswer = true;
                                          p.subMedia = media;
                                          sendLocalDescription(p, PeerRole::Subscriber, "offer", text);
                                      }));
                gst_webrtc_session_description_free(offer);
            }));
    }

    void onSubscriberAnswer(Participant &p, const std::string &answer)
    {
        // For example a second answer to the same offer. With no offer open, webrtcbin would
        // refuse it, and the refusal would count as a failure of the connection.
        if (!p.subAwaitingAnswer) {
            log("participant " + p.id + ": a subscriber answer without an offer; ignored");
            return;
        }
        p.subAwaitingAnswer = false;
        GstSDPMessage *sdp = nullptr;
        if (gst_sdp_message_new_from_text(answer.c_str(), &sdp) != GST_SDP_OK) {
            if (sdp)
                gst_sdp_message_free(sdp);
            return subscriberFailed(p, "the answer is no session description");
        }
        int media = int(gst_sdp_message_medias_len(sdp));
        // An answer has one m-line for each m-line of the offer, in the same order. With three
        // offered, say one for the data channels and two for tracks, an answer of two cannot be
        // matched up, so it counts as a failure and a new offer is made.
        if (media != p.subMedia) {
            gst_sdp_message_free(sdp);
            return subscriberFailed(p, "the answer has " + std::to_string(media) + " m-lines, the offer " +
                                           std::to_string(p.subMedia));
        }
        auto *desc = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
        Ref ref{this, p.id, p.serial, PeerRole::Subscriber};
        g_signal_emit_by_name(
            p.sub, "set-remote-description", desc,
            promise(ref, [this](Participant &p, const GstStructure *, const std::string &error) {
                if (!error.empty())
                    return subscriberFailed(p, "setting the answer: " + error);
                remoteDescriptionSet(p, PeerRole::Subscriber);
                // Ends the round: the failure count starts afresh, the forwardings this offer held
                // may carry frames, and a change noted meanwhile is offered at once.
                p.subBusy = false;
                p.subFailures = 0;
                ++p.negotiations;
                markNegotiated(p);
                if (p.subPending)
                    offerSubscriber(p);
            }));
        gst_webrtc_session_description_free(desc);
    }

    void subscriberFailed(Participant &p, const std::string &why)
    {
        // A first failure makes a new offer, a second in a row is told to the owner. subBusy stays
        // set during the new attempt, so changes made meanwhile wait for its end.
        if (++p.subFailures < 2) {
            log("participant " + p.id + ": subscriber " + why + "; offering once more");
            offerSubscriber(p);
            return;
        }
        p.subBusy = false;
        p.subAwaitingAnswer = false;
        fail(p, "subscriber: " + why);
    }

    // ---- data ----

    void onData(const Ref &ref, const std::string &bytes)
    {
        if (Participant *p = find(ref); p && cb.dataReceived)
            cb.dataReceived(p->id, ref.reliable, bytes);
    }

    static bool channelOpen(GstWebRTCDataChannel *channel)
    {
        GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
        g_object_get(channel, "ready-state", &state, nullptr);
        return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
    }

    void sendData(const std::string &to, bool reliable, const std::string &bytes)
    {
        Participant *p = find(to);
        if (!p)
            return;
        // Every message goes through the list, even when its channel is open, so it cannot
        // overtake an older one for the same channel that still waits.
        p->unsent.emplace_back(reliable, bytes);
        flushUnsent(*p);
    }

    void flushUnsent(Participant &p)
    {
        // Messages whose channel is not open are kept in their order and the others are sent, so a
        // lossy message may pass a reliable one. With "a" and "c" reliable, "b" lossy and only the
        // lossy channel open, "b" goes out and "a", "c" stay.
        std::vector<std::pair<bool, std::string>> kept;
        for (auto &[reliable, bytes] : p.unsent) {
            GstWebRTCDataChannel *channel = reliable ? p.outReliable : p.outLossy;
            if (!channel || !channelOpen(channel)) {
                kept.emplace_back(reliable, std::move(bytes));
                continue;
            }
            GBytes *data = g_bytes_new(bytes.data(), bytes.size());
            GError *err = nullptr;
            // A message that fails to send on an open channel is logged and dropped, not kept for
            // another try.
            if (!gst_webrtc_data_channel_send_data_full(channel, data, &err)) {
                log("participant " + p.id + ": sending data: " + (err ? err->message : "?"));
                g_clear_error(&err);
            }
            g_bytes_unref(data);
        }
        p.unsent = std::move(kept);
    }

    // ---- tracks ----

    void onIncomingPad(const Ref &ref, GstPad *pad, gulong block)
    {
        Participant *p = find(ref);
        if (!p)
            return; // its pipeline is stopped; the pad went with it
        // Finds the track this stream belongs to. The pad's transceiver gives the m-line index,
        // that line of the client's offer gives the track id and the kind, and accepted gives the
        // sid. G_MAXUINT lies beyond any m-line, so a pad without a transceiver ends with an empty
        // cid.
        std::string cid, kind = "audio";
        GstWebRTCRTPTransceiver *trans = nullptr;
        g_object_get(pad, "transceiver", &trans, nullptr);
        guint mline = G_MAXUINT;
        if (trans) {
            g_object_get(trans, "mlineindex", &mline, nullptr);
            gst_object_unref(trans);
        }
        GstWebRTCSessionDescription *remote = nullptr;
        g_object_get(p->pub, "remote-description", &remote, nullptr);
        if (remote) {
            if (mline < gst_sdp_message_medias_len(remote->sdp)) {
                const GstSDPMedia *media = gst_sdp_message_get_media(remote->sdp, mline);
                cid = msidTrackId(media);
                kind = gst_sdp_media_get_media(media) ? gst_sdp_media_get_media(media) : "audio";
            }
            gst_webrtc_session_description_free(remote);
        }
        auto accepted = p->accepted.find(cid);
        // No track was announced under this id, or its track already has a stream. The pad still
        // gets a sink that throws the data away, because unlinked it would stop the connection.
        if (accepted == p->accepted.end() || p->tracks.count(accepted->second)) {
            ++p->droppedStreams;
            log("participant " + p->id + ": a stream of track id \"" + cid + "\" no track names; dropped");
            GstElement *sink = makeElement("fakesink");
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(p->pipeline), sink);
            gst_element_sync_state_with_parent(sink);
            GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
            gst_pad_link(pad, sinkPad);
            gst_object_unref(sinkPad);
            gst_pad_remove_probe(pad, block);
            return;
        }
        Track &t = p->tracks[accepted->second];
        t.cid = cid;
        t.trackSid = accepted->second;
        t.kind = kind;
        // Kept so that dropTrack() can stop the stream at this pad; released there or in
        // destroy().
        t.srcPad = GST_PAD(gst_object_ref(pad));
        auto counter = t.packetsIn;
        // Counts the packets where they leave webrtcbin, before any branch, so the count does not
        // depend on mutes or on who is subscribed.
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countPackets,
            new std::shared_ptr<std::atomic<std::uint64_t>>(counter),
            [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<std::uint64_t>> *>(data); });
        GstElement *first = nullptr;
        // Video is put back together into whole VP8 frames before the tee, so that each
        // subscriber's payloader can cut them into packets anew.
        if (kind == "video" && padEncoding(pad) == "VP8") {
            // Forwarded as it came, only re-paid: no decoding.
            t.depay = makeElement("rtpvp8depay");
            t.tee = makeElement("tee");
            g_object_set(t.tee, "allow-not-linked", TRUE, nullptr);
            gst_bin_add_many(GST_BIN(p->pipeline), t.depay, t.tee, nullptr);
            gst_element_link(t.depay, t.tee);
            gst_element_sync_state_with_parent(t.tee);
            gst_element_sync_state_with_parent(t.depay);
            first = t.depay;
        } else if (kind == "audio") {
            // The packets themselves are forwarded (see Bridge); only the level branch decodes.
            t.tee = makeElement("tee");
            g_object_set(t.tee, "allow-not-linked", TRUE, nullptr);
            gst_bin_add(GST_BIN(p->pipeline), t.tee);
            gst_element_sync_state_with_parent(t.tee);
            addLevelBranch(*p, t);
            first = t.tee;
        } else {
            // Only Opus audio and VP8 video are forwarded; other streams are counted and consumed.
            t.sink = makeElement("fakesink");
            g_object_set(t.sink, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(p->pipeline), t.sink);
            gst_element_sync_state_with_parent(t.sink);
            first = t.sink;
        }
        GstPad *sinkPad = gst_element_get_static_pad(first, "sink");
        if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
            log("participant " + p->id + ": the stream of " + cid + " does not link");
        gst_object_unref(sinkPad);
        // Removed last, when the elements behind the pad are linked and running: this lets the
        // waiting streaming thread go on.
        gst_pad_remove_probe(pad, block);
        if (cb.trackArrived)
            cb.trackArrived(p->id, cid, kind);
        // As in addTestSource(), forwardings that were asked for before the stream came are
        // attached now.
        for (auto &[key, f] : forwards)
            if (key.first == t.trackSid && !f->teePad)
                attachSource(*p, t, *f);
    }

    static std::string padEncoding(GstPad *pad)
    {
        std::string name;
        // The caps agreed on the pad, or those it could carry when none are set yet; only their
        // first structure is read. The name stays empty when the caps give no encoding, and such a
        // video stream is consumed without being forwarded.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        if (caps && gst_caps_get_size(caps) > 0)
            if (const gchar *e = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
                name = e;
        if (caps)
            gst_caps_unref(caps);
        return name;
    }

    static GstPadProbeReturn countPackets(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        // The probe's data is a heap copy of the shared counter. A buffer list is one call for
        // several packets: a list of three adds 3, a single buffer adds 1.
        auto &counter = **static_cast<std::shared_ptr<std::atomic<std::uint64_t>> *>(data);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
            counter += gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
        else
            ++counter;
        return GST_PAD_PROBE_OK;
    }

    // Has to come before the stream, since onIncomingPad() looks once and consumes a stream whose
    // cid is not found. A second call for the same cid replaces the sid.
    void acceptTrack(const std::string &id, const std::string &cid, const std::string &trackSid)
    {
        if (Participant *p = find(id))
            p->accepted[cid] = trackSid;
    }

    // Takes a track away while its owner stays. The accepted entry goes first, so a new stream
    // cannot claim the track; then its forwardings go, each subscriber getting a new offer; its
    // elements leave the pipeline last.
    void dropTrack(const std::string &id, const std::string &trackSid)
    {
        Participant *p = find(id);
        if (!p)
            return;
        std::erase_if(p->accepted, [&](const auto &entry) { return entry.second == trackSid; });
        // Collected first, because removeForward() erases from the map.
        std::vector<std::string> to;
        for (auto &[key, f] : forwards)
            if (key.first == trackSid)
                to.push_back(key.second);
        for (auto &subscriber : to)
            removeForward(trackSid, subscriber, true, {});
        auto it = p->tracks.find(trackSid);
        if (it == p->tracks.end())
            return;
        Track &t = it->second;
        // Whatever the client still sends on that m-line is dropped from here on.
        if (t.srcPad)
            gst_pad_add_probe(
                t.srcPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
        // Ordered from the source towards the sinks, so the data stops where it enters before the
        // elements behind are taken away. Null entries are parts this sort of track does not have.
        std::vector<GstElement *> elements = t.sourceElements; // the source (tee included) first
        if (elements.empty())
            elements = {t.depay, t.tee};
        for (GstElement *e : {t.levelQueue, t.levelDepay, t.decoder, t.level, t.levelSink, t.sink})
            elements.push_back(e);
        for (GstElement *e : elements) {
            if (!e)
                continue;
            // An element has to be in the null state before it is freed. gst_bin_remove() drops
            // the pipeline's reference, so the pointer is not used after it.
            gst_element_set_state(e, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(p->pipeline), e);
        }
        if (t.srcPad)
            gst_object_unref(t.srcPad);
        p->tracks.erase(it);
    }

    // ---- forwarding ----

    void forward(const std::string &trackSid, const std::string &to, const std::string &msid)
    {
        // Builds the subscriber's half: an appsrc, a payloader for video, and a requested
        // webrtcbin pad, which makes the m-line. Frames cross only after the new offer is answered
        // and the connection is up. `to` has to have a subscriber connection, which a scripted
        // participant lacks.
        Participant *dst = find(to);
        if (!dst) {
            log("forwarding " + trackSid + " to " + to + ", who is not here");
            return;
        }
        auto key = std::make_pair(trackSid, to);
        // Asking again for the same track and subscriber changes nothing, not even the msid.
        if (forwards.count(key))
            return;
        auto owned = std::make_unique<Forward>();
        Forward &f = *owned;
        f.trackSid = trackSid;
        f.to = to;
        f.msid = msid;
        f.ssrc = g_random_int();
        forwards.emplace(key, std::move(owned));

        f.appsrc = makeElement("appsrc");
        // With do-timestamp, buffers that come without a time get the subscriber pipeline's own
        // running time as they arrive.
        g_object_set(f.appsrc, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, nullptr);
        // A subscriber that reads slowly loses old frames, never stalls the publisher.
        setIfExists(f.appsrc, "max-buffers", guint64(50));
        setIfExists(f.appsrc, "leaky-type", 2 /* downstream: the oldest go */);
        Participant *owner = ownerOf(trackSid);
        // The kind is read once, from the arrived track, and decides how both halves carry the
        // stream. Without an arrived track the forwarding is built for audio.
        const bool video = owner && owner->tracks[trackSid].kind == "video";
        f.bridge->rtp = !video;
        f.bridge->ssrc = f.ssrc;
        f.bridge->sequence = guint16(g_random_int());
        if (video) {
            // Pictures are paid again (a key frame asked for comes back through the payloader).
            f.pay = makeElement("rtpvp8pay");
            g_object_set(f.pay, "pt", kVp8PayloadType, "ssrc", f.ssrc, nullptr);
            gst_bin_add_many(GST_BIN(dst->pipeline), f.appsrc, f.pay, nullptr);
            gst_element_link(f.appsrc, f.pay);
        } else {
            gst_bin_add(GST_BIN(dst->pipeline), f.appsrc);
        }

        // The codec and the SSRC are named up front: webrtcbin offers an m-line only for a pad whose caps it
        // knows, and writes the msid only beside an SSRC.
        // Video offers key-frame requests (PLI), which are passed on to the publisher.
        GstCaps *caps =
            video ? gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name",
                                        G_TYPE_STRING, "VP8", "clock-rate", G_TYPE_INT, 90000, "payload",
                                        G_TYPE_INT, kVp8PayloadType, "ssrc", G_TYPE_UINT, f.ssrc,
                                        "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, nullptr)
                  : gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
                                        G_TYPE_STRING, "OPUS", "clock-rate", G_TYPE_INT, 48000,
                                        "encoding-params", G_TYPE_STRING, "2", "payload", G_TYPE_INT,
                                        kOpusPayloadType, "ssrc", G_TYPE_UINT, f.ssrc, nullptr);
        GstPadTemplate *templ = gst_element_get_pad_template(dst->sub, "sink_%u");
        f.webrtcPad = gst_element_request_pad(dst->sub, templ, nullptr, caps);
        if (f.webrtcPad) {
            g_object_set(f.webrtcPad, "msid", msid.c_str(), nullptr);
            GstWebRTCRTPTransceiver *trans = nullptr;
            g_object_get(f.webrtcPad, "transceiver", &trans, nullptr);
            // Send-only, as this connection receives no media. The codec preference keeps the
            // offer to the codec and payload type that the packets really carry.
            if (trans) {
                g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                             "codec-preferences", caps, nullptr);
                gst_object_unref(trans);
            }
            // Video leaves through the payloader, audio straight from the appsrc. The probe counts
            // RTP packets as they enter webrtcbin, so packetsOut stands still while the valve or
            // the bridge is shut.
            GstPad *paySrc = gst_element_get_static_pad(f.pay ? f.pay : f.appsrc, "src");
            gst_pad_link(paySrc, f.webrtcPad);
            auto counter = f.packetsOut;
            gst_pad_add_probe(
                paySrc, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                countPackets, new std::shared_ptr<std::atomic<std::uint64_t>>(counter), [](gpointer data) {
                    delete static_cast<std::shared_ptr<std::atomic<std::uint64_t>> *>(data);
                });
            gst_object_unref(paySrc);
        } else {
            log("forwarding " + trackSid + " to " + to + ": no pad on the subscriber connection");
        }
        // Audio packets are pushed as bare buffers, so the appsrc has to know its caps beforehand.
        // Video is pushed as samples, which bring their caps along.
        if (!video)
            gst_app_src_set_caps(GST_APP_SRC(f.appsrc), caps);
        gst_caps_unref(caps);
        if (video) {
            // The subscriber's key-frame request reaches the appsrc as an upstream event; it goes on to the
            // publisher's connection, which asks the client for one.
            GstPad *appsrcPad = gst_element_get_static_pad(f.appsrc, "src");
            // The probe runs on a GStreamer thread, so it only posts the request. It carries the
            // track's sid and no pointer, since the track may be gone when the call runs;
            // requestKeyFrame() then finds no owner and does nothing.
            gst_pad_add_probe(
                appsrcPad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
                [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
                    const GstStructure *st = event ? gst_event_get_structure(event) : nullptr;
                    if (st && gst_structure_has_name(st, "GstForceKeyUnit")) {
                        auto *key = static_cast<std::pair<Impl *, std::string> *>(data);
                        key->first->post(
                            [impl = key->first, trackSid = key->second] { impl->requestKeyFrame(trackSid); });
                    }
                    return GST_PAD_PROBE_OK;
                },
                new std::pair<Impl *, std::string>(this, trackSid),
                [](gpointer data) { delete static_cast<std::pair<Impl *, std::string> *>(data); });
            gst_object_unref(appsrcPad);
        }
        // The payloader runs before the appsrc that feeds it.
        if (f.pay)
            gst_element_sync_state_with_parent(f.pay);
        gst_element_sync_state_with_parent(f.appsrc);

        if (Participant *src = ownerOf(trackSid)) {
            Track &t = src->tracks[trackSid];
            attachSource(*src, t, f);
        }
        // The client learns of the new m-line only from an offer.
        renegotiate(*dst);
    }

    // Asks for a key frame where the track begins. A scripted picture's encoder makes one itself;
    // for a client's video the event goes up into the publisher's webrtcbin. A client's track
    // without a depayloader has no use for the request and is passed over.
    void requestKeyFrame(const std::string &trackSid)
    {
        Participant *src = ownerOf(trackSid);
        if (!src)
            return;
        Track &t = src->tracks[trackSid];
        if (t.encoder) {
            ++t.keyFrameRequests;
            gst_element_send_event(t.encoder,
                                   gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                                        gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                          G_TYPE_BOOLEAN, TRUE, nullptr)));
            return;
        }
        if (!t.depay)
            return;
        ++t.keyFrameRequests;
        GstPad *sink = gst_element_get_static_pad(t.depay, "sink");
        // Pushed from a sink pad, an upstream event goes to the pad linked to it, here the one of
        // webrtcbin.
        gst_pad_push_event(sink, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                                      gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                        G_TYPE_BOOLEAN, TRUE, nullptr)));
        gst_object_unref(sink);
    }

    void attachSource(Participant &src, Track &t, Forward &f)
    {
        // A stream that is only consumed has no tee to branch from. teePad stays null and the
        // forwarding carries nothing.
        if (!t.tee)
            return; // not audio
        // Names the pipeline that holds this branch, so that removeForward() can take it out of
        // there.
        f.from = src.id;
        // The queue gives the branch a thread of its own, so work for one subscriber does not
        // delay the others. When 50 buffers wait, the oldest are dropped.
        f.queue = makeElement("queue");
        g_object_set(f.queue, "leaky", 2 /* downstream */, "max-size-buffers", 50u, "max-size-time",
                     guint64(0), "max-size-bytes", 0u, nullptr);
        f.valve = makeElement("valve");
        g_object_set(f.valve, "drop", !f.open, nullptr);
        f.appsink = makeElement("appsink");
        g_object_set(f.appsink, "sync", FALSE, "async", FALSE, "max-buffers", 50u, "drop", TRUE,
                     "enable-last-sample", FALSE, nullptr);
        GstAppSinkCallbacks callbacks{};
        // Runs on the branch's streaming thread in the publisher's pipeline. The lock is held
        // during the push, so the appsrc cannot be taken away halfway; the push only queues the
        // buffer and does not wait for the subscriber.
        callbacks.new_sample = [](GstAppSink *sink, gpointer data) -> GstFlowReturn {
            auto &bridge = **static_cast<std::shared_ptr<Bridge> *>(data);
            GstSample *sample = gst_app_sink_pull_sample(sink);
            if (!sample)
                return GST_FLOW_OK;
            std::lock_guard lock(bridge.mutex);
            if (bridge.appsrc && bridge.rtp) {
                // With the appsrc's own caps (the publisher's carry its SSRC).
                if (GstBuffer *packet = forwardedPacket(bridge, gst_sample_get_buffer(sample)))
                    gst_app_src_push_buffer(GST_APP_SRC(bridge.appsrc), packet);
            } else if (bridge.appsrc) {
                // Stamped again by the subscriber's pipeline, whose clock and base time are its own.
                GstBuffer *buffer = gst_buffer_copy(gst_sample_get_buffer(sample));
                // The copy has its own header over the same memory, so clearing its times leaves
                // the buffer that other branches of the tee see untouched.
                GST_BUFFER_PTS(buffer) = GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
                GstSample *out = gst_sample_new(buffer, gst_sample_get_caps(sample), nullptr, nullptr);
                gst_app_src_push_sample(GST_APP_SRC(bridge.appsrc), out);
                // gst_app_src_push_sample() leaves the caller's reference alone, whereas
                // gst_app_src_push_buffer() above takes the packet over. That is why only this way
                // has something to free.
                gst_sample_unref(out);
                gst_buffer_unref(buffer);
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(
            GST_APP_SINK(f.appsink), &callbacks, new std::shared_ptr<Bridge>(f.bridge),
            [](gpointer data) { delete static_cast<std::shared_ptr<Bridge> *>(data); });
        gst_bin_add_many(GST_BIN(src.pipeline), f.queue, f.valve, f.appsink, nullptr);
        gst_element_link_many(f.queue, f.valve, f.appsink, nullptr);
        for (GstElement *e : {f.appsink, f.valve, f.queue})
            gst_element_sync_state_with_parent(e);
        // Linked last, when the branch already runs, because the tee may be passing data at this
        // moment. The reference to the requested pad is kept for its release in removeForward().
        f.teePad = gst_element_request_pad_simple(t.tee, "src_%u");
        GstPad *queueSink = gst_element_get_static_pad(f.queue, "sink");
        gst_pad_link(f.teePad, queueSink);
        gst_object_unref(queueSink);
        // Starts the encoding of a scripted picture. For a second subscriber the gate is open
        // already, and setting it again changes nothing.
        if (t.gate)
            g_object_set(t.gate, "drop", FALSE, nullptr);
    }

    // The bridge carries frames only while the subscriber can take them.
    void updateBridges(Participant &dst)
    {
        for (auto &[key, f] : forwards) {
            if (key.second != dst.id)
                continue;
            // Both are needed. With an answer but no connection, or on a connection whose last
            // finished offer did not hold this m-line, the appsrc stays out of the bridge and
            // frames are dropped. This is worked out again whenever either of the two changes.
            bool live = f->negotiated && dst.subState == "connected";
            std::lock_guard lock(f->bridge->mutex);
            if (live && !f->bridge->appsrc)
                f->bridge->appsrc = GST_ELEMENT(gst_object_ref(f->appsrc));
            else if (!live && f->bridge->appsrc)
                gst_clear_object(&f->bridge->appsrc);
        }
    }

    // Finds the forwardings that the finished round covers by their SSRCs in the description both
    // sides have agreed on. One that was added while the round ran is not in it and waits for the
    // next.
    void markNegotiated(Participant &dst)
    {
        GstWebRTCSessionDescription *local = nullptr;
        g_object_get(dst.sub, "current-local-description", &local, nullptr);
        std::set<std::string> offered;
        if (local) {
            for (guint i = 0; i < gst_sdp_message_medias_len(local->sdp); ++i) {
                const GstSDPMedia *media = gst_sdp_message_get_media(local->sdp, i);
                for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
                    const GstSDPAttribute *attr = gst_sdp_media_get_attribute(media, a);
                    // The value "123456 msid:s1 t1" is cut at the space to "123456" and compared
                    // with the forwarding's SSRC written as text. A value without a space is taken
                    // whole, and several lines for one SSRC become one entry.
                    if (attr->key && std::string_view(attr->key) == "ssrc" && attr->value)
                        offered.insert(
                            std::string(attr->value).substr(0, std::string(attr->value).find(' ')));
                }
            }
            gst_webrtc_session_description_free(local);
        }
        for (auto &[key, f] : forwards)
            if (key.second == dst.id && offered.count(std::to_string(f->ssrc)))
                f->negotiated = true;
        updateBridges(dst);
    }

    void unforward(const std::string &trackSid, const std::string &to)
    {
        removeForward(trackSid, to, true, {});
    }

    // dying names a participant whose pipeline is about to stop: its side of the forwarding goes with it.
    void removeForward(const std::string &trackSid, const std::string &to, bool renegotiateTo,
                       const std::string &dying)
    {
        // A pair that is not forwarded is passed over, so removing it twice does no harm.
        auto it = forwards.find({trackSid, to});
        if (it == forwards.end())
            return;
        // Taken out of the map first, so that the search below for other forwardings of the track
        // does not find this one. The object itself lives until the end of the method.
        std::unique_ptr<Forward> f = std::move(it->second);
        forwards.erase(it);
        {
            // From here on no frame crosses: a push under way has ended when the lock is taken,
            // and later frames find no appsrc.
            std::lock_guard lock(f->bridge->mutex);
            gst_clear_object(&f->bridge->appsrc);
        }
        // The source half, unless its owner's pipeline is about to stop as a whole. An empty
        // `from` means that no branch was ever attached.
        if (Participant *src = f->from.empty() ? nullptr : find(f->from); src && src->id != dying) {
            auto t = src->tracks.find(trackSid);
            // Releasing the tee's pad cuts the branch off from live data before its elements are
            // stopped and removed.
            if (t != src->tracks.end() && t->second.tee && f->teePad)
                gst_element_release_request_pad(t->second.tee, f->teePad);
            // With no other forwarding of the track left, the picture need not be encoded any
            // more, so its gate shuts.
            if (t != src->tracks.end() && t->second.gate &&
                std::none_of(forwards.begin(), forwards.end(),
                             [&](const auto &entry) { return entry.first.first == trackSid; }))
                g_object_set(t->second.gate, "drop", TRUE, nullptr);
            for (GstElement *e : {f->queue, f->valve, f->appsink}) {
                gst_element_set_state(e, GST_STATE_NULL);
                gst_bin_remove(GST_BIN(src->pipeline), e);
            }
        }
        if (f->teePad)
            gst_object_unref(f->teePad);
        Participant *dst = find(to);
        // The appsrc stops first: nothing is pushed into webrtcbin while the pad, or the whole pipeline, goes
        // (webrtcbin frees what its pad's event handling reads).
        if (dst)
            for (GstElement *e : {f->appsrc, f->pay})
                if (e)
                    gst_element_set_state(e, GST_STATE_NULL);
        // For a subscriber that stays, the transceiver turns inactive and the pad is released, so
        // the next offer tells the client that the track has ended. An m-line is not taken out of
        // a session once it was agreed, so the line remains, unused.
        if (dst && dst->id != dying) {
            if (f->webrtcPad) {
                GstWebRTCRTPTransceiver *trans = nullptr;
                g_object_get(f->webrtcPad, "transceiver", &trans, nullptr);
                if (trans) {
                    g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
                    gst_object_unref(trans);
                }
                gst_element_release_request_pad(dst->sub, f->webrtcPad);
            }
            for (GstElement *e : {f->appsrc, f->pay})
                if (e)
                    gst_bin_remove(GST_BIN(dst->pipeline), e);
            if (renegotiateTo)
                renegotiate(*dst);
        }
        // The reference from the pad request is dropped here in every case, also when the
        // subscriber's pipeline is about to stop.
        if (f->webrtcPad)
            gst_object_unref(f->webrtcPad);
    }

    // Mutes or unmutes one forwarding without a new offer: the valve drops the frames while the
    // m-line stays. Before the stream has arrived there is no valve, and the wish is only
    // remembered.
    void setForwardOpen(const std::string &trackSid, const std::string &to, bool open)
    {
        auto it = forwards.find({trackSid, to});
        if (it == forwards.end())
            return;
        it->second->open = open;
        if (it->second->valve)
            g_object_set(it->second->valve, "drop", !open, nullptr);
    }

    // A snapshot made on the loop thread, so participants, tracks and forwardings fit together.
    // The packet counts may move on while it is made, as streaming threads add to them.
    RtcEngine::Stats stats()
    {
        RtcEngine::Stats s;
        const std::int64_t now = steadyMs();
        for (auto &p : participants) {
            s.participants.push_back({p->id, p->pubState, p->subState, p->droppedStreams, p->negotiations});
            for (auto &[sid, t] : p->tracks)
                s.tracks.push_back({p->id, sid, t.cid, t.kind, t.packetsIn->load(), t.levels.loudest(now),
                                    t.keyFrameRequests});
        }
        for (auto &[key, f] : forwards)
            s.forwardings.push_back({f->trackSid, f->to, f->msid, f->open, f->packetsOut->load()});
        s.livePipelines = livePipelines->load();
        s.heldData = heldData.load();
        return s;
    }

    // Removes the participants from the newest to the oldest, each with its forwardings and its
    // pipeline, and then ends the loop, which lets the thread finish.
    void shutdown()
    {
        stopping = true;
        while (!participants.empty())
            removeParticipant(participants.back()->id);
        g_main_loop_quit(loop);
    }
};

RtcEngine::RtcEngine(RtcEngineCallbacks callbacks) : impl_(std::make_unique<Impl>())
{
    static std::once_flag once;
    // GStreamer is initialised once here, however many engines the process makes.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    impl_->cb = std::move(callbacks);
    impl_->ctx = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->ctx, FALSE);
    // The constructor waits until the thread has stored loopThread, so a stats() call right after
    // it compares against a valid id. The wait also keeps `started`, which the thread holds by
    // reference, alive long enough.
    std::promise<void> started;
    impl_->thread = std::thread([this, &started] {
        ++g_liveThreads;
        impl_->loopThread = std::this_thread::get_id();
        // Makes the engine's context the default for code on this thread that attaches sources
        // without naming one.
        g_main_context_push_thread_default(impl_->ctx);
        started.set_value();
        g_main_loop_run(impl_->loop);
        g_main_context_pop_thread_default(impl_->ctx);
        --g_liveThreads;
    });
    started.get_future().wait();
}

RtcEngine::~RtcEngine()
{
    // Calls posted before this one run first, then shutdown(). join() waits for all that, so the
    // engine must not be destroyed inside one of its own callbacks: the loop thread would be
    // waiting for itself.
    Impl *impl = impl_.get();
    impl->post([impl] { impl->shutdown(); });
    impl->thread.join();
    // Queued calls that never ran are freed with the context.
    g_main_loop_unref(impl->loop);
    g_main_context_unref(impl->ctx);
}

std::string RtcEngine::unavailableReason()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
    // Collects all missing names, so one message tells everything to install; an empty result
    // means that nothing is missing. makeElement() aborts the process over a missing element, so
    // this is to be asked before an engine is used.
    std::string missing;
    // Besides the elements made in this engine the list holds some that webrtcbin makes for
    // itself, such as nicesrc and dtlssrtpenc.
    for (const char *factory :
         {"webrtcbin",   "nicesrc",      "nicesink",     "dtlssrtpenc",   "sctpenc",
          "rtpopuspay",  "rtpopusdepay", "opusdec",      "level",         "rtpvp8pay",
          "rtpvp8depay", "appsrc",       "appsink",      "tee",           "valve",
          "queue",       "fakesink",     "audiotestsrc", "opusenc",       "videotestsrc",
          "vp8enc",      "videoconvert", "audioconvert", "audioresample", "capsfilter"}) {
        GstElementFactory *f = gst_element_factory_find(factory);
        if (!f)
            missing += std::string(missing.empty() ? "" : ", ") + factory;
        else
            gst_object_unref(f);
    }
    return missing.empty() ? std::string() : "GStreamer elements missing: " + missing;
}

int RtcEngine::livePipelinesInProcess()
{
    return g_livePipelines.load();
}
int RtcEngine::liveThreadsInProcess()
{
    return g_liveThreads.load();
}

// This and the calls below copy their arguments, post and return at once. The work is done on the
// loop thread in the order it was posted, so an id that is unknown or taken shows up only there,
// as a log line or as nothing at all.
void RtcEngine::addParticipant(const std::string &participant)
{
    impl_->post([impl = impl_.get(), participant] { impl->addParticipant(participant); });
}
void RtcEngine::addScriptedParticipant(const std::string &participant)
{
    impl_->post([impl = impl_.get(), participant] { impl->addScriptedParticipant(participant); });
}
void RtcEngine::addTestSource(const std::string &participant, const std::string &trackSid,
                              const TestSource &source)
{
    impl_->post([impl = impl_.get(), participant, trackSid, source] {
        impl->addTestSource(participant, trackSid, source);
    });
}
void RtcEngine::removeParticipant(const std::string &participant)
{
    impl_->post([impl = impl_.get(), participant] { impl->removeParticipant(participant); });
}
void RtcEngine::setRemoteDescription(const std::string &participant, PeerRole role,
                                     const std::string &sdpType, const std::string &sdp)
{
    impl_->post([impl = impl_.get(), participant, role, sdpType, sdp] {
        impl->setRemoteDescription(participant, role, sdpType, sdp);
    });
}
void RtcEngine::addRemoteCandidate(const std::string &participant, PeerRole role, const IceCandidate &c)
{
    impl_->post(
        [impl = impl_.get(), participant, role, c] { impl->addRemoteCandidate(participant, role, c); });
}
void RtcEngine::acceptTrack(const std::string &participant, const std::string &cid,
                            const std::string &trackSid)
{
    impl_->post(
        [impl = impl_.get(), participant, cid, trackSid] { impl->acceptTrack(participant, cid, trackSid); });
}
void RtcEngine::dropTrack(const std::string &participant, const std::string &trackSid)
{
    impl_->post([impl = impl_.get(), participant, trackSid] { impl->dropTrack(participant, trackSid); });
}
void RtcEngine::forward(const std::string &trackSid, const std::string &toParticipant,
                        const std::string &msid)
{
    impl_->post([impl = impl_.get(), trackSid, toParticipant, msid] {
        impl->forward(trackSid, toParticipant, msid);
    });
}
void RtcEngine::unforward(const std::string &trackSid, const std::string &toParticipant)
{
    impl_->post([impl = impl_.get(), trackSid, toParticipant] { impl->unforward(trackSid, toParticipant); });
}
void RtcEngine::setForwardOpen(const std::string &trackSid, const std::string &toParticipant, bool open)
{
    impl_->post([impl = impl_.get(), trackSid, toParticipant, open] {
        impl->setForwardOpen(trackSid, toParticipant, open);
    });
}
void RtcEngine::sendData(const std::string &toParticipant, bool reliable, const std::string &bytes)
{
    impl_->post([impl = impl_.get(), toParticipant, reliable, bytes] {
        impl->sendData(toParticipant, reliable, bytes);
    });
}

RtcEngine::Stats RtcEngine::stats() const
{
    // A callback may ask for the figures too. It already runs on the loop thread, where waiting
    // for a posted call would never end.
    if (std::this_thread::get_id() == impl_->loopThread)
        return impl_->stats();
    std::promise<Stats> answer;
    auto future = answer.get_future();
    // `answer` can be captured by reference because this thread waits until the value is set.
    // Calls posted earlier have run by then, though negotiations they began may still be under
    // way.
    impl_->post([impl = impl_.get(), &answer] { answer.set_value(impl->stats()); });
    return future.get();
}

void RtcEngine::holdIncomingPadsForTests(bool hold)
{
    // Stored directly and not posted, since streaming threads read the switch themselves. It
    // decides about pads that come from now on; a pad held while it was on stays held after it is
    // turned off.
    impl_->holdIncomingPads = hold;
}

} // namespace devservice::media
