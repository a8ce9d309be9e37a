#include "app/views/contact/contact.h"

Contact::Contact(OpenChatHandler onOpenChat, QWidget *parent)
    : PlaceholderPage(QStringLiteral("通讯录"), parent), m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("Contact"));
}
