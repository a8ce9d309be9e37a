/*
 * Turns moments into the chat's time texts and reads such texts back. parseLocal gives a text its
 * moment, local_time::wallClock turns epoch milliseconds into date and time fields, and
 * formatDate, numberUtils and getWeekday write those fields out, with timeUtils choosing a form by
 * the moment's distance from now. Now is read from app_clock inside each call that needs it; the
 * only state kept between calls is getNowDate's memo, one per thread.
 */
#include "app/views/chat/message_date_utils.h"

#include "app/utils/app_clock.h"
#include "app/utils/local_time.h"
#include "l10n/s.h"

namespace {

constexpr std::int64_t kMsPerMinute = 60 * 1000;
constexpr std::int64_t kMsPerDay = 24 * 60 * kMsPerMinute;
constexpr std::int64_t kRevokeWindowMinutes = 3;

// Fills in one field of the pattern. The long form contains the short one, so the first test
// covers both, and the long form has to be tried first: replacing M inside MM for May would give
// 55 instead of 05.
void comFormat(QString &pattern, int value, QLatin1String shortForm, QLatin1String longForm)
{
    if (!pattern.contains(shortForm))
        return;
    if (pattern.contains(longForm)) {
        const QString padded =
            value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
        pattern.replace(longForm, padded);
    } else {
        pattern.replace(shortForm, QString::number(value));
    }
}

// "上午"/"下午" followed by HH:mm, without a space.
QString timeOfDay(const QDateTime &moment)
{
    const S *s = S::current();
    const int hour = moment.time().hour();
    // The hour stays on the 24-hour clock behind the half-day word, so 13:05 reads as the
    // afternoon word and 13:05. Noon counts as afternoon, midnight as morning.
    return (hour < 12 ? s->time_morning() : s->time_afternoon()) + MessageDateUtils::numberUtils(hour) +
           QLatin1Char(':') + MessageDateUtils::numberUtils(moment.time().minute());
}

} // namespace

QString MessageDateUtils::getNowDate()
{
    // Every record built within one minute gets the same text: it is made once per minute of the wall
    // clock (the clock may be fixed or moved by tests, so the minute is read every time).
    struct Memo {
        std::int64_t minute = -1;
        QString text;
    };
    thread_local Memo memo;
    const QDateTime wall = local_time::wallClock(app_clock::nowMs());
    const std::int64_t minute = wall.toMSecsSinceEpoch() / kMsPerMinute;
    // The test for an empty text forces the first build even if the clock stands at minute -1, the
    // memo's starting value.
    if (minute != memo.minute || memo.text.isEmpty()) {
        memo.text = formatDate(wall, QStringLiteral("yyyy-MM-dd HH:mm"));
        memo.minute = minute;
    }
    return memo.text;
}

QString MessageDateUtils::formatDate(const QDateTime &dateTime, const QString &pattern)
{
    QString out = pattern;
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    if (out.contains(QLatin1String("yy"))) {
        const QString year = QString::number(date.year());
        if (out.contains(QLatin1String("yyyy")))
            out.replace(QLatin1String("yyyy"), year);
        else
            out.replace(QLatin1String("yy"), year.right(2));
    }
    // Each step works on the output of the one before, which holds because the inserted numbers
    // contain no pattern letters. Literal text has no such protection: an M, d, H, m, s or S in it
    // can be taken as a field.
    comFormat(out, date.month(), QLatin1String("M"), QLatin1String("MM"));
    comFormat(out, date.day(), QLatin1String("d"), QLatin1String("dd"));
    comFormat(out, time.hour(), QLatin1String("H"), QLatin1String("HH"));
    comFormat(out, time.minute(), QLatin1String("m"), QLatin1String("mm"));
    comFormat(out, time.second(), QLatin1String("s"), QLatin1String("ss"));
    comFormat(out, time.msec(), QLatin1String("S"), QLatin1String("SSS"));
    return out;
}

QString MessageDateUtils::numberUtils(std::int64_t n)
{
    return n <= 9 ? QLatin1Char('0') + QString::number(n) : QString::number(n);
}

bool MessageDateUtils::isToday(std::int64_t epochMs)
{
    if (epochMs == 0)
        return false;
    return local_time::wallClock(epochMs).date() == local_time::wallClock(app_clock::nowMs()).date();
}

