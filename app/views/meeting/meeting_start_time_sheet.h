#pragma once

#include <QDate>
#include <QDateTime>

#include "app/views/meeting/meeting_form.h"

// "开始时间": wheels for the day, 上午 / 下午, the hour on the 12-hour clock and the minute, between now and
// a year from now. A turn that would leave that range is brought back to its nearer end, and the wheels
// show where. "确定" hands over the value (the starting one while the wheels stood still).
class MeetingStartTimeSheet : public meeting_form::MeetingSheet {
    Q_OBJECT
public:
    static constexpr int kHeight = 320;
    static constexpr qint64 kRangeSeconds = 31536000; // 365 days

    // Starts at `start`, or at `now` when `start` has passed.
    MeetingStartTimeSheet(const QDateTime &start, const QDateTime &now, QWidget *parent = nullptr);

    // The chosen moment; none for "取消" or any other way of closing. Now is read from app_clock.
    static QCoro::Task<std::optional<QDateTime>> pick(QWidget *context, const QDateTime &start);

    QDateTime value() const { return m_value; }
    QDateTime minimum() const { return m_min; }
    QDateTime maximum() const { return m_max; }
    WheelPicker *dayWheel() const { return m_day; }
    WheelPicker *periodWheel() const { return m_period; }
    WheelPicker *hourWheel() const { return m_hour; }
    WheelPicker *minuteWheel() const { return m_minute; }

protected:
    QVariant confirmedValue() const override { return m_value; }

private:
    void wheelsTurned();
    void showValue();

    QDateTime m_min;
    QDateTime m_max;
    QDateTime m_value;
    WheelPicker *m_day = nullptr;
    WheelPicker *m_period = nullptr;
    WheelPicker *m_hour = nullptr;
    WheelPicker *m_minute = nullptr;
};
