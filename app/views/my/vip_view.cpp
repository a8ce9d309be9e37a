#include "app/views/my/vip_view.h"

VipView::VipView(QWidget *parent) : PlaceholderPage(QStringLiteral("会员中心"), parent)
{
    setObjectName(QStringLiteral("VipView"));
}
