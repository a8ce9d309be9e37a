#include "app/views/contact/star_marking_list.h"

StarMarkingList::StarMarkingList(QWidget *parent) : PlaceholderPage(QStringLiteral("星标好友"), parent)
{
    setObjectName(QStringLiteral("StarMarkingList"));
}
