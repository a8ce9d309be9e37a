#include "app/views/chat/group/group_qrcode.h"

GroupQrcode::GroupQrcode(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("群二维码"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("GroupQrcode"));
}
