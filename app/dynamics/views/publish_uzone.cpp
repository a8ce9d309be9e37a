#include "app/dynamics/views/publish_uzone.h"

PublishUzone::PublishUzone(QWidget *parent) : PlaceholderPage(QStringLiteral("发布动态"), parent)
{
    setObjectName(QStringLiteral("PublishUzone"));
}
