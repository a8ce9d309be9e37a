#include "app/views/chat/entity/span_entity.h"

#include <QDateTime>

SpanEntity SpanEntity::create(QString text, QString userId)
{
    SpanEntity span;
    span.text = std::move(text);
    span.userId = std::move(userId);
    // The stamp tells spans apart, so two made within one millisecond must not share it.
    static QDateTime last;
    QDateTime now = QDateTime::currentDateTime();
    if (last.isValid() && now <= last)
        now = last.addMSecs(1);
    last = now;
    span.createdAt = now.toString(Qt::ISODateWithMs);
    return span;
}
