#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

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

    // Handles this program owns and has not dropped yet.
    void own(quint64 handle);
    void drop(quint64 handle);
    int openHandles() const { return m_owned.size(); }

    // After a panic the binary is unusable for the rest of the run.
    bool panicked() const { return m_panicked; }

    // Closes the rooms and then the binary (see above); once only. Run when the application object goes.
    void close();
    bool closed() const { return m_closed; }

    using Listener = std::function<void(const livekit::proto::FfiEvent &event)>;
    int addListener(Listener listener);
    void removeListener(int id);

    // What the binary's callback does, on any thread: decodes the event and posts it to the client's thread
    // (an answer expected quietly, below, is kept instead).
    static void receive(const unsigned char *data, size_t length);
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
    FfiClient() = default;
    ~FfiClient() override;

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
};
