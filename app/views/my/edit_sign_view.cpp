#include "app/views/my/edit_sign_view.h"

EditSignView::EditSignView(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("个性签名"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditSignView"));
}
