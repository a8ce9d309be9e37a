#include "plugins/media_ffi/ffi_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QtDebug>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_frame.pb.h"
#include "ffi.pb.h"
#include "plugins/media_ffi/ffi_host_link.h"
#include "plugins/media_ffi/ffi_wire.h"

namespace ffi_client {

using EventCallback = void (*)(const uint8_t *data, size_t length);
using InitializeFn = void (*)(EventCallback callback, bool captureLogs, const char *sdk,
                              const char *sdkVersion);
using RequestFn = uint64_t (*)(const uint8_t *data, size_t length, const uint8_t **response,
                               size_t *responseLength);
using DropHandleFn = bool (*)(uint64_t handle);
using DisposeFn = void (*)();

constexpr char kSdkVersion[] = "1.0";
constexpr char kHostName[] = "telvi_media_host";
// How long a host may take to load the binary, and to answer one request.
constexpr auto kHostReadyWithin = std::chrono::seconds(20);
constexpr auto kHostAnswerWithin = std::chrono::seconds(20);
constexpr int kHostIdleMs = 2000;
// The binary's task runtime runs one worker in the host unless the environment names a number. Its tasks
// are short (a frame, an event); with a worker per core each one woke several of them, which cost a call
// client a point or more of a core with no gain in the sound (measured side by side with the call bench).
constexpr char kHostTaskWorkers[] = "TOKIO_WORKER_THREADS=1";
// The host's binary writes its warnings and errors to standard error, which the host passes on as records
// (without colours, which would hide the level from it); more only where the environment asks for it.
constexpr char kHostLogFilter[] = "RUST_LOG=warn";
constexpr char kHostLogStyle[] = "RUST_LOG_STYLE=never";

struct Binary {
    InitializeFn initialize = nullptr;
    RequestFn request = nullptr;
    DropHandleFn dropHandle = nullptr;
    DisposeFn dispose = nullptr;
};

Binary g_binary;
FfiClient *g_client = nullptr;
// Folders tried without success, with the reason.
QHash<QString, QString> g_failures;

void onEvent(const uint8_t *data, size_t length)
{
    FfiClient::receive(data, length);
}

void closeAtExit()
{
    if (g_client)
        g_client->close();
}

QString loadBinary(const QString &folder)
{
    const QString stub = QDir(folder).filePath(QString::fromLatin1(FfiClient::kStubName));
    const QString binary = QDir(folder).filePath(QString::fromLatin1(FfiClient::kBinaryName));
    if (!QFileInfo::exists(binary))
        return QStringLiteral("no media client at %1").arg(binary);
    if (!dlopen(QFile::encodeName(stub).constData(), RTLD_NOW | RTLD_GLOBAL))
        return QStringLiteral("cannot load %1: %2").arg(stub, QString::fromLocal8Bit(dlerror()));
    void *library = dlopen(QFile::encodeName(binary).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return QStringLiteral("cannot load %1: %2").arg(binary, QString::fromLocal8Bit(dlerror()));
    g_binary.initialize = reinterpret_cast<InitializeFn>(dlsym(library, "livekit_ffi_initialize"));
    g_binary.request = reinterpret_cast<RequestFn>(dlsym(library, "livekit_ffi_request"));
    g_binary.dropHandle = reinterpret_cast<DropHandleFn>(dlsym(library, "livekit_ffi_drop_handle"));
    g_binary.dispose = reinterpret_cast<DisposeFn>(dlsym(library, "livekit_ffi_dispose"));
    if (!g_binary.initialize || !g_binary.request || !g_binary.dropHandle || !g_binary.dispose) {
        g_binary = Binary{};
        return QStringLiteral("%1 lacks the client's C functions").arg(binary);
    }
    return {};
}

} // namespace ffi_client

FfiClient *FfiClient::load(const QString &folder, QString *error)
{
    using namespace ffi_client;
    QString failure;
    if (!g_client && !g_failures.contains(folder)) {
        const QString host = QDir(folder).filePath(QString::fromLatin1(kHostName));
        const bool inProcess = qEnvironmentVariableIntValue("TELVI_MEDIA_IN_PROCESS") == 1;
        if (!inProcess && !QFileInfo(host).isExecutable())
            qWarning().noquote() << "no media host at" << host << "- the media client runs in this process";
        if (!inProcess && QFileInfo(host).isExecutable()) {
            auto *client = new FfiClient;
            client->m_hosted = true;
            client->m_folder = folder;
            // Started once here, so that a binary that cannot be loaded is known before any room is offered.
            g_client = client;
            if (client->startHost(&failure)) {
                client->idleSoon();
                qAddPostRoutine(closeAtExit);
            } else {
                g_client = nullptr;
                delete client;
                g_failures.insert(folder, failure);
                qWarning().noquote() << "media rooms unavailable:" << failure;
            }
        } else {
            failure = loadBinary(folder);
            if (failure.isEmpty()) {
                g_client = new FfiClient;
                g_binary.initialize(onEvent, true, "cpp", kSdkVersion);
                qAddPostRoutine(closeAtExit);
            } else {
                g_failures.insert(folder, failure);
                qWarning().noquote() << "media rooms unavailable:" << failure;
            }
        }
    }
    if (error)
        *error = g_client ? QString() : g_failures.value(folder);
    return g_client;
}

FfiClient::FfiClient()
{
    m_hostIdle.setSingleShot(true);
    m_hostIdle.setInterval(qEnvironmentVariableIsSet("TELVI_MEDIA_HOST_IDLE_MS")
                               ? qEnvironmentVariableIntValue("TELVI_MEDIA_HOST_IDLE_MS")
                               : ffi_client::kHostIdleMs);
    QObject::connect(&m_hostIdle, &QTimer::timeout, this, &FfiClient::stopHostIfIdle);
}

bool FfiClient::startHost(QString *error)
{
    const QString program = QDir(m_folder).filePath(QString::fromLatin1(ffi_client::kHostName));
    std::string failure;
    m_host = FfiHostLink::start(
        QFile::encodeName(program).toStdString(), QFile::encodeName(m_folder).toStdString(),
        ffi_client::kHostReadyWithin,
        [](std::string proto, std::string payload) { receiveHosted(std::move(proto), std::move(payload)); },
        &failure,
        {ffi_client::kHostTaskWorkers, ffi_client::kHostLogFilter, ffi_client::kHostLogStyle});
    if (!m_host) {
        qWarning().noquote() << "the media host did not start:" << QString::fromStdString(failure);
        if (error)
            *error = QString::fromStdString(failure);
        return false;
    }
    // What the host sends is read on this thread when it comes: no thread of this process waits for it.
    m_hostReadable = new QSocketNotifier(qintptr(m_host->fd()), QSocketNotifier::Read, this);
    QObject::connect(m_hostReadable, &QSocketNotifier::activated, this, [this] {
        if (m_host && !m_host->readAvailable())
            hostEnded();
    });
    return true;
}

void FfiClient::dropHost()
{
    if (m_hostReadable) {
        m_hostReadable->setEnabled(false);
        m_hostReadable->deleteLater();
        m_hostReadable = nullptr;
    }
    m_host.reset();
}

qint64 FfiClient::hostPid() const
{
    return m_host ? qint64(m_host->pid()) : 0;
}

void FfiClient::retain()
{
    ++m_users;
    m_hostIdle.stop();
}

void FfiClient::release()
{
    if (m_users > 0)
        --m_users;
    // The rooms that saw the host end have all gone: the next one may start a fresh host.
    if (m_users == 0 && m_hosted && m_panicked && !m_host && !m_closed) {
        m_panicked = false;
        m_owned.clear();
    }
    idleSoon();
}

void FfiClient::idleSoon()
{
    if (m_hosted && m_host && m_users == 0 && m_owned.isEmpty())
        m_hostIdle.start();
}

void FfiClient::stopHostIfIdle()
{
    if (!m_host || m_users > 0 || !m_owned.isEmpty())
        return;
    dropHost();
    const std::lock_guard<std::mutex> lock(m_quietLock);
    m_quiet.clear();
}

void FfiClient::hostEnded()
{
    // A link that ended before this one started has been replaced already.
    if (!m_host || m_host->alive())
        return;
    dropHost();
    m_owned.clear();
    {
        const std::lock_guard<std::mutex> lock(m_quietLock);
        m_quiet.clear();
    }
    if (m_closed)
        return;
    livekit::proto::FfiEvent ended;
    ended.mutable_panic()->set_message("the media host ended");
    deliver(ended);
    if (m_users == 0)
        m_panicked = false;
}

FfiClient::~FfiClient() = default;

void FfiClient::close()
{
    if (m_closed)
        return;
    emit closing();
    m_closed = true;
    m_owned.clear();
    m_hostIdle.stop();
    dropHost();
    if (ffi_client::g_binary.dispose)
        ffi_client::g_binary.dispose();
    ffi_client::g_binary.dispose = nullptr;
}

// On the binary's thread: decode, keep a quiet answer, hand everything else over to the client's thread.
void FfiClient::receive(const unsigned char *data, size_t length)
{
    FfiClient *client = ffi_client::g_client;
    if (!client)
        return;
    auto event = std::make_shared<livekit::proto::FfiEvent>();
    if (!event->ParsePartialFromArray(data, int(length)))
        return;
    client->accept(std::move(event), nullptr);
}

// On the host link's reading thread: the same, with the event's addresses pointed at the bytes that came.
void FfiClient::receiveHosted(std::string proto, std::string payload)
{
    FfiClient *client = ffi_client::g_client;
    if (!client)
        return;
    auto event = std::make_shared<livekit::proto::FfiEvent>();
    if (!event->ParsePartialFromString(proto))
        return;
    auto keep = std::make_shared<const std::string>(std::move(payload));
    ffi_wire::pointEventAt(*event, *keep);
    client->accept(std::move(event), keep.get()->empty() ? nullptr : std::move(keep));
}

void FfiClient::accept(std::shared_ptr<livekit::proto::FfiEvent> event, std::shared_ptr<const std::string> keep)
{
    if (event->has_capture_audio_frame()) {
        const std::lock_guard<std::mutex> lock(m_quietLock);
        const auto quiet = m_quiet.find(event->capture_audio_frame().async_id());
        if (quiet != m_quiet.end()) {
            if (!quiet->second.wake) {
                quiet->second.failed = event->capture_audio_frame().has_error();
                return;
            }
            m_quiet.erase(quiet);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, event = std::move(event), keep = std::move(keep)] { deliver(*event); },
        Qt::QueuedConnection);
}

void FfiClient::expectQuietly(quint64 asyncId, bool wake)
{
    const std::lock_guard<std::mutex> lock(m_quietLock);
    m_quiet[asyncId] = Quiet{wake, std::nullopt};
}

std::optional<bool> FfiClient::takeQuietAnswer(quint64 asyncId)
{
    const std::lock_guard<std::mutex> lock(m_quietLock);
    const auto quiet = m_quiet.find(asyncId);
    if (quiet == m_quiet.end() || !quiet->second.failed)
        return std::nullopt;
    const bool failed = *quiet->second.failed;
    m_quiet.erase(quiet);
    return failed;
}

void FfiClient::forgetQuietly(quint64 asyncId)
{
    const std::lock_guard<std::mutex> lock(m_quietLock);
    m_quiet.erase(asyncId);
}

std::size_t FfiClient::quietRequests()
{
    const std::lock_guard<std::mutex> lock(m_quietLock);
    return m_quiet.size();
}

bool FfiClient::request(const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response)
{
    if (m_panicked || m_closed || (!m_hosted && !ffi_client::g_binary.request))
        return false;
    if (m_answerer && m_answerer(request, response))
        return true;
    if (m_hosted)
        return requestHosted(request, response);
    std::vector<uint8_t> bytes(request.ByteSizeLong());
    if (!request.SerializeToArray(bytes.data(), int(bytes.size())))
        return false;
    const uint8_t *answer = nullptr;
    size_t answerLength = 0;
    const uint64_t handle = ffi_client::g_binary.request(bytes.data(), bytes.size(), &answer, &answerLength);
    const bool parsed = answer && response->ParsePartialFromArray(answer, int(answerLength));
    ffi_client::g_binary.dropHandle(handle);
    return parsed;
}

bool FfiClient::requestHosted(const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response)
{
    if (!m_host && !startHost(nullptr))
        return false;
    m_hostIdle.stop();
    std::string proto;
    std::string payload;
    if (!request.SerializePartialToString(&proto) || !ffi_wire::copyRequestPayload(request, &payload))
        return false;
    // A microphone's frame and the played sound given to the echo canceller need no answer here: the frame's
    // comes as its event, and the played sound's result is not used. Neither waits for the other process.
    if (request.has_capture_audio_frame()) {
        if (!m_host->requestQuietly(proto, payload)) {
            QMetaObject::invokeMethod(this, &FfiClient::hostEnded, Qt::QueuedConnection);
            return false;
        }
        flushSoon();
        const quint64 asyncId = request.capture_audio_frame().request_async_id();
        response->mutable_capture_audio_frame()->set_async_id(asyncId);
        // The host keeps the frames in order and hands the binary one at a time, as the rooms do in process;
        // for the room, the frame is taken now (the answer would cost the other process a message a frame).
        // Its answer comes as an event, as the binary's would, unless it is expected quietly.
        bool wake = true;
        {
            const std::lock_guard<std::mutex> lock(m_quietLock);
            const auto quiet = m_quiet.find(asyncId);
            if (quiet != m_quiet.end()) {
                wake = quiet->second.wake;
                if (wake)
                    m_quiet.erase(quiet);
                else
                    quiet->second.failed = false;
            }
        }
        if (wake) {
            auto taken = std::make_shared<livekit::proto::FfiEvent>();
            taken->mutable_capture_audio_frame()->set_async_id(asyncId);
            QMetaObject::invokeMethod(
                this, [this, taken] { deliver(*taken); }, Qt::QueuedConnection);
        }
        return true;
    }
    if (request.has_apm_process_reverse_stream()) {
        // The echo canceller needs what was played before the next captured frame is processed: it goes
        // ahead of that frame, in the same write.
        if (m_host->requestQuietly(proto, payload))
            flushSoon();
        response->mutable_apm_process_reverse_stream();
        return true;
    }
    std::string answer;
    std::string answerPayload;
    if (!m_host->request(proto, payload, &answer, &answerPayload, ffi_client::kHostAnswerWithin)) {
        if (!m_host->alive())
            QMetaObject::invokeMethod(this, &FfiClient::hostEnded, Qt::QueuedConnection);
        return false;
    }
    if (!response->ParsePartialFromString(answer))
        return false;
    // The audio processing worked on the host's copy of the samples: they come back into the caller's.
    if (request.has_apm_process_stream() && answerPayload.size() == request.apm_process_stream().size() &&
        request.apm_process_stream().data_ptr() != 0)
        std::memcpy(reinterpret_cast<void *>(quintptr(request.apm_process_stream().data_ptr())),
                    answerPayload.data(), answerPayload.size());
    return true;
}

bool FfiClient::captureProcessed(const livekit::proto::FfiRequest &request, quint64 apmHandle, bool silence,
                                 std::span<const qint16> samples)
{
    if (m_panicked || m_closed || !m_hosted || !request.has_capture_audio_frame())
        return false;
    if (!m_host && !startHost(nullptr))
        return false;
    m_hostIdle.stop();
    std::string proto;
    if (!request.SerializePartialToString(&proto))
        return false;
    const std::string bytes(reinterpret_cast<const char *>(samples.data()), samples.size_bytes());
    if (!m_host->captureProcessed(apmHandle, silence, proto, bytes)) {
        QMetaObject::invokeMethod(this, &FfiClient::hostEnded, Qt::QueuedConnection);
        return false;
    }
    flushSoon();
    return true;
}

void FfiClient::flushSoon()
{
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushPosted = false;
            if (m_host && !m_host->flushHeld())
                hostEnded();
        },
        Qt::QueuedConnection);
}

