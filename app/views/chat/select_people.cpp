#include "app/views/chat/select_people.h"

SelectPeople::SelectPeople(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("选择联系人"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SelectPeople"));
}
