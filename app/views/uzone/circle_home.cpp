#include "app/views/uzone/circle_home.h"

CircleHome::CircleHome(QWidget *parent) : PlaceholderPage(QStringLiteral("圈子"), parent)
{
    setObjectName(QStringLiteral("CircleHome"));
}
