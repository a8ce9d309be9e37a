#include "app/views/my/edit_nickname_view.h"

EditNicknameView::EditNicknameView(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("修改昵称"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditNicknameView"));
}
