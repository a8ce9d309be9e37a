#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// Desktop notifications (new messages, incoming calls): title and body only, no buttons, no sound of their
// own (the app plays its own prompt).
class NotificationService : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString title;
        QString body; // plain text
    };

    // How a call ended; `error` carries the platform's own message when it failed.
    struct Result {
        bool ok = true;
        QString error;

        static Result success() { return {}; }
        static Result failure(QString message) { return {false, std::move(message)}; }
    };

    using QObject::QObject;
    ~NotificationService() override = default;

    // Connects to the desktop's notification server under `appName`. Called before the first show();
    // a failed start may be tried again later.
    virtual QCoro::Task<Result> initialize(QString appName) = 0;
    // Shows a notification under the app's own `id`. A notification whose id is that of one still on
    // screen replaces it instead of adding a second one.
    virtual QCoro::Task<Result> show(qint64 id, Notification notification) = 0;
    // Removes the notification shown under `id`, if it is still there.
    virtual void close(qint64 id) = 0;
    virtual void closeAll() = 0;

signals:
    // The notification under `id` left the screen (expired, dismissed or closed).
    void closed(qint64 id);
};