QString MessageDateUtils::getWeekday(const QDateTime &dateTime)
{
    const S *s = S::current();
    switch (dateTime.date().dayOfWeek()) {
    case Qt::Monday:
        return s->time_monday();
    case Qt::Tuesday:
        return s->time_tuesday();
    case Qt::Wednesday:
        return s->time_wednesday();
    case Qt::Thursday:
        return s->time_thursday();
    case Qt::Friday:
        return s->time_friday();
    case Qt::Saturday:
        return s->time_saturday();
    // Reached for Sunday and also for an invalid date, whose dayOfWeek() is 0.
    default:
        return s->time_sunday();
    }
}

QString MessageDateUtils::timeUtils(const QString &startTime, std::optional<std::int64_t> startTime2)
{
    std::int64_t momentMs = 0;
    if (!startTime.isEmpty()) {
        const std::optional<QDateTime> parsed = parseLocal(startTime);
        if (!parsed)
            return QString();
        momentMs = parsed->toMSecsSinceEpoch();
    } else if (startTime2) {
        momentMs = *startTime2;
    } else {
        return QString();
    }

    // The wall clocks of both moments, read once; everything below compares their fields.
    const std::int64_t nowMs = app_clock::nowMs();
    const QDateTime moment = local_time::wallClock(momentMs);
    const QDateTime now = local_time::wallClock(nowMs);
    // C++ division truncates toward zero, as the whole-day count must.
    const std::int64_t days = (nowMs - momentMs) / kMsPerDay;
    // An age of 7 days and 23 hours truncates to 7 and goes on to the shorter labels; 8 whole
    // days, past or ahead, give the full date.
    if (days > 7 || days < -7)
        return formatDate(moment, S::current()->chat_date_full());
    if (momentMs != 0 && moment.date() == now.date())
        return timeOfDay(moment);

    // The day-of-month difference, not a calendar one: across a month boundary yesterday is not 1.
    const int dayGap = now.date().day() - moment.date().day();
    const S *s = S::current();
    if (dayGap == 1)
        return s->time_yesterday() + QLatin1Char(' ') + timeOfDay(moment);
    // With now on the 20th, the 12th gives 8 and is shown as month and day, provided fewer than 8
    // whole days have passed. With now on 1 March, 28 February gives -27 and falls through to the
    // weekday.
    if (dayGap > 7) {
        return s->chat_date_month_day(QString::number(moment.date().month()),
                                      numberUtils(moment.date().day())) +
               QLatin1Char(' ') + timeOfDay(moment);
    }
    return getWeekday(moment) + QLatin1Char(' ') + timeOfDay(moment);
}

std::optional<bool> MessageDateUtils::showTopTimeFor(std::optional<std::int64_t> newDate, bool hasTop,
                                                     std::optional<std::int64_t> topDate)
{
    if (!hasTop)
        return true;
    // The gap must be exceeded: 300000 ms leaves the flag alone, 300001 ms sets it. The result is
    // never false, so a header already shown is not taken away here.
    if (newDate.value_or(0) - topDate.value_or(0) > MessageDateUtils::kTimeHeaderGapMs)
        return true;
    return std::nullopt;
}

bool MessageDateUtils::isWithinLastTwoMinutes(const QString &time)
{
    const auto moment = parseLocal(time);
    if (!moment)
        return false;
    // Whole minutes are compared: 179999 ms counts as 2 and is inside, 180000 ms counts as 3 and
    // is outside. A text without seconds counts from the start of its minute, and a moment ahead
    // of the clock is inside.
    const std::int64_t minutes = (app_clock::nowMs() - moment->toMSecsSinceEpoch()) / kMsPerMinute;
    return minutes < kRevokeWindowMinutes;
}

std::optional<QDateTime> MessageDateUtils::parseLocal(const QString &text)
{
    QString iso = text.trimmed();
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    // Only the forms the client and the service write: a date, optionally a time from minutes down to
    // fractions, optionally a zone.
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // The length test keeps a date with anything else behind it, such as a malformed time, from
    // passing as the start of that day.
    if (!parsed.isValid()) {
        const QDate dateOnly = QDate::fromString(iso, Qt::ISODate);
        if (!dateOnly.isValid() || iso.size() != 10)
            return std::nullopt;
        parsed = dateOnly.startOfDay();
    }
    return parsed.toLocalTime();
}
