#pragma once

#include <QString>

#include <source_location>

#include "app/desktop/desktop_diagnostics.h"

// A received IM message that could not be handled (not text, not JSON, wrong kinds, too large, a
// login reply without an object). Its reason carries no message content: only kinds, keys and sizes.
class ImFrameError : public TracedError {
public:
    explicit ImFrameError(QString reason, std::source_location where = std::source_location::current());

    QString typeName() const override { return QStringLiteral("ImFrameError"); }
    const QString &reason() const { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};
