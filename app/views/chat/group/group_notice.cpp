#include "app/views/chat/group/group_notice.h"

GroupNotice::GroupNotice(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("群公告"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("GroupNotice"));
}
