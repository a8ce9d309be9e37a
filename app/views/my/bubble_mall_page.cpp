#include "app/views/my/bubble_mall_page.h"

BubbleMallPage::BubbleMallPage(QWidget *parent) : PlaceholderPage(QStringLiteral("气泡商城"), parent)
{
    setObjectName(QStringLiteral("BubbleMallPage"));
}
