#include "app/views/auth/name_auth_view.h"

NameAuthView::NameAuthView(QWidget *parent) : PlaceholderPage(QStringLiteral("实名认证"), parent)
{
    setObjectName(QStringLiteral("NameAuthView"));
}
