/*
 * Lays out and paints a group row in three modes: linked, manage and pick. layoutRow turns the
 * record and the hovered row into named rectangles with their texts, and paintRow draws from those
 * regions, testing whether a region exists instead of asking for the mode again. Whatever is to be
 * painted in a new place must therefore be added to the layout first. setHoverRow only stores the
 * row and signals it; the delete region appears at the next layout.
 */
#include "app/views/circle/widget/circle_group_rows.h"

#include <QPainter>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/utils.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "l10n/s.h"

namespace circle_group_rows {

constexpr int kGroupMargin = 16;
constexpr int kPillWidth = 64;
constexpr int kPillHeight = 28;
constexpr int kGroupMark = 22;
const QColor kGroupGrey(0x99, 0x99, 0x99);
const QColor kDeleteRed(0xF5, 0x4A, 0x45);

} // namespace circle_group_rows

CircleGroupRowDelegate::CircleGroupRowDelegate(Mode mode, Chosen chosen, QObject *parent)
    : RowDelegate(parent), m_mode(mode), m_chosen(std::move(chosen))
{
    setUniformRowHeight(kRowHeight);
}

void CircleGroupRowDelegate::setHoverRow(int row)
{
    if (row == m_hoverRow)
        return;
    // Stored before the signal, so a slot that asks for a new layout already sees the new row.
    m_hoverRow = row;
    emit hoverRowChanged(row);
}

RowLayout CircleGroupRowDelegate::layoutRow(const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    using namespace circle_group_rows;
    RowLayout layout;
    const CircleGroupRow *group = CircleGroupModel::recordAt(index);
    if (!group)
        return layout;
    const QRect r = option.rect;
    QFont font = option.font;
    font.setPixelSize(15);
    const QFontMetrics metrics(font);
    int left = r.left() + kGroupMargin;
    int right = r.right() - kGroupMargin;
    if (m_mode == Mode::pick) {
        // An empty m_chosen marks no row; calling it would throw.
        const bool chosen = m_chosen && m_chosen(group->groupId);
        layout.add(QStringLiteral("mark"),
                   QRect(left, r.top() + (r.height() - kGroupMark) / 2, kGroupMark, kGroupMark),
                   chosen ? QStringLiteral("chosen") : QString());
        left += kGroupMark + 10;
        // At the usual 68 px row the box is 56 high and the avatar in it 44.
        const QRect box(left, r.top() + 6, right - left + 1, r.height() - 12);
        layout.add(QStringLiteral("box"), box);
        left = box.left() + 8;
        right = box.right() - 8;
        const int side = box.height() - 12;
        layout.add(QStringLiteral("avatar"), QRect(left, box.top() + 6, side, side), group->groupId);
        left += side + 10;
        const QString count = QStringLiteral("(") + group->count + QStringLiteral(")");
        const int countWidth = metrics.horizontalAdvance(count) + 2;
        // The count keeps its full width and the name gets the rest: with 200 px free and a count
        // of 40, a name of 300 is held to 160. The floor of 0 avoids a negative width in a very
        // narrow row.
        const int nameWidth =
            std::max(0, std::min(metrics.horizontalAdvance(group->name) + 2, right - left - countWidth));
        layout.add(QStringLiteral("name"), QRect(left, box.top(), nameWidth, box.height()), group->name);
        layout.add(QStringLiteral("count"), QRect(left + nameWidth, box.top(), countWidth, box.height()),
                   count);
        return layout;
    }
    const QRect avatar(left, r.top() + (r.height() - kAvatar) / 2, kAvatar, kAvatar);
    layout.add(QStringLiteral("avatar"), avatar, group->groupId);
    // The first pixel after the avatar plus a gap of 12: 16 + 44 + 12 puts the name 72 px from the
    // row's left edge.
    left = avatar.right() + 1 + 12;
    // In a row 400 px wide that starts at 0, `right` is 383, so the button spans 320 to 383 and
    // `right` then moves to 308 for name and count.
    const QRect end(right - kPillWidth + 1, r.top() + (r.height() - kPillHeight) / 2, kPillWidth,
                    kPillHeight);
    if (m_mode == Mode::linked && !group->pill.isEmpty()) {
        layout.add(QStringLiteral("pill"), end, group->pill);
        right = end.left() - 12;
    } else if (m_mode == Mode::manage && index.row() == m_hoverRow) {
        layout.add(QStringLiteral("delete"), end, S::current()->contact_del());
        right = end.left() - 12;
    }
    // Cut by characters first, then by width if the row is still too narrow.
    const QString name = Utils::truncateText(group->name, kNameChars);
    const QString count = QStringLiteral(" (") + group->count + QStringLiteral(") ");
    const int countWidth = metrics.horizontalAdvance(count) + 2;
    const int nameWidth =
        std::max(0, std::min(metrics.horizontalAdvance(name) + 2, right - left - countWidth));
    // One pixel less in height leaves the bottom line to the divider.
    layout.add(QStringLiteral("name"), QRect(left, r.top(), nameWidth, r.height() - 1), name);
    layout.add(QStringLiteral("count"), QRect(left + nameWidth, r.top(), countWidth, r.height() - 1), count);
    layout.add(QStringLiteral("divider"), QRect(left, r.bottom(), r.right() - left, 1));
    return layout;
}

void CircleGroupRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index, const RowLayout &layout) const
{
    using namespace circle_group_rows;
    const CircleGroupRow *group = CircleGroupModel::recordAt(index);
    if (!group)
        return;
    circle_member_rows::beginRow(*painter, option, layout);
    // Drawn before the avatar and the name, so that they lie on top of it.
    if (layout.contains(QStringLiteral("box"))) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(circle_member_rows::rowTheme().scaffoldBackground);
        painter->drawRoundedRect(QRectF(layout.rect(QStringLiteral("box"))), 6, 6);
    }
    HttpGroupHeaderNetWorkImage::paintCached(*painter, layout.rect(QStringLiteral("avatar")), group->groupId);
    circle_member_rows::paintName(*painter, option, layout);
    painter->setPen(kGroupGrey);
    painter->drawText(layout.rect(QStringLiteral("count")), Qt::AlignLeft | Qt::AlignVCenter,
                      layout.text(QStringLiteral("count")));
    QFont font = option.font;
    // Shrunk only after the count is drawn, so that just the button texts below use 13 px.
    font.setPixelSize(13);
    painter->setFont(font);
    // At most one of the two exists, as linked rows get the pill and manage rows the delete
    // button.
    for (const auto &[region, fill] : {std::pair{QStringLiteral("pill"), theme_constants::accentColor},
                                       std::pair{QStringLiteral("delete"), kDeleteRed}}) {
        if (!layout.contains(region))
            continue;
        const QRectF pill = QRectF(layout.rect(region));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter->setPen(Qt::white);
        painter->drawText(pill, Qt::AlignCenter, layout.text(region));
    }
    circle_member_rows::endRow(*painter, layout);
}
