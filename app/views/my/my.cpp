#include "app/views/my/my.h"

My::My(QWidget *parent) : PlaceholderPage(QStringLiteral("我的"), parent)
{
    setObjectName(QStringLiteral("My"));
}
