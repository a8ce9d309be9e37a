#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QXmlStreamReader>

// A desktop notification server on a private bus: numbers notifications as a real one does (a replaced
// notification keeps its number), records every Notify call, announces the capabilities the test gives it
// and tells what a user would see of a notification.
class FakeNotificationServer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint answered = 0;
    };

    explicit FakeNotificationServer(QObject *owner) : QDBusAbstractAdaptor(owner) {}

    // What the user sees of one notification: the texts as they read on screen, and the markup elements
    // (links, images, styles) the server would have acted on.
    struct Seen {
        QString summary;
        QString body;
        QStringList elements;
        bool malformed = false; // the body is no markup the server could read
    };

    QList<Call> calls;
    QSet<uint> onScreen;
    // What GetCapabilities answers; with "body-markup" the server reads bodies as markup.
    QStringList capabilities{QStringLiteral("body")};

    // The summary is plain text on every server; the body is markup only where the server said it reads
    // markup, a small XML dialect in which entities stand for the characters they name.
    Seen seen(const Call &call) const
    {
        Seen seen;
        seen.summary = call.summary;
        if (!capabilities.contains(QStringLiteral("body-markup"))) {
            seen.body = call.body;
            return seen;
        }
        QXmlStreamReader markup(QStringLiteral("<markup>") + call.body + QStringLiteral("</markup>"));
        markup.readNextStartElement(); // the wrapper
        while (!markup.atEnd()) {
            markup.readNext();
            if (markup.isCharacters())
                seen.body += markup.text();
            else if (markup.isStartElement())
                seen.elements << markup.name().toString();
        }
        seen.malformed = markup.hasError();
        return seen;
    }

    // The user dismissed notification `id`.
    void dismiss(uint id)
    {
        onScreen.remove(id);
        emit NotificationClosed(id, 2);
    }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        const uint id = replacesId != 0 && onScreen.contains(replacesId) ? replacesId : m_next++;
        onScreen.insert(id);
        calls.append({appName, replacesId, icon, summary, body, actions, hints, expireTimeout, id});
        return id;
    }
    void CloseNotification(uint id)
    {
        if (onScreen.remove(id))
            emit NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }

signals:
    void NotificationClosed(uint id, uint reason);

private:
    uint m_next = 41;
};

// A notification server that implements no GetCapabilities: it shows notifications and records their texts.
class ServerWithoutCapabilities : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit ServerWithoutCapabilities(QObject *owner) : QDBusAbstractAdaptor(owner) {}

    QStringList summaries;
    QStringList bodies;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        summaries << summary;
        bodies << body;
        return uint(bodies.size());
    }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("bare-notifications");
    }
};

// A notification server that starts like a real one but never answers a Notify call. Registered as an object
// of its own with its slots exported (the D-Bus context, which holds the reply back, is given to the object
// a call is delivered to, not to an adaptor's owner).
class UnansweringNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int unanswered = 0;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &, const QStringList &,
                const QVariantMap &, int)
    {
        setDelayedReply(true);
        ++unanswered;
        return 0;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("silent-notifications");
    }
};
