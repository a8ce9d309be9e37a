#include "app/views/my/good_number_page.h"

GoodNumberPage::GoodNumberPage(QWidget *parent) : PlaceholderPage(QStringLiteral("靓号"), parent)
{
    setObjectName(QStringLiteral("GoodNumberPage"));
}
