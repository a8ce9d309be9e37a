#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace meeting_form {
class DurationRow;
class MeetingNumberRow;
class PasswordRow;
} // namespace meeting_form

// "快速会议": opens a meeting that starts now and enters it as its owner. The meeting number is made once
// when the page opens and kept through refusals; the user picks the length and, optionally, a password.
// A successful open replaces this page with the meeting room, so leaving the room returns to the lobby.
class QuickMeetingPage : public QWidget {
    Q_OBJECT
public:
    explicit QuickMeetingPage(QWidget *parent = nullptr);

    const QString &meetingNumber() const { return m_meetingNumber; }
    int durationMinutes() const;
    bool creating() const { return m_creating; }

    // "完成": nothing while a request runs; refuses while a room is active or with the password switched
    // on and blank; else opens the room.
    QCoro::Task<void> create();
    // The duration sheet; its choice applies while the page is still there.
    QCoro::Task<void> _pickDuration();
    void _copyMeetingId();

    QPushButton *doneButton() const { return m_done; }
    meeting_form::MeetingNumberRow *numberRow() const { return m_numberRow; }
    meeting_form::DurationRow *durationRow() const { return m_durationRow; }
    meeting_form::PasswordRow *passwordRow() const { return m_passwordRow; }

private:
    void setCreating(bool creating);

    QString m_meetingNumber;
    bool m_creating = false;
    QPushButton *m_done = nullptr;
    meeting_form::MeetingNumberRow *m_numberRow = nullptr;
    meeting_form::DurationRow *m_durationRow = nullptr;
    meeting_form::PasswordRow *m_passwordRow = nullptr;
};
