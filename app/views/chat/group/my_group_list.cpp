/*
 * Supplies the rows of the group list and paints them. The model keeps no copy of its own: row
 * count and records are looked up in GroupVm at each call, and its change signal becomes a model
 * reset. The delegate works in two steps: layoutRow turns a record into named regions with their
 * texts, and paintRow draws from those regions without looking at the record again. The two steps
 * therefore have to agree on region names and fonts, or texts are drawn wider than they were
 * measured.
 */
#include "app/views/chat/group/my_group_list.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "app/provider/user_info_vm.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/utils.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/my_group.h"
#include "l10n/s.h"

namespace {

const QColor kMyGroupGrey(0x99, 0x99, 0x99);
const QColor kMyGroupNoRight(0xFF, 0x8A, 0x00);
constexpr int kMyGroupTagHeight = 20;
constexpr int kMyGroupMarkWidth = 24;
constexpr int kMyGroupMarkHeight = 18;

// Works on a copy, so family and weight stay those of the view's font; rounding is needed because
// setPixelSize takes whole pixels.
QFont myGroupFont(const QFont &base, double size)
{
    QFont font = base;
    font.setPixelSize(qRound(size));
    return font;
}

} // namespace

MyGroupListModel::MyGroupListModel(QObject *parent) : QAbstractListModel(parent)
{
    // The handler gets no detail of what changed, so the whole list is reset, and views drop their
    // selection and persistent indexes. Passing `this` as context ends the connection together
    // with the model.
    connect(&GroupVm::instance(), &GroupVm::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int MyGroupListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(GroupVm::instance().groupList().size());
}

QVariant MyGroupListModel::data(const QModelIndex &index, int role) const
{
    const GroupInfoEntity *record = recordAt(index);
    if (!record)
        return {};
    // Only the name is offered as a role; the delegate takes the other fields straight from
    // recordAt.
    if (role == Qt::DisplayRole)
        return record->g_name.value_or(QString());
    return {};
}

const GroupInfoEntity *MyGroupListModel::recordAt(const QModelIndex &index)
{
    const QList<GroupInfoEntity> &list = GroupVm::instance().groupList();
    // The row is checked against the list as it is now, since an index made before a change may
    // lie past the end. The pointer refers to an element of that list: use it at once and don't
    // keep it across a change.
    if (!index.isValid() || index.row() < 0 || index.row() >= list.size())
        return nullptr;
    return &list.at(index.row());
}

MyGroupRowDelegate::MyGroupRowDelegate(QObject *parent) : RowDelegate(parent)
{
    setUniformRowHeight(MyGroup::kRowHeight);
}

RowLayout MyGroupRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const GroupInfoEntity *record = MyGroupListModel::recordAt(index);
    if (!record)
        return layout;
    const QRect r = option.rect;
    const int side = MyGroup::kAvatar;
    // In a row with top 0 and height 75 the centre is y 37, so the avatar starts at 37 - 27 + 1 =
    // 11 and covers 11 to 65. The region's text carries the group id, by which paintRow asks for
    // the picture.
    layout.add(QStringLiteral("avatar"), QRect(r.left() + 15, r.center().y() - side / 2 + 1, side, side),
               record->gid());
    const QString name = Utils::truncateText(record->g_name.value_or(QString()), MyGroup::kNameLength);
    // The spaces belong to the measured text and make the gaps to the name and to the mark; a
    // missing count shows as 0.
    const QString count =
        QStringLiteral(" (") + record->g_member_count.value_or(QStringLiteral("0")) + QStringLiteral(") ");
    const QFontMetrics nameMetrics(myGroupFont(option.font, FStyle::fontSize16()));
    const QFontMetrics countMetrics(myGroupFont(option.font, FStyle::fontSize14()));
    int x = r.left() + 15 + side + 12;
    // Keeps the right margin and the mark's width away from the name. In a row 375 wide, x is 82
    // and the limit 374 - 15 - 24 = 335, so the name gets at most 253. In a very narrow row the
    // difference turns negative, hence the max with 0.
    const int limit = r.right() - 15 - kMyGroupMarkWidth;
    const int nameWidth = std::min(nameMetrics.horizontalAdvance(name), std::max(0, limit - x));
    layout.add(QStringLiteral("name"), QRect(x, r.top(), nameWidth, r.height()), name);
    x += nameWidth;
    const int countWidth = countMetrics.horizontalAdvance(count);
    layout.add(QStringLiteral("count"), QRect(x, r.top(), countWidth, r.height()), count);
    x += countWidth;
    const QString own = UserInfoVm::instance().currentUser().uid();
    // Without the check for an empty uid, a signed-out user would match a group whose owner is
    // missing, as both would be empty texts.
    if (!own.isEmpty() && record->g_owner_user_uid.value_or(QString()) == own) {
        layout.add(QStringLiteral("owner"),
                   QRect(x, r.center().y() - kMyGroupMarkHeight / 2, kMyGroupMarkWidth, kMyGroupMarkHeight),
                   QString::fromLatin1(MyGroup::kOwnerMarkAsset));
        // Moves on only when the mark is there; otherwise the tag follows the count directly.
        x += kMyGroupMarkWidth;
    }
    if (m_markRights && !runsGroup(*record)) {
        const QString tag = S::current()->group_no_right();
        // The extra 12 leaves 6 on either side of the words, which paintRow centres in the frame.
        const int tagWidth = QFontMetrics(myGroupFont(option.font, 11)).horizontalAdvance(tag) + 12;
        layout.add(QStringLiteral("noRight"),
                   QRect(x + 6, r.center().y() - kMyGroupTagHeight / 2, tagWidth, kMyGroupTagHeight), tag);
    }
    return layout;
}

