/*
 * Lays out and paints the member rows of a circle, and styles the search box, bar action, list and
 * background of the pages around them. A row takes two steps: layoutRow measures the member into
 * named regions with their texts, then paintRow draws the regions it finds there. beginRow saves
 * the painter and endRow restores it, so the two must be called as a pair; pens, brushes and fonts
 * may change freely in between. Font sizes are set in both steps and have to agree, or texts no
 * longer fit their regions.
 */
#include "app/views/circle/widget/circle_member_rows.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "app/components/f_nav_bar.h"

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace circle_member_rows {

constexpr int kMemberRowMargin = 16;
constexpr int kMemberMark = 22;
constexpr int kBanWidth = 56;
constexpr int kBanHeight = 26;
constexpr int kBadgeHeight = 18;
const QColor kMemberGrey(0x99, 0x99, 0x99);
const QColor kRoleGreen(0x1A, 0xAD, 0x19);
const QColor kBannedRed(0xF5, 0x4A, 0x45);

// Falls back to the light theme while there is no ThemeManager, so rows can be painted without
// one.
const AppTheme &rowTheme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

// A missing id gives an empty string, while an id of 0 gives "0", so the two stay distinct.
QString uidText(const CircleAdminPeopleDetailEntity &member)
{
    return member.userId ? QString::number(*member.userId) : QString();
}

QPixmap searchGlyph(const QColor &color)
{
    // 32 by 32 device pixels at a ratio of 2, so the icon is drawn in 16 by 16 coordinates and
    // stays sharp on dense screens. The ratio has to be set before the painter opens on the
    // pixmap.
    QPixmap glyph(QSize(16, 16) * 2);
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(2, 2, 9, 9));
    // The circle has its centre at 6.5 and a radius of 4.5, so its rim crosses the diagonal at
    // about 9.7 and the handle starting at 10 joins it.
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    return glyph;
}

// No signal is connected here: the caller has to connect returnPressed to run the search. The
// theme colours are written into the style sheet once, at creation.
QLineEdit *searchBox(const QString &hint, QWidget *parent, bool onCard)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("circleSearchBox"));
    box->setPlaceholderText(hint);
    box->setFrame(false);
    box->setClearButtonEnabled(true);
    box->addAction(QIcon(searchGlyph(kMemberGrey)), QLineEdit::LeadingPosition);
    const AppTheme &t = rowTheme();
    box->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border-radius: 16px; padding: 6px 8px; }")
            .arg((onCard ? t.scaffoldBackground : t.card).name(), t.onSurface.name()));
    return box;
}

QPushButton *navAction(const QString &text, const QString &name, FNavBar *bar)
{
    auto *button = new QPushButton(text, bar);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // Room for a count such as "添加(12)", which the bar does not lay out again when the text grows.
    button->setMinimumWidth(QFontMetrics(button->font()).horizontalAdvance(text + QStringLiteral("(99)")) +
                            16);
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton{border:none;background:transparent;color:%1;font-size:15px;padding:0 6px;}")
            .arg(theme_constants::accentColor.name()));
    bar->setActions({button});
    return button;
}

void styleList(QAbstractItemView *list)
{
    list->setFrameShape(QFrame::NoFrame);
    // Only Base changes in a copy of the list's own palette, so its other colours stay as they
    // were.
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, rowTheme().card);
    list->setPalette(pal);
}

void paintPageBackground(QWidget *page)
{
    // Without auto fill a plain child widget leaves its background unpainted, and the Window
    // colour set below would not show.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    page->setPalette(pal);
}

