#pragma once

#include <QString>
#include <QtGlobal>

class QDateTime;

// The short time texts of posts, comments and interactive messages, in local time against app_clock's now:
// the part of day and the time for today, yesterday and the day before, else month-day forms or the date.
// The words follow the app language.
class DateShowUtil {
public:
    static QString showDateWithTime(qint64 ms);
    // The part of day and the 12-hour time of a wall-clock date-time ("上午 09:15", "下午 12:30").
    static QString formatDateTimeHourMinute(const QDateTime &wall);
};
