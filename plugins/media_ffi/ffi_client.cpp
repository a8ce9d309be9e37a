#include "plugins/media_ffi/ffi_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>

#include <dlfcn.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ffi.pb.h"

namespace ffi_client {

using EventCallback = void (*)(const uint8_t *data, size_t length);
using InitializeFn = void (*)(EventCallback callback, bool captureLogs, const char *sdk,
                              const char *sdkVersion);
using RequestFn = uint64_t (*)(const uint8_t *data, size_t length, const uint8_t **response,
                               size_t *responseLength);
using DropHandleFn = bool (*)(uint64_t handle);
using DisposeFn = void (*)();

constexpr char kSdkVersion[] = "1.0";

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
    if (error)
        *error = g_client ? QString() : g_failures.value(folder);
    return g_client;
}

FfiClient::~FfiClient() = default;

void FfiClient::close()
{
    if (m_closed)
        return;
    emit closing();
    m_closed = true;
    m_owned.clear();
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
    if (event->has_capture_audio_frame()) {
        const std::lock_guard<std::mutex> lock(client->m_quietLock);
        const auto quiet = client->m_quiet.find(event->capture_audio_frame().async_id());
        if (quiet != client->m_quiet.end()) {
            if (!quiet->second.wake) {
                quiet->second.failed = event->capture_audio_frame().has_error();
                return;
            }
            client->m_quiet.erase(quiet);
        }
    }
    QMetaObject::invokeMethod(
        client, [client, event = std::move(event)] { client->deliver(*event); }, Qt::QueuedConnection);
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
    if (m_panicked || m_closed || !ffi_client::g_binary.request)
        return false;
    if (m_answerer && m_answerer(request, response))
        return true;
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

void FfiClient::own(quint64 handle)
{
    if (handle != 0)
        m_owned.insert(handle);
}

void FfiClient::drop(quint64 handle)
{
    if (!m_owned.remove(handle))
        return;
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