void paintSelectMark(QPainter &painter, const QRect &box, bool chosen)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Pulled in by 1 on each side so that the antialiased ring is not cut at the edge of the box.
    const QRectF circle = QRectF(box).adjusted(1, 1, -1, -1);
    if (chosen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme_constants::accentColor);
        painter.drawEllipse(circle);
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        const QPointF o = circle.topLeft();
        const qreal s = circle.width();
        // The tick is given in shares of the disc so that it scales with the box. A box of 22
        // gives a disc of 20, and the tick runs from (5.4, 10.4) through (8.8, 13.6) to (14.8,
        // 7.2) within it.
        painter.drawPolyline(QPolygonF{o + QPointF(0.27 * s, 0.52 * s), o + QPointF(0.44 * s, 0.68 * s),
                                       o + QPointF(0.74 * s, 0.36 * s)});
    } else {
        painter.setPen(QPen(kMemberGrey, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    painter.restore();
}

void beginRow(QPainter &painter, const QStyleOptionViewItem &option, const RowLayout &layout)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(option.rect, rowTheme().card);
    // The text of "mark" is a flag and is not drawn: layoutRow leaves it empty for a member who is
    // not chosen.
    if (layout.contains(QStringLiteral("mark")))
        paintSelectMark(painter, layout.rect(QStringLiteral("mark")),
                        !layout.text(QStringLiteral("mark")).isEmpty());
}

void paintName(QPainter &painter, const QStyleOptionViewItem &option, const RowLayout &layout)
{
    // The same 15 px font that layoutRow measures the name with; change both together.
    QFont font = option.font;
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(rowTheme().onSurface);
    const QRect name = layout.rect(QStringLiteral("name"));
    painter.drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
}

void endRow(QPainter &painter, const RowLayout &layout)
{
    if (layout.contains(QStringLiteral("divider"))) {
        QPen divider(rowTheme().divider);
        // A width of 0 makes a cosmetic pen, one device pixel thick whatever the scale.
        divider.setWidthF(0);
        painter.setPen(divider);
        const QRect line = layout.rect(QStringLiteral("divider"));
        painter.drawLine(line.topLeft(), line.topRight());
    }
    painter.restore();
}

// Takes the font by value, so setting 11 px here leaves the caller's font alone. The painter keeps
// the white pen and the fill afterwards, until endRow restores it.
void paintBadge(QPainter &painter, const QRect &box, const QString &text, const QColor &fill, QFont font)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box), 4, 4);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace circle_member_rows

CircleMemberRowDelegate::CircleMemberRowDelegate(Mode mode, Chosen chosen, QObject *parent)
    : RowDelegate(parent), m_mode(mode), m_chosen(std::move(chosen)),
      m_avatars(new RowAvatarCache(2 * kAvatar, this))
{
    // Every row has the same height, so it does not depend on the member; layoutRow centres its
    // parts within whatever height the option gives.
    setUniformRowHeight(kRowHeight);
}

