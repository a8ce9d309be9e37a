#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "devservice/dev_service.h"
#include "tests/support/diagnostics_log.h"

// Where a typed secret (a payment password, an SMS code) must never turn up: the debug output written
// while a WalletSecretTrace lives, the diagnostics log and anything the devservice received.
class WalletSecretTrace {
public:
    WalletSecretTrace()
    {
        s_lines = &m_lines, m_previous = qInstallMessageHandler(&WalletSecretTrace::handle);
    }
    ~WalletSecretTrace()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }

    void expectNowhere(const QString &secret, DevService &dev) const
    {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(m_lines.join(QLatin1Char('\n')).contains(secret));
        EXPECT_FALSE(diagnostics_log::text().contains(secret));
        for (const DevService::Request &r : dev.requests()) {
            EXPECT_FALSE(QString::fromUtf8(r.target).contains(secret)) << r.path.toStdString();
            EXPECT_FALSE(QString::fromUtf8(r.body).contains(secret)) << r.path.toStdString();
            EXPECT_FALSE(r.newDataPlain.value_or(QString()).contains(secret)) << r.path.toStdString();
        }
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
