/*
 * Titles the placeholder with the drama's name, read before the drama is moved into the member.
 */
#include "app/views/short/short_play_view.h"

ShortPlayView::ShortPlayView(ShortHomeListDetailEntity drama, QWidget *parent)
    : PlaceholderPage(drama.name.value_or(QStringLiteral("短剧")), parent), m_drama(std::move(drama))
{
    setObjectName(QStringLiteral("ShortPlayView"));
}
