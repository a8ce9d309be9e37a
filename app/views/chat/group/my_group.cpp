#include "app/views/chat/group/my_group.h"

MyGroup::MyGroup(QWidget *parent) : PlaceholderPage(QStringLiteral("我的群聊"), parent)
{
    setObjectName(QStringLiteral("MyGroup"));
}
