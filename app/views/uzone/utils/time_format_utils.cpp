/*
 * Turns a post's time text into a short relative label: parseLocal reads the text, then the
 * elapsed seconds are cut down to minutes, hours and days until one unit fits.
 */
#include "app/views/uzone/utils/time_format_utils.h"

#include <QDateTime>

#include "app/utils/app_clock.h"
#include "l10n/s.h"

namespace {

QDateTime parseLocal(const QString &time)
{
    const QString trimmed = time.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        QDateTime parsed = QDateTime::fromString(trimmed, format);
        if (parsed.isValid())
            return parsed;
    }
    // Takes ISO text with fractional seconds or a zone offset, which the three patterns above
    // reject.
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

} // namespace

QString TimeFormatUtils::formatTime(const QString &time)
{
    return formatTime(time, app_clock::now());
}

QString TimeFormatUtils::formatTime(const QString &time, const QDateTime &now)
{
    const QDateTime at = parseLocal(time);
    if (!at.isValid())
        return time;
    const qint64 seconds = at.secsTo(now);
    if (seconds < 60)
        return S::current()->time_just_now();
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return S::current()->time_minutes_ago(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return S::current()->time_hours_ago(hours);
    const qint64 days = hours / 24;
    // Days are whole spans of 24 hours, not calendar days: 47 hours is 1 and reads as yesterday,
    // 48 hours is 2.
    if (days == 1)
        return S::current()->time_yesterday();
    if (days < 30)
        return S::current()->time_days_ago(days);
    return at.toString(QStringLiteral("yyyy-MM-dd"));
}