void FfiClient::own(quint64 handle)
{
    if (handle != 0)
        m_owned.insert(handle);
}

void FfiClient::drop(quint64 handle)
{
    if (!m_owned.remove(handle))
        return;
    if (m_hosted) {
        if (m_host && !m_panicked && !m_closed)
            m_host->dropHandle(handle);
        idleSoon();
        return;
    }
    if (ffi_client::g_binary.dropHandle && !m_panicked && !m_closed)
        ffi_client::g_binary.dropHandle(handle);
}

int FfiClient::addListener(Listener listener)
{
    const int id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void FfiClient::removeListener(int id)
{
    m_listeners.erase(id);
}

void FfiClient::deliver(const QByteArray &bytes)
{
    livekit::proto::FfiEvent event;
    if (event.ParsePartialFromArray(bytes.constData(), int(bytes.size())))
        deliver(event);
}

void FfiClient::deliver(const livekit::proto::FfiEvent &event)
{
    if (event.has_logs()) {
        for (const auto &record : event.logs().records()) {
            if (record.level() <= livekit::proto::LOG_WARN)
                qWarning().noquote() << "media client:"
                                     << redacted(QString::fromStdString(record.target() + ": " +
                                                                        record.message()));
        }
        return;
    }
    if (event.has_panic()) {
        m_panicked = true;
        qWarning().noquote() << "media client panicked:"
                             << redacted(QString::fromStdString(event.panic().message()));
        emit panic(redacted(QString::fromStdString(event.panic().message())));
        return;
    }
    // A listener may remove itself (or another) while it runs.
    std::vector<int> ids;
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto found = m_listeners.find(id);
        if (found != m_listeners.end())
            found->second(event);
    }
}

QString FfiClient::redacted(QString text)
{
    static const QRegularExpression bearer(QStringLiteral("(Bearer)\\s+[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parameter(QStringLiteral("(access_token=)[^&\\s\"']+"),
                                              QRegularExpression::CaseInsensitiveOption);
    text.replace(bearer, QStringLiteral("\\1 …"));
    text.replace(parameter, QStringLiteral("\\1…"));
    return text;
}
