/*
 * Builds a centred row of a name label and, if VipBadge has an asset for the level, a badge after
 * it. Everything is decided in the constructor, where that asset also settles the name's colour.
 */
#include "app/components/name_badge.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/components/vip_badge.h"

NameBadge::NameBadge(const QString &level, const QString &name, double fontSize, const QColor &color,
                     QWidget *parent)
    : QWidget(parent)
{
    const QString asset = VipBadge::assetFor(level);
    m_color = asset.isEmpty() ? color : QColor(Qt::red);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kBadgeGap);
    // Together with the stretch at the end this keeps name and badge in the middle as one group.
    row->addStretch(1);
    m_name = new QLabel(this);
    // A name containing markup such as "<b>" is shown as typed instead of being read as rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setText(name);
    QFont font = m_name->font();
    // QFont needs a pixel size above zero, so a size that rounds to 0 becomes 1.
    font.setPixelSize(qMax(1, qRound(fontSize)));
    m_name->setFont(font);
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText, m_color);
    m_name->setPalette(palette);
    // Inside a button the label would paint with the inherited ButtonText role, not the colour set here.
    m_name->setForegroundRole(QPalette::WindowText);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    if (!asset.isEmpty()) {
        m_badge = new VipBadge(asset, kBadgeWidth, this);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}
