#include "app/views/my/my_info.h"

MyInfo::MyInfo(QWidget *parent) : PlaceholderPage(QStringLiteral("个人信息"), parent)
{
    setObjectName(QStringLiteral("MyInfo"));
}
