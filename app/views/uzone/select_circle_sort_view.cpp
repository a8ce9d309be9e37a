#include "app/views/uzone/select_circle_sort_view.h"

SelectCircleSortView::SelectCircleSortView(bool isSelect, QWidget *parent)
    : PlaceholderPage(QStringLiteral("圈子广场"), parent), m_isSelect(isSelect)
{
}
