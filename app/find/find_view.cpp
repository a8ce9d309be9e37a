#include "app/find/find_view.h"

FindView::FindView(QWidget *parent) : PlaceholderPage(QStringLiteral("发现"), parent)
{
    setObjectName(QStringLiteral("FindView"));
}
