#include "app/views/my/set/set_privacy.h"

#include "l10n/s.h"

SetPrivacy::SetPrivacy(QWidget *parent) : PlaceholderPage(S::current()->set_privacy(), parent)
{
    setObjectName(QStringLiteral("SetPrivacy"));
}
