/*
 * Lets the user turn four wheels to a moment inside a fixed range and keeps that moment in
 * m_value. The constructor fixes the range, fills the wheels and shows the value. After that a
 * turn rebuilds the moment from all four wheels and clamps it, and the wheels are rewritten only
 * when clamping changed it. pick() wraps the sheet in a task that yields the chosen moment or
 * nothing.
 */
#include "app/views/meeting/meeting_start_time_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/wheel_picker.h"
#include "app/utils/app_clock.h"
#include "l10n/s.h"

namespace {

QString startSheetDayLabel(const QDate &day, const QDate &today)
{
    if (day == today)
        return S::current()->meeting_today();
    using Text = QString (S::*)() const;
    static constexpr Text kWeekdays[] = {&S::meeting_weekday_1, &S::meeting_weekday_2, &S::meeting_weekday_3,
                                         &S::meeting_weekday_4, &S::meeting_weekday_5, &S::meeting_weekday_6,
                                         &S::meeting_weekday_7};
    const S *s = S::current();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday, 3, takes index 2.
    return s->meeting_day_label(day.month(), day.day()) + QLatin1Char(' ') + (s->*kWeekdays[day.dayOfWeek() - 1])();
}

} // namespace

MeetingStartTimeSheet::MeetingStartTimeSheet(const QDateTime &start, const QDateTime &now, QWidget *parent)
    : MeetingSheet(S::current()->meeting_start_time(), kHeight, parent), m_min(now),
      m_max(now.addSecs(kRangeSeconds)), m_value(start < now ? now : start)
{
    setObjectName(QStringLiteral("MeetingStartTimeSheet"));
    if (m_value > m_max)
        m_value = m_max;
    auto *wheels = new QHBoxLayout;
    wheels->setSpacing(0);
    m_day = new WheelPicker(WheelPicker::kDefaultRowHeight, this);
    m_day->setObjectName(QStringLiteral("meetingStartDay"));
    QStringList days;
    const QDate first = m_min.date();
    // Both end dates get a row, and row n is n days after the first; showValue() and
    // wheelsTurned() rely on that.
    for (QDate d = first; d <= m_max.date(); d = d.addDays(1))
        days << startSheetDayLabel(d, first);
    m_day->setItems(days);
    m_period = new WheelPicker(WheelPicker::kDefaultRowHeight, this);
    m_period->setObjectName(QStringLiteral("meetingStartPeriod"));
    m_period->setItems({S::current()->time_morning(), S::current()->time_afternoon()});
    m_hour = new WheelPicker(WheelPicker::kDefaultRowHeight, this);
    m_hour->setObjectName(QStringLiteral("meetingStartHour"));
    // 12 comes first so that the row index equals the hour modulo 12.
    QStringList hours{QStringLiteral("12")};
    for (int h = 1; h < 12; ++h)
        hours << QString::number(h);
    m_hour->setItems(hours);
    m_minute = new WheelPicker(WheelPicker::kDefaultRowHeight, this);
    m_minute->setObjectName(QStringLiteral("meetingStartMinute"));
    QStringList minutes;
    for (int m = 0; m < 60; ++m)
        minutes << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    m_minute->setItems(minutes);
    wheels->addWidget(m_day, 3);
    wheels->addWidget(m_period, 2);
    wheels->addWidget(m_hour, 2);
    wheels->addWidget(m_minute, 2);
    body()->addLayout(wheels, 1);
    showValue();
    for (WheelPicker *wheel : {m_day, m_period, m_hour, m_minute})
        connect(wheel, &WheelPicker::currentIndexChanged, this, &MeetingStartTimeSheet::wheelsTurned);
    m_day->setFocus();
}

void MeetingStartTimeSheet::showValue()
{
    const QTime time = m_value.time();
    // The inverse of wheelsTurned(): 15:07 sets period 1, hour row 3 and minute 7.
    m_day->setCurrentIndexSilently(int(m_min.date().daysTo(m_value.date())));
    m_period->setCurrentIndexSilently(time.hour() / 12);
    m_hour->setCurrentIndexSilently(time.hour() % 12);
    m_minute->setCurrentIndexSilently(time.minute());
}

void MeetingStartTimeSheet::wheelsTurned()
{
    const QDate day = m_min.date().addDays(m_day->currentIndex());
    // Afternoon, 1, with hour row 3 gives 15; the row reading 12 is 0, so it gives hour 0 in the
    // morning and 12 in the afternoon.
    const QTime time(m_period->currentIndex() * 12 + m_hour->currentIndex(), m_minute->currentIndex());
    const QDateTime turned(day, time);
    // m_min keeps its seconds: opened at 14:30:20, the wheels at 14:30 today mean 14:30:00, which
    // is raised to 14:30:20.
    const QDateTime kept = std::clamp(turned, m_min, m_max);
    m_value = kept;
    if (kept != turned)
        showValue();
}

QCoro::Task<std::optional<QDateTime>> MeetingStartTimeSheet::pick(QWidget *context, const QDateTime &start)
{
    auto *sheet = new MeetingStartTimeSheet(start, app_clock::now());
    const std::optional<QVariant> result = co_await meeting_form::showSheet(context, sheet);
    // canConvert() alone would also accept a string or a plain date, so the stored type must be
    // exactly QDateTime.
    if (!result || !result->canConvert<QDateTime>() || result->typeId() != QMetaType::QDateTime)
        co_return std::nullopt;
    co_return result->toDateTime();
}
