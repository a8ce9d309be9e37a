#include "app/views/my/set/setting.h"

Setting::Setting(QWidget *parent) : PlaceholderPage(QStringLiteral("设置"), parent)
{
    setObjectName(QStringLiteral("Setting"));
}
