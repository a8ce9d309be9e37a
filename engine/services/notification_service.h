#pragma once

#include <QObject>
#include <QString>

// Desktop notifications (new messages, incoming calls).
class NotificationService : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString title;
        QString body;     // plain text
        QString payload;  // handed back on activation (e.g. the conversation id)
        QString iconPath; // optional
    };

    using QObject::QObject;
    ~NotificationService() override = default;

    virtual bool available() const = 0;
    // Shows a notification; returns its id (0 when it could not be shown).
    virtual quint32 show(const Notification &notification) = 0;
    virtual void close(quint32 id) = 0;
    virtual void closeAll() = 0;

signals:
    void activated(quint32 id, const QString &payload);
    void closed(quint32 id);
};
