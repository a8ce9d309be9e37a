#pragma once

#include <QMetaType>
#include <QString>

// One conversation of the list, and the argument that opens a chat screen.
// Only the fields the app core reads so far; the messaging core completes the record.
struct SessionEntity {
    int chatType = 0; // 0 one-to-one, 2 group, 3 customer service
    QString id;
    QString nickName;
    bool deleted = false;

    // "chatType:id", the key the conversation is cached and selected by.
    QString cacheKey() const { return QString::number(chatType) + QLatin1Char(':') + id; }
};

Q_DECLARE_METATYPE(SessionEntity)
