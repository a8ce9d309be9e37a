#pragma once

#include <QByteArray>
#include <QString>

#include <source_location>

#include "app/desktop/desktop_diagnostics.h"

// A chat record or body whose JSON does not have the shape its table fixes: a key holding another kind
// of value, a non-numeric chat or message type, content that is not a JSON object where one is needed.
// It is the one error of every chat read; the caller decides what it means (drop a frame, fail a page,
// skip a stored row, fall back to a fixed preview). The reason names keys and kinds, never content.
class ChatJsonError : public TracedError {
public:
    explicit ChatJsonError(QString reason, std::source_location where = std::source_location::current());

    QString typeName() const override { return QStringLiteral("ChatJsonError"); }
    const QString &reason() const { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_reason;
    QByteArray m_what;
};
