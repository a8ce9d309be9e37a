#pragma once

#include <QString>

class QDateTime;

// The relative display time of the circle-home post card.
class TimeFormatUtils {
public:
    // `time` is a local date and time ("yyyy-MM-dd HH:mm:ss", or ISO form), compared with the app clock:
    // under a minute, or in the future, "刚刚"; then "n分钟前", "n小时前"; exactly one day "昨天"; under
    // 30 days "n天前"; older ones as "yyyy-MM-dd". A text that is empty or no date and time shows as given.
    static QString formatTime(const QString &time);
    static QString formatTime(const QString &time, const QDateTime &now);
};
