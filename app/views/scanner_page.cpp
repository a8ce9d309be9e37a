#include "app/views/scanner_page.h"

ScannerPage::ScannerPage(QWidget *parent) : PlaceholderPage(QStringLiteral("扫一扫"), parent)
{
    setObjectName(QStringLiteral("ScannerPage"));
}
