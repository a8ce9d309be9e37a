#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/shared_outcome.h"

class NotificationService;

// The desktop notification of a new message or an incoming call: title and body, no buttons, no sound of
// its own. The platform service is started on the first notification; a start that failed is tried again
// with the next one. Failures end in a debug line and never reach the caller.
class NotificationNotice : public QObject {
    Q_OBJECT
public:
    static inline const char kAppName[] = "Telvi";

    // The process-wide instance, made on first use with the platform's notification service (none when the
    // host registered none).
    static NotificationNotice &instance();

    explicit NotificationNotice(std::shared_ptr<NotificationService> service, QObject *parent = nullptr);

    // Shows one notification under the id of this moment (see idAt). Never throws.
    QCoro::Task<void> send(QString title, QString body);

    // The id of a notification sent at `epochMs`: a new id about every second, so notifications of one burst
    // share an id and the later one replaces the earlier on screen.
    static std::int64_t idAt(std::int64_t epochMs) { return epochMs >> 10; }

    bool hasStarted() const { return _initFuture.has_value(); }

private:
    QCoro::Task<void> start();
    QCoro::Task<void> sendOrThrow(QString title, QString body);

    std::shared_ptr<NotificationService> m_service;
    // The pending or finished start of the service; empty until the first notification and again after a
    // start that failed.
    std::optional<SharedOutcome<void>> _initFuture;
};
