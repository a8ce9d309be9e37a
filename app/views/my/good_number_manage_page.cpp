#include "app/views/my/good_number_manage_page.h"

GoodNumberManagePage::GoodNumberManagePage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("靓号管理"), parent)
{
    setObjectName(QStringLiteral("GoodNumberManagePage"));
}
