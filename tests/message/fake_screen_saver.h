#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The desktop's screen saver on a private bus: hands out cookies and records who inhibits and what is
// given back.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    struct Inhibition {
        QString appName;
        QString reason;
        uint cookie = 0;
    };
    QList<Inhibition> inhibitions;
    QList<uint> uninhibited;

public slots:
    uint Inhibit(const QString &appName, const QString &reason)
    {
        const uint cookie = 7000 + uint(inhibitions.size());
        inhibitions.append({appName, reason, cookie});
        return cookie;
    }
    void UnInhibit(uint cookie) { uninhibited.append(cookie); }
};
