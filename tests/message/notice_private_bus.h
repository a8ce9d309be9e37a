#pragma once

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/support/wait_until.h"

namespace notice_test {

// A session bus of the test's own, listening in its temporary folder; the desktop's bus (if any) is never
// touched.
class PrivateBus {
public:
    PrivateBus()
    {
        // A configuration of its own: no service files, so no notification server installed on this
        // machine can be started on this bus in place of the test's.
        const QDir folder(QString::fromLocal8Bit(qgetenv("TMPDIR")));
        const QString config = folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                QStringLiteral(
                    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig>\n<type>session</type>\n<listen>unix:path=%1</listen>\n"
                    "<auth>EXTERNAL</auth>\n<policy context=\"default\">\n"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                    "<allow eavesdrop=\"true\"/>\n<allow own=\"*\"/>\n</policy>\n</busconfig>\n")
                    .arg(folder.filePath(QStringLiteral("bus")))
                    .toUtf8());
            file.close();
        }
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        test_wait::until(
            [this] { return m_daemon.state() == QProcess::NotRunning || m_daemon.canReadLine(); });
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        static int serial = 0;
        m_prefix = QStringLiteral("notice-bus-%1-").arg(++serial);
    }
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        test_wait::until([this] { return m_daemon.state() == QProcess::NotRunning; });
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ok() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &side)
    {
        m_names << m_prefix + side;
        return QDBusConnection::connectToBus(m_address, m_names.last());
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_prefix;
    QStringList m_names;
};

} // namespace notice_test
