/*
 * Picks a time text by testing from the nearest day outwards, where the first match wins. Both the
 * moment and now are turned into local wall-clock dates first, so the choice goes by calendar day
 * and not by elapsed hours: 23:50 seen at 00:10 is already yesterday.
 */
#include "app/dynamics/utils/date_show_util.h"

#include <QDateTime>

#include "app/utils/app_clock.h"
#include "app/utils/local_time.h"
#include "l10n/s.h"

namespace {

constexpr qint64 kTimeTextDayMs = 86400LL * 1000;

QString timeTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DateShowUtil::formatDateTimeHourMinute(const QDateTime &wall)
{
    const S *s = S::current();
    const int hour = wall.time().hour();
    const QString minute = timeTwoDigits(wall.time().minute());
    // The hours before noon keep their own number, padded: 5:07 shows as "05:07".
    if (hour < 6)
        return s->time_before_dawn() + QLatin1Char(' ') + timeTwoDigits(hour) + QLatin1Char(':') + minute;
    if (hour < 12)
        return s->time_morning() + QLatin1Char(' ') + timeTwoDigits(hour) + QLatin1Char(':') + minute;
    // Noon has its own case, because subtracting 12 as the later branches do would show "00".
    if (hour == 12)
        return s->time_afternoon() + QStringLiteral(" 12:") + minute;
    // 14:05 becomes "02:05" here; from 18:00 on the evening word takes over, with 18:00 shown as
    // "06:00".
    if (hour < 18)
        return s->time_afternoon() + QLatin1Char(' ') + timeTwoDigits(hour - 12) + QLatin1Char(':') + minute;
    return s->time_evening() + QLatin1Char(' ') + timeTwoDigits(hour - 12) + QLatin1Char(':') + minute;
}

QString DateShowUtil::showDateWithTime(qint64 ms)
{
    const QDateTime moment = local_time::wallClock(ms);
    const qint64 nowMs = app_clock::nowMs();
    const QDate day = moment.date();
    const QDate today = local_time::wallClock(nowMs).date();
    if (day == today)
        return formatDateTimeHourMinute(moment);
    // Must precede the month and year tests, so that on 1 January the day before still reads as
    // yesterday although its year differs.
    if (day == local_time::wallClock(nowMs - kTimeTextDayMs).date())
        return S::current()->time_yesterday() + QLatin1Char(' ') + formatDateTimeHourMinute(moment);
    if (day == local_time::wallClock(nowMs - 2 * kTimeTextDayMs).date())
        return S::current()->time_before_yesterday() + QLatin1Char(' ') + formatDateTimeHourMinute(moment);
    // Same month, for example "05-03 14:07". The next two forms drop the time: "03-21" within the
    // year and "2023-11-08" outside it.
    if (day.year() == today.year() && day.month() == today.month())
        return timeTwoDigits(day.month()) + QLatin1Char('-') + timeTwoDigits(day.day()) + QLatin1Char(' ') +
               timeTwoDigits(moment.time().hour()) + QLatin1Char(':') + timeTwoDigits(moment.time().minute());
    if (day.year() == today.year())
        return timeTwoDigits(day.month()) + QLatin1Char('-') + timeTwoDigits(day.day());
    return QString::number(day.year()) + QLatin1Char('-') + timeTwoDigits(day.month()) + QLatin1Char('-') +
           timeTwoDigits(day.day());
}
