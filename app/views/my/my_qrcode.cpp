#include "app/views/my/my_qrcode.h"

#include "l10n/s.h"

MyQrcode::MyQrcode(QWidget *parent) : PlaceholderPage(S::current()->my_qr(), parent)
{
    setObjectName(QStringLiteral("MyQrcode"));
}