bool MyGroupRowDelegate::runsGroup(const GroupInfoEntity &record)
{
    // The admin flag is a text here and counts only as "1"; a missing one means no rights.
    const QString own = UserInfoVm::instance().currentUser().uid();
    return (!own.isEmpty() && record.g_owner_user_uid.value_or(QString()) == own) ||
           record.isAdmin.value_or(QString()) == QLatin1String("1");
}

void MyGroupRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                                  const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect avatar = layout.rect(QStringLiteral("avatar"));
    if (!avatar.isEmpty()) {
        QPainterPath circle;
        circle.addEllipse(QRectF(avatar));
        // The inner save confines the round clip to the avatar; without the restore the name and
        // everything after it would be clipped away.
        painter->save();
        painter->setClipPath(circle);
        HttpGroupHeaderNetWorkImage::paintCached(*painter, avatar, layout.text(QStringLiteral("avatar")));
        painter->restore();
    }
    // The region's presence alone decides both the grey name and the tag, so the rights are judged
    // once, in layoutRow.
    const QRect noRight = layout.rect(QStringLiteral("noRight"));
    painter->setPen(noRight.isEmpty() ? ThemeManager::currentTextColor() : kMyGroupGrey);
    painter->setFont(myGroupFont(option.font, FStyle::fontSize16()));
    painter->drawText(layout.rect(QStringLiteral("name")), Qt::AlignVCenter | Qt::AlignLeft,
                      layout.text(QStringLiteral("name")));
    painter->setPen(kMyGroupGrey);
    painter->setFont(myGroupFont(option.font, FStyle::fontSize14()));
    painter->drawText(layout.rect(QStringLiteral("count")), Qt::AlignVCenter | Qt::AlignLeft,
                      layout.text(QStringLiteral("count")));
    const QRect mark = layout.rect(QStringLiteral("owner"));
    if (!mark.isEmpty()) {
        // Loaded at the first owned row painted and then shared by all rows.
        static const QPixmap ownerMark(QString::fromLatin1(MyGroup::kOwnerMarkAsset));
        painter->drawPixmap(mark, ownerMark);
    }
    if (!noRight.isEmpty()) {
        painter->setPen(QPen(kMyGroupNoRight, 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset centres the one-pixel pen on whole pixels, which keeps the straight
        // edges sharp under antialiasing.
        painter->drawRoundedRect(QRectF(noRight).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->setFont(myGroupFont(option.font, 11));
        painter->drawText(noRight, Qt::AlignCenter, layout.text(QStringLiteral("noRight")));
    }
    painter->restore();
}
