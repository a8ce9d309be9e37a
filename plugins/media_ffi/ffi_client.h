#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

class FfiHostLink;
class QSocketNotifier;

namespace livekit::proto {
class FfiRequest;
class FfiResponse;
class FfiEvent;
} // namespace livekit::proto

// The media client's binary (a Node.js add-on driven through its plain C functions), loaded once per process:
// first the project's N-API stand-in with RTLD_GLOBAL, so the binary's imports bind to it, then the binary
// with RTLD_LOCAL; initialised once, closed when the application object goes: the rooms first (each hears
// closing() and leaves at once), then the binary, before the process's statics and thread-locals go. From then
// on the client refuses every request and drop, so an object that outlives the application (a static) never
// calls into a binary that is gone.
//
// The binary runs in a process of its own, the media host (telvi_media_host beside it), unless the
// environment sets TELVI_MEDIA_IN_PROCESS=1 or the host is missing: the host is started when a room needs it
// and ended once no room (retain()) and no handle is left for a short while, so the binary's threads and
// what it keeps per room go with it. A host that ends by itself is a panic for the rooms of the time; the
// next room starts a fresh one. What the protocol passes by address crosses as copies (ffi_wire.h).
//
// Requests are FfiRequest bytes; the binary answers each at once with an FfiResponse (copied, its buffer's
// handle dropped at once) and later, for asynchronous requests, with an FfiEvent carrying the request's
// async id. Events come on the binary's own threads: the callback decodes them there and posts them to the
// thread of the client (the UI thread), where they are handed to the listeners in arrival order.
// Log records of warn and above go to the debug log with any bearer token cut out.
class FfiClient : public QObject {
    Q_OBJECT
public:
    static constexpr char kBinaryName[] = "rtc-node.linux-x64-gnu.node";
    static constexpr char kStubName[] = "libtelvi_napi_stub.so";

    // The client of the binary in `folder`, loaded at the first call; null when it cannot be loaded (tried
    // once per folder), with the reason in `error`. One binary per process: once loaded, every call answers
    // it.
    static FfiClient *load(const QString &folder, QString *error);

    // Sends one request; false when the binary gave no readable answer or has panicked.
    bool request(const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response);
    // Tests stand in for what only a media server makes possible (a publish needs a real join): requests
    // the answerer takes (returns true for) are answered by it instead of the binary. None by default.
    using Answerer =
        std::function<bool(const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response)>;
    void setAnswererForTest(Answerer answerer) { m_answerer = std::move(answerer); }
    quint64 nextAsyncId() { return ++m_lastAsyncId; }
    quint64 lastAsyncId() const { return m_lastAsyncId; }

    // Whether a microphone's frames can go to the host with their processing (captureProcessed below): with a
    // host, and no test answering requests in its place.
    bool processesInHost() const { return m_hosted && !m_answerer; }
    // Sends the capture request `request` for `samples` after the audio processing `apmHandle` has processed
    // them, all in the host (as silence once processed when `silence`); the frame counts as taken when the
    // host has it. False when it could not be sent.
    bool captureProcessed(const livekit::proto::FfiRequest &request, quint64 apmHandle, bool silence,
                          std::span<const qint16> samples);

    // Handles this program owns and has not dropped yet.
    void own(quint64 handle);
    void drop(quint64 handle);
    int openHandles() const { return m_owned.size(); }

    // After a panic the binary is unusable: in process for the rest of the run, in a host until every room
    // of the time has gone.
    bool panicked() const { return m_panicked; }

    // A room uses the client from its making to its end: the host is kept while any does.
    void retain();
    void release();
    // Whether the binary runs in a host process, and the host's process id while one runs (0 otherwise).
    bool hosted() const { return m_hosted; }
    qint64 hostPid() const;
    // How long the host stays once nothing uses it (milliseconds).
    void setHostIdleMs(int ms) { m_hostIdle.setInterval(ms); }

    // Closes the rooms and then the binary (see above); once only. Run when the application object goes.
    void close();
    bool closed() const { return m_closed; }

    using Listener = std::function<void(const livekit::proto::FfiEvent &event)>;
    int addListener(Listener listener);
    void removeListener(int id);

    // What the binary's callback does, on any thread: decodes the event and posts it to the client's thread
    // (an answer expected quietly, below, is kept instead).
    static void receive(const unsigned char *data, size_t length);
    // The same for an event the host sent, with the bytes its addresses point at.
    static void receiveHosted(std::string proto, std::string payload);
    // Decodes one event as the binary sent it and hands it on (also the tests' entry; it takes every event
    // to the listeners, quiet answers too).
    void deliver(const QByteArray &bytes);
    void deliver(const livekit::proto::FfiEvent &event);

    // Answers that need not wake the client's thread: the answer of the asynchronous request `asyncId`
    // (registered before the request is made) is kept until its owner takes it, unless `wake`, when it
    // goes to the listeners as any event does. A microphone's frames are answered a hundred times a second,
    // and their owner looks for the answer when it has the next frame anyway.
    void expectQuietly(quint64 asyncId, bool wake);
    // The answer of a quiet request if it came: whether it carried an error. It is forgotten then.
    std::optional<bool> takeQuietAnswer(quint64 asyncId);
    // No answer of `asyncId` is waited for any more (one that comes goes to the listeners).
    void forgetQuietly(quint64 asyncId);
    // How many quiet requests are registered, answered or not.
    std::size_t quietRequests();

    // `text` without bearer tokens or access_token parameters.
    static QString redacted(QString text);

signals:
    // The binary panicked: every room is gone.
    void panic(const QString &message);
    // The client closes: every room leaves now, without waiting for an answer.
    void closing();

private:
    FfiClient();
    ~FfiClient() override;

    // Decoded events, on any thread: a quiet answer is kept, the rest goes to the client's thread. `keep`
    // holds what the event's addresses point at until the listeners have had it.
    void accept(std::shared_ptr<livekit::proto::FfiEvent> event, std::shared_ptr<const std::string> keep);
    bool startHost(QString *error);
    bool requestHosted(const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response);
    // The host ended by itself: everything it held is gone.
    void hostEnded();
    // Starts the countdown to the host's end when nothing uses it.
    void idleSoon();
    void stopHostIfIdle();
    void dropHost();
    // Writes what the link holds once this turn of the event loop is done (a device period's frames and
    // the played sound go as one write).
    void flushSoon();

    quint64 m_lastAsyncId = 0;
    QSet<quint64> m_owned;
    bool m_panicked = false;
    bool m_closed = false;
    int m_nextListener = 0;
    std::map<int, Listener> m_listeners;
    // Quiet requests, shared with the binary's threads. nullopt: not answered yet.
    struct Quiet {
        bool wake = false;
        std::optional<bool> failed;
    };
    std::mutex m_quietLock;
    std::unordered_map<quint64, Quiet> m_quiet;
    Answerer m_answerer;

    bool m_hosted = false;
    QString m_folder;
    std::unique_ptr<FfiHostLink> m_host;
    QSocketNotifier *m_hostReadable = nullptr;
    int m_users = 0;
    QTimer m_hostIdle;
    bool m_flushPosted = false;
};
