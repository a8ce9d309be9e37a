/*
 * Lays out and paints one group row of fixed height. layoutRow turns the record behind an index
 * into named rectangles with their texts, and paintRow takes its geometry and texts from that
 * layout without going back to the model. The two are therefore tied by the region names and by
 * the bold 16 pixel font, which one measures with and the other draws with. Group avatars come
 * from the cache made in the constructor.
 */
#include "app/dynamics/widgets/fan_group_delegate.h"

#include <QPainter>

#include "app/dynamics/widgets/fan_group_model.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/utils.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace fan_group_delegate {

constexpr int kFanGroupMargin = 16;
constexpr int kButtonHeight = 36;
const QColor kGrey(0x99, 0x99, 0x99);

// The member count as sent (a number or a text), empty when there is none.
QString memberCount(const Json &group)
{
    return json_util::textForm(group, "g_member_count").value_or(QString());
}

} // namespace fan_group_delegate

FanGroupDelegate::FanGroupDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(2 * kAvatar, this))
{
    setUniformRowHeight(kRowHeight);
}

RowLayout FanGroupDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using namespace fan_group_delegate;
    RowLayout layout;
    // An index of another model, such as a proxy, casts to null and gives an empty layout, as does
    // an index without a record.
    const auto *model = qobject_cast<const FanGroupModel *>(index.model());
    const Json *group = model ? model->groupAt(index) : nullptr;
    if (!group)
        return layout;
    // In a row whose top is 0 the content runs from 10 to 109: the avatar takes 10 to 57 and the
    // button 74 to 109.
    const QRect r = option.rect.adjusted(kFanGroupMargin, 10, -kFanGroupMargin, -10);
    const QRect avatar(r.left(), r.top(), kAvatar, kAvatar);
    // The region's text is the group id, which paintRow hands to the avatar cache.
    layout.add(QStringLiteral("avatar"), avatar, json_util::idText(*group, "g_id"));
    const QString name = Utils::truncateText(json_util::text(*group, "g_name"), kNameChars);
    QFont font = option.font;
    font.setPixelSize(16);
    font.setBold(true);
    // The name takes its measured width so that the count can follow it directly, up to a cap: in
    // a row 360 wide that is 343 - 63 - 80 = 200 pixels. The lower bound of 0 below keeps a very
    // narrow row from giving a negative width.
    const int nameWidth =
        std::min(QFontMetrics(font).horizontalAdvance(name) + 2, r.right() - avatar.right() - 80);
    const QRect nameBox(avatar.right() + 13, avatar.top(), std::max(0, nameWidth), kAvatar);
    layout.add(QStringLiteral("name"), nameBox, name);
    layout.add(QStringLiteral("count"), QRect(nameBox.right() + 1, avatar.top(), 80, kAvatar),
               QStringLiteral(" (") + memberCount(*group) + QStringLiteral(") "));
    layout.add(QStringLiteral("chat"),
               QRect(r.left(), r.bottom() - kButtonHeight + 1, r.width(), kButtonHeight),
               S::current()->dynamics_create_group_in_join());
    return layout;
}

void FanGroupDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                                const RowLayout &layout) const
{
    using namespace fan_group_delegate;
    const ThemeManager *manager = ThemeManager::instance();
    const AppTheme &t = manager ? manager->currentTheme() : theme_constants::lightTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option.rect, t.card);
    m_avatars->paintGroup(*painter, layout.rect(QStringLiteral("avatar")),
                          layout.text(QStringLiteral("avatar")));
    QFont font = option.font;
    font.setPixelSize(16);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(t.onSurface);
    painter->drawText(layout.rect(QStringLiteral("name")), Qt::AlignLeft | Qt::AlignVCenter,
                      layout.text(QStringLiteral("name")));
    font.setBold(false);
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(kGrey);
    painter->drawText(layout.rect(QStringLiteral("count")), Qt::AlignLeft | Qt::AlignVCenter,
                      layout.text(QStringLiteral("count")));
    const QRectF chat = layout.rect(QStringLiteral("chat"));
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme_constants::accentColor);
    // Half the height as radius, 18 of 36, makes the ends fully round.
    painter->drawRoundedRect(chat, chat.height() / 2, chat.height() / 2);
    painter->setPen(Qt::white);
    painter->drawText(chat, Qt::AlignCenter, layout.text(QStringLiteral("chat")));
    painter->restore();
}
