#include "app/views/meeting/join_meeting_dialog_content.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

JoinMeetingDialogContent::JoinMeetingDialogContent(
    std::function<void(const QString &number, const QString &password)> onJoin, QWidget *parent)
    : MeetingDialogFrame(parent), m_onJoin(std::move(onJoin))
{
    setObjectName(QStringLiteral("JoinMeetingDialogContent"));
    addTitle(QStringLiteral("加入会议"), Qt::AlignLeft | Qt::AlignVCenter);
    m_number = addField(QStringLiteral("请输入会议编号"), QStringLiteral("joinMeetingNumber"));
    m_number->setInputMethodHints(Qt::ImhDigitsOnly);
    m_password = addField(QStringLiteral("请输入会议密码(选填)"), QStringLiteral("joinMeetingPassword"));
    m_password->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText);
    m_password->setEchoMode(QLineEdit::Password);
    QPushButton *button = addButton(QStringLiteral("加入会议"), QStringLiteral("joinMeetingButton"));
    connect(button, &QPushButton::clicked, this, &JoinMeetingDialogContent::join);
    connect(m_number, &QLineEdit::returnPressed, this, &JoinMeetingDialogContent::join);
    connect(m_password, &QLineEdit::returnPressed, this, &JoinMeetingDialogContent::join);
}

void JoinMeetingDialogContent::join()
{
    const QString number = m_number->text().trimmed();
    if (number.isEmpty())
        return;
    // A blank password travels as the empty text, never as null.
    QString password = m_password->text().trimmed();
    if (password.isNull())
        password = QStringLiteral("");
    const auto onJoin = m_onJoin;
    dismiss();
    if (onJoin)
        onJoin(number, password);
}