// Works inwards from both edges: mark and avatar take space from the left, the ban button from the
// right, and the name and badges share what remains. An index without a member gives an empty
// layout. In a managing row 320 wide starting at 0, the avatar covers 16 to 55, the name starts at
// 68, the button covers 248 to 303 and the space for the name ends at 236.
RowLayout CircleMemberRowDelegate::layoutRow(const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    using namespace circle_member_rows;
    RowLayout layout;
    const CircleAdminPeopleDetailEntity *member = CircleMemberModel::recordAt(index);
    if (!member)
        return layout;
    const QRect r = option.rect;
    int left = r.left() + kMemberRowMargin;
    if (m_mode == Mode::pick) {
        // The order of the tests matters: a member without an id is never chosen, and calling an
        // empty m_chosen would throw.
        const bool chosen = member->userId && m_chosen && m_chosen(*member->userId);
        layout.add(QStringLiteral("mark"),
                   QRect(left, r.top() + (r.height() - kMemberMark) / 2, kMemberMark, kMemberMark),
                   chosen ? QStringLiteral("chosen") : QString());
        left += kMemberMark + 12;
    }
    const QRect avatar(left, r.top() + (r.height() - kAvatar) / 2, kAvatar, kAvatar);
    layout.add(QStringLiteral("avatar"), avatar, uidText(*member));
    // QRect::right() is the last column inside the rectangle, so 1 is added before the gap of 12.
    left = avatar.right() + 1 + 12;
    int right = r.right() - kMemberRowMargin;
    if (m_mode == Mode::manage) {
        const QRect ban(right - kBanWidth + 1, r.top() + (r.height() - kBanHeight) / 2, kBanWidth,
                        kBanHeight);
        layout.add(QStringLiteral("ban"), ban,
                   member->banned() ? S::current()->circle_leader_tip_12() : S::current()->circle_leader_tip_11());
        right = ban.left() - 12;
    }
    QFont font = option.font;
    font.setPixelSize(15);
    const QFontMetrics nameMetrics(font);
    QFont small = option.font;
    small.setPixelSize(11);
    const QFontMetrics badgeMetrics(small);
    // No place and place 0 both mean no role text, 1 gives the first role and any other value the
    // second. The dereference is reached only when a value is present.
    const QString roleText = member->circlePlace.value_or(0) == 0 ? QString()
                             : *member->circlePlace == 1          ? S::current()->circle_leader_tip_1()
                                                                  : S::current()->circle_leader_tip_2();
    const QString bannedText =
        m_mode == Mode::manage && member->banned() ? S::current()->circle_leader_tip_20() : QString();
    // Badges are reserved before the name gets its width, so a long name is elided rather than
    // pushing them under the button. Each takes its text, 12 of padding and a gap of 6.
    int badges = 0;
    for (const QString &badge : {roleText, bannedText}) {
        if (m_mode == Mode::manage && !badge.isEmpty())
            badges += badgeMetrics.horizontalAdvance(badge) + 12 + 6;
    }
    const QString name = member->nickname.value_or(QString());
    // With 168 free and a role text 22 wide, 40 is reserved and the name gets at most 128. The
    // badge then covers 202 to 235, clear of the button at 248. In a very narrow row the width
    // stops at 0 instead of going negative.
    const int nameWidth =
        std::max(0, std::min(nameMetrics.horizontalAdvance(name) + 2, right - left - badges));
    layout.add(QStringLiteral("name"), QRect(left, r.top(), nameWidth, r.height() - 1), name);
    int x = left + nameWidth + 6;
    if (m_mode == Mode::manage) {
        // An empty text adds no region, so "banned" moves up to the place of a missing "role".
        for (const auto &[region, text] :
             {std::pair{QStringLiteral("role"), roleText}, std::pair{QStringLiteral("banned"), bannedText}}) {
            if (text.isEmpty())
                continue;
            const int width = badgeMetrics.horizontalAdvance(text) + 12;
            layout.add(region, QRect(x, r.top() + (r.height() - kBadgeHeight) / 2, width, kBadgeHeight),
                       text);
            x += width + 6;
        }
    }
    layout.add(QStringLiteral("divider"), QRect(left, r.bottom(), r.right() - left, 1));
    return layout;
}

void CircleMemberRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index, const RowLayout &layout) const
{
    using namespace circle_member_rows;
    const CircleAdminPeopleDetailEntity *member = CircleMemberModel::recordAt(index);
    // Returns before beginRow, which keeps the painter's saves and restores paired.
    if (!member)
        return;
    beginRow(*painter, option, layout);
    m_avatars->paintUser(*painter, layout.rect(QStringLiteral("avatar")), uidText(*member));
    paintName(*painter, option, layout);
    if (layout.contains(QStringLiteral("role")))
        paintBadge(*painter, layout.rect(QStringLiteral("role")), layout.text(QStringLiteral("role")),
                   kRoleGreen, option.font);
    if (layout.contains(QStringLiteral("banned")))
        paintBadge(*painter, layout.rect(QStringLiteral("banned")), layout.text(QStringLiteral("banned")),
                   kBannedRed, option.font);
    if (layout.contains(QStringLiteral("ban"))) {
        const QColor color = member->banned() ? kMemberGrey : theme_constants::accentColor;
        // Moved in by half a pixel so that the outline, 1 wide, falls on whole pixels. The button
        // of 56 by 26 becomes 55 by 25, with ends rounded by 12.5.
        const QRectF button = QRectF(layout.rect(QStringLiteral("ban"))).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(color, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(button, button.height() / 2, button.height() / 2);
        QFont font = option.font;
        font.setPixelSize(13);
        painter->setFont(font);
        painter->drawText(button, Qt::AlignCenter, layout.text(QStringLiteral("ban")));
    }
    endRow(*painter, layout);
}
