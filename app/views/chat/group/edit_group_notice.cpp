#include "app/views/chat/group/edit_group_notice.h"

EditGroupNotice::EditGroupNotice(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("编辑群公告"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditGroupNotice"));
}
