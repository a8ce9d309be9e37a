#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace meeting_form {
class DurationRow;
class FormRow;
class MeetingNumberRow;
class PasswordRow;
} // namespace meeting_form

// "预定会议": books a meeting for later. The start is 15 minutes after the page opened until the user picks
// another; the number, length and password are chosen as for a quick meeting. A booking closes the page
// with true (the lobby then reloads); the back arrow closes it without a result. The room is not entered.
class ScheduleMeetingPageNew : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultLeadSeconds = 900;

    explicit ScheduleMeetingPageNew(QWidget *parent = nullptr);

    const QString &meetingNumber() const { return m_meetingNumber; }
    QDateTime scheduledStart() const { return m_scheduledStart; }
    int durationMinutes() const;
    bool creating() const { return m_creating; }

    // "完成": nothing while a request runs; refuses a start that is not later than now and a blank
    // password; else books the meeting.
    QCoro::Task<void> book();
    QCoro::Task<void> _pickStartTime();
    QCoro::Task<void> _pickDuration();

    QPushButton *doneButton() const { return m_done; }
    meeting_form::MeetingNumberRow *numberRow() const { return m_numberRow; }
    meeting_form::FormRow *startRow() const { return m_startRow; }
    QLabel *startLabel() const { return m_startLabel; }
    meeting_form::DurationRow *durationRow() const { return m_durationRow; }
    meeting_form::PasswordRow *passwordRow() const { return m_passwordRow; }

private:
    void setCreating(bool creating);
    void setScheduledStart(const QDateTime &start);

    QString m_meetingNumber;
    QDateTime m_scheduledStart;
    bool m_creating = false;
    QPushButton *m_done = nullptr;
    meeting_form::MeetingNumberRow *m_numberRow = nullptr;
    meeting_form::FormRow *m_startRow = nullptr;
    QLabel *m_startLabel = nullptr;
    meeting_form::DurationRow *m_durationRow = nullptr;
    meeting_form::PasswordRow *m_passwordRow = nullptr;
};
