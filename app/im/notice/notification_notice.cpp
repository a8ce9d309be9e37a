/*
 * Shows desktop notifications through the platform service, which it initializes on demand. send()
 * runs sendOrThrow() and turns its exceptions into debug lines. sendOrThrow() creates or joins the
 * start held in _initFuture, waits for it and then shows the notification. Because that start is
 * shared, a second notification arriving while the service is still starting waits for the same
 * initialization instead of beginning another.
 */
#include "app/im/notice/notification_notice.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

#include "app/utils/app_clock.h"
#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/process_state.h"
#include "engine/services/notification_service.h"

namespace {

// The platform refused, with its own explanation.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No notification service is registered at all.
class MissingServiceError : public std::runtime_error {
public:
    MissingServiceError() : std::runtime_error("no notification service") {}
};

std::unique_ptr<NotificationNotice> &notificationNoticeInstance()
{
    static std::unique_ptr<NotificationNotice> instance;
    return instance;
}

void releaseNotificationNotice()
{
    notificationNoticeInstance().reset();
}

PROCESS_STATE_RESET("NotificationNotice", releaseNotificationNotice);

// The service reports a refusal in its result; as an exception, a refused initialize() and a
// refused show() take the same way to the log line in send().
void throwIfFailed(const NotificationService::Result &result)
{
    if (!result.ok)
        throw PlatformError(result.error.toStdString());
}

} // namespace

NotificationNotice &NotificationNotice::instance()
{
    auto &instance = notificationNoticeInstance();
    if (!instance) {
        // Looked up once per instance: one made without a service stays without it until it is
        // reset, and each send then ends in MissingServiceError.
        PluginRegistrar *registrar = app_state::pluginRegistrar();
        instance = std::make_unique<NotificationNotice>(registrar ? registrar->service<NotificationService>()
                                                                  : nullptr);
        // Its service talks D-Bus: it must not wait for the program's static destructors.
        app_state::releaseBeforeTheAppEnds(releaseNotificationNotice);
    }
    return *instance;
}

NotificationNotice::NotificationNotice(std::shared_ptr<NotificationService> service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
}

QCoro::Task<void> NotificationNotice::start()
{
    if (!m_service)
        throw MissingServiceError();
    // Kept alive by this frame while the start runs, whatever happens to the instance.
    const std::shared_ptr<NotificationService> service = m_service;
    const QString appName = QString::fromLatin1(kAppName);
    auto initializing = service->initialize(appName);
    // Nothing after this point touches a member, so the instance may be gone when the coroutine
    // resumes.
    const NotificationService::Result result = co_await std::move(initializing);
    throwIfFailed(result);
}

// The texts are taken by value, so the coroutine owns them while it waits for the start.
QCoro::Task<void> NotificationNotice::sendOrThrow(QString title, QString body)
{
    // The instance can be reset during the wait below; members may be used after it only if this
    // pointer is still set.
    QPointer<NotificationNotice> self(this);
    if (!_initFuture)
        _initFuture = SharedOutcome<void>::run([this] { return start(); });
    // Named: the awaiter points into it (docs/coroutines.md).
    const SharedOutcome<void> starting = *_initFuture;
    try {
        co_await starting;
    } catch (...) {
        // The next notification starts the service anew (unless a newer start is already under way).
        if (self && _initFuture && *_initFuture == starting)
            _initFuture.reset();
        // Each notification that waited for the failed start ends here and is not shown later;
        // only a new one tries again.
        throw;
    }
    if (!self)
        co_return;
    // The time is read after the start has finished, so notifications that waited together usually
    // share an id. For example, 1000000 and 1000400 ms both give 976, while 1000500 ms gives 977.
    const std::int64_t id = idAt(app_clock::nowMs());
    // A copy of its own keeps the service alive while show() runs, even if the instance is
    // released meanwhile.
    const std::shared_ptr<NotificationService> service = m_service;
    NotificationService::Notification notification{title, body};
    auto showing = service->show(id, notification);
    const NotificationService::Result result = co_await std::move(showing);
    throwIfFailed(result);
}

QCoro::Task<void> NotificationNotice::send(QString title, QString body)
{
    try {
        auto sending = sendOrThrow(std::move(title), std::move(body));
        co_await std::move(sending);
    } catch (const PlatformError &error) {
        qDebug().noquote()
            << QStringLiteral("Local notification failed (%1).").arg(QString::fromStdString(error.what()));
    } catch (const MissingServiceError &) {
        qDebug().noquote() << QStringLiteral("Local notifications plugin is unavailable.");
    } catch (...) {
        // Errors of other types, such as those thrown by the service itself, are logged without
        // their text.
        qDebug().noquote() << QStringLiteral("Local notification failed.");
    }
}
