#include "app/views/my/bill_details.h"

BillDetails::BillDetails(QWidget *parent) : PlaceholderPage(QStringLiteral("账单明细"), parent)
{
    setObjectName(QStringLiteral("BillDetails"));
}
