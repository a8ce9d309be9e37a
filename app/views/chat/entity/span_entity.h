#pragma once

#include <QColor>
#include <QString>

// One mention in the group composer's text: "@", the member's nickname and one blank (for everyone "@所有人
// "). Offsets count UTF-16 units, as the text field does; `end` is exclusive. Two spans are the same mention
// when they cover the same range; `createdAt` tells apart spans that happen to cover one range while the
// controller moves them.
struct SpanEntity {
    static inline const QString kEveryone = QStringLiteral("-1");

    int start = 0;
    int end = 0;
    QString text;
    QString userId;
    QColor color = QColor::fromRgba(0xFF0063FF);
    QString createdAt;

    // A new span (start and end 0 until inserted) stamped with the local time.
    static SpanEntity create(QString text, QString userId);

    void setOffset(int delta)
    {
        start += delta;
        end += delta;
    }
    bool operator==(const SpanEntity &other) const { return start == other.start && end == other.end; }
};
