/*
 * Lays out and paints one user row with an outlined follow button. layoutRow resolves the user
 * through the model and stores rectangles and shortened texts by region name; paintRow draws those
 * regions but looks the user up again, because the avatar id and the followed state that picks the
 * button's colours come from the record. Both read "1" in isSub as followed and any other value as
 * not followed, and they must agree on that or the label and colours would part.
 */
#include "app/dynamics/widgets/follow_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/dynamics/widgets/follow_user_model.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/utils.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace follow_row_delegate {

constexpr int kFollowRowMargin = 16;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 28;
const QColor kGrey(0x99, 0x99, 0x99);

const AppTheme &theme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

} // namespace follow_row_delegate

FollowRowDelegate::FollowRowDelegate(Mode mode, QObject *parent)
    : RowDelegate(parent), m_mode(mode), m_avatars(new RowAvatarCache(2 * kAvatar, this))
{
    setUniformRowHeight(kRowHeight);
}

// The followed label is the same in both modes; the mode matters only for a user who is not
// followed.
QString FollowRowDelegate::buttonText(Mode mode, bool followed)
{
    const S &s = *S::current();
    if (followed)
        return s.dynamics_followed_by();
    return mode == Mode::search ? s.dynamics_return_customs() : s.dynamics_follow();
}

RowLayout FollowRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using namespace follow_row_delegate;
    RowLayout layout;
    // The cast fails for an index of another model, and the row then has no regions.
    const auto *model = qobject_cast<const FollowUserModel *>(index.model());
    const UserInfoListDetailEntity *user = model ? model->userAt(index) : nullptr;
    if (!user)
        return layout;
    const QRect r = option.rect;
    const QRect avatar(r.left() + kFollowRowMargin, r.top() + (r.height() - kAvatar) / 2, kAvatar, kAvatar);
    layout.add(QStringLiteral("avatar"), avatar, user->userId);
    const QRect button(r.right() - kFollowRowMargin - kButtonWidth,
                       r.top() + (r.height() - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    const int left = avatar.right() + 1 + 12;
    // What is left between avatar and button, with 12 pixels free on either side: in a row 360
    // wide the button starts at 271 and the text at 76, so 271 - 12 - 76 = 183. A narrower row
    // ends at 0, not below.
    const int width = std::max(0, button.left() - 12 - left);
    const bool withSign = !user->sign.isEmpty();
    const int lineHeight = 22;
    // One or two lines are centred as a block: in the 72 pixel row the name starts 14 pixels down
    // with a signature and 25 without.
    const int top = r.top() + (r.height() - (withSign ? 2 * lineHeight : lineHeight)) / 2;
    // The cut here counts characters and ignores the font; paintRow shortens the result again to
    // the pixels available.
    layout.add(QStringLiteral("name"), QRect(left, top, width, lineHeight),
               Utils::truncateText(user->nickname, kNameChars));
    if (withSign)
        layout.add(QStringLiteral("sign"), QRect(left, top + lineHeight, width, lineHeight),
                   Utils::truncateText(user->sign, kSignChars));
    layout.add(QStringLiteral("follow"), button, buttonText(m_mode, user->isSub == QLatin1String("1")));
    layout.add(QStringLiteral("divider"), QRect(left, r.bottom(), r.right() - left, 1));
    return layout;
}

void FollowRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index, const RowLayout &layout) const
{
    using namespace follow_row_delegate;
    const auto *model = qobject_cast<const FollowUserModel *>(index.model());
    const UserInfoListDetailEntity *user = model ? model->userAt(index) : nullptr;
    if (!user)
        return;
    const AppTheme &t = theme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option.rect, t.card);
    m_avatars->paintUser(*painter, layout.rect(QStringLiteral("avatar")), user->userId);

    QFont font = option.font;
    font.setPixelSize(16);
    painter->setFont(font);
    painter->setPen(t.onSurface);
    const QRect name = layout.rect(QStringLiteral("name"));
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
    // The region is missing when the user has no signature, so its presence decides whether the
    // second line is drawn.
    if (layout.contains(QStringLiteral("sign"))) {
        font.setPixelSize(13);
        painter->setFont(font);
        painter->setPen(kGrey);
        const QRect sign = layout.rect(QStringLiteral("sign"));
        painter->drawText(
            sign, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(layout.text(QStringLiteral("sign")), Qt::ElideRight, sign.width()));
    }

    const bool followed = user->isSub == QLatin1String("1");
    // Followed: grey outline (its text black on the search page, grey in the lists); else accent blue.
    const QColor outline = followed ? kGrey : theme_constants::accentColor;
    const QColor text = !followed                ? theme_constants::accentColor
                        : m_mode == Mode::search ? t.onSurface
                                                 : kGrey;
    // Half a pixel inwards puts the 1 pixel pen on pixel centres, which keeps the straight edges
    // sharp and the outline inside its region.
    const QRectF button = QRectF(layout.rect(QStringLiteral("follow"))).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(outline, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(button, button.height() / 2, button.height() / 2);
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(text);
    painter->drawText(button, Qt::AlignCenter, layout.text(QStringLiteral("follow")));

    QPen divider(t.divider);
    // Width 0 is a cosmetic pen: the line stays one device pixel thick at any scale.
    divider.setWidthF(0);
    painter->setPen(divider);
    const QRect line = layout.rect(QStringLiteral("divider"));
    painter->drawLine(line.topLeft(), line.topRight());
    painter->restore();
}
