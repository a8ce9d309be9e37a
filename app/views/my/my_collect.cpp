#include "app/views/my/my_collect.h"

MyCollect::MyCollect(QWidget *parent) : PlaceholderPage(QStringLiteral("我的收藏"), parent)
{
    setObjectName(QStringLiteral("MyCollect"));
}
