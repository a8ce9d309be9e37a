#pragma once

#include <QString>

#include <functional>

#include "app/views/meeting/meeting_dialog_frame.h"

class QLineEdit;

// The lobby's "加入会议" dialog: a meeting number and an optional password. The button does nothing while
// the number is blank; otherwise the dialog closes and `onJoin` gets the number and the password, both
// without surrounding blanks.
class JoinMeetingDialogContent : public MeetingDialogFrame {
    Q_OBJECT
public:
    explicit JoinMeetingDialogContent(
        std::function<void(const QString &number, const QString &password)> onJoin,
        QWidget *parent = nullptr);

    QLineEdit *numberField() const { return m_number; }
    QLineEdit *passwordField() const { return m_password; }
    void join();

private:
    std::function<void(const QString &, const QString &)> m_onJoin;
    QLineEdit *m_number = nullptr;
    QLineEdit *m_password = nullptr;
};
