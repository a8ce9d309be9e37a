/*
 * Asks for a meeting number and password and hands them to the callback given at construction. The
 * button and the Return key in either field all lead to join, which is the one place where the
 * input is checked.
 */
#include "app/views/meeting/join_meeting_dialog_content.h"
#include "l10n/s.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

JoinMeetingDialogContent::JoinMeetingDialogContent(
    std::function<void(const QString &number, const QString &password)> onJoin, QWidget *parent)
    : MeetingDialogFrame(parent), m_onJoin(std::move(onJoin))
{
    setObjectName(QStringLiteral("JoinMeetingDialogContent"));
    addTitle(S::current()->meeting_join(), Qt::AlignLeft | Qt::AlignVCenter);
    m_number = addField(S::current()->meeting_number_hint(), QStringLiteral("joinMeetingNumber"));
    // Input method hints steer on-screen keyboards and reject nothing, so join may still receive
    // other characters.
    m_number->setInputMethodHints(Qt::ImhDigitsOnly);
    m_password = addField(S::current()->meeting_password_optional(), QStringLiteral("joinMeetingPassword"));
    m_password->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText);
    m_password->setEchoMode(QLineEdit::Password);
    QPushButton *button = addButton(S::current()->meeting_join(), QStringLiteral("joinMeetingButton"));
    connect(button, &QPushButton::clicked, this, &JoinMeetingDialogContent::join);
    connect(m_number, &QLineEdit::returnPressed, this, &JoinMeetingDialogContent::join);
    connect(m_password, &QLineEdit::returnPressed, this, &JoinMeetingDialogContent::join);
}

void JoinMeetingDialogContent::join()
{
    const QString number = m_number->text().trimmed();
    // The dialog stays open, so the user can go on typing.
    if (number.isEmpty())
        return;
    // A blank password travels as the empty text, never as null.
    QString password = m_password->text().trimmed();
    if (password.isNull())
        password = QStringLiteral("");
    // Copied to the stack because dismissing may end this dialog's life; after that line, join
    // uses local values and no members.
    const auto onJoin = m_onJoin;
    dismiss();
    if (onJoin)
        onJoin(number, password);
}
