#include "app/desktop/f_tab_bar.h"

FTabBar::FTabBar(QWidget *parent) : PlaceholderPage(QStringLiteral("首页"), parent)
{
    setObjectName(QStringLiteral("FTabBar"));
}
