#include "app/views/contact/contact.h"

Contact::Contact(QWidget *parent) : PlaceholderPage(QStringLiteral("通讯录"), parent)
{
    setObjectName(QStringLiteral("Contact"));
}
