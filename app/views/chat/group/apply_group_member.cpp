/*
 * Shows a group's invitation requests as painted rows and lets the user accept one or open the
 * info of either person in it. loadData asks ApiGroup for the list and hands it to the model,
 * whose reset makes the view take its new size. The delegate lays a row out as named regions and
 * paints from them; a click comes back to onRegion as a region name, so layoutRow, paintRow and
 * onRegion must spell those names alike. Agreeing sends the request and then runs loadData again;
 * no row is removed by hand.
 */
#include "app/views/chat/group/apply_group_member.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

const QColor kApplyGroupBlue = QColor::fromRgba(0xFF0063FF);
const QColor kApplyGroupGrey = QColor::fromRgba(0xFF999999);
// Heights of the title line and of each smaller line, in pixels. layoutRow centres the text block
// with them, so larger fonts need larger values here.
constexpr int kApplyGroupLine = 22;
constexpr int kApplyGroupSmallLine = 18;

// Keeps the view's font and changes just its size, rounded because QFont takes pixel sizes as
// whole numbers.
QFont applyGroupFont(const QFont &base, double size)
{
    QFont f = base;
    f.setPixelSize(qRound(size));
    return f;
}

} // namespace

// A full reset: it ends every pointer handed out by requestAt, and its modelReset signal is what
// makes the page's list measure itself again.
void ApplyGroupRowModel::setRequests(QList<ApplyGroupEntity> requests)
{
    beginResetModel();
    m_requests = std::move(requests);
    endResetModel();
}

// An invalid, foreign or out-of-range index gives null, so callers test the result instead of the
// index. The pointer leads into m_requests and holds until the next setRequests; code that waits
// for a reply must take a copy.
const ApplyGroupEntity *ApplyGroupRowModel::requestAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_requests.size())
        return nullptr;
    return &m_requests[index.row()];
}

int ApplyGroupRowModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_requests.size());
}

QVariant ApplyGroupRowModel::data(const QModelIndex &index, int role) const
{
    const ApplyGroupEntity *request = requestAt(index);
    if (!request || role != Qt::DisplayRole)
        return QVariant();
    // The sentence with uncut names, unlike the painted title, which shortens them. An absent name
    // counts as empty.
    return request->nickname.value_or(QString()) + S::current()->contact_info_invite() +
           request->beNickname.value_or(QString()) + S::current()->chat_group_info_approval_tip_5();
}

// The avatar cache is given twice the drawn side, 100 for 50 pixels. A picture that arrives after
// its row was painted gets on screen through repaintNeeded, which the page ties to the viewport's
// update.
ApplyGroupRowDelegate::ApplyGroupRowDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(kAvatarSide * 2, this))
{
    setUniformRowHeight(kRowHeight);
    connect(m_avatars, &RowAvatarCache::loaded, this, &ApplyGroupRowDelegate::repaintNeeded);
}

// Settles geometry and texts in one place; paintRow reads both back. In a row 400 wide starting at
// 0 the avatar covers x 15 to 64, the button 333 to 384, and the text starts at 75 with a width of
// 248. Without a request the layout stays empty.
RowLayout ApplyGroupRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const auto *model = qobject_cast<const ApplyGroupRowModel *>(index.model());
    const ApplyGroupEntity *request = model ? model->requestAt(index) : nullptr;
    if (!request)
        return layout;
    const S *s = S::current();
    const QRect row = option.rect;
    // The centre of an even height rounds down, hence the + 1: a row of 86 has its centre at 42,
    // so the avatar starts at 42 - 25 + 1 = 18 and has 18 pixels above and below.
    const QRect avatar(row.left() + 15, row.center().y() - kAvatarSide / 2 + 1, kAvatarSide, kAvatarSide);
    layout.add(QStringLiteral("avatar"), avatar);
    // right() is the last pixel inside the row, so the + 1 leaves exactly 15 free pixels beside
    // the button.
    const QRect button(row.right() - 15 - kButtonWidth + 1, row.center().y() - kButtonHeight / 2 + 1,
                       kButtonWidth, kButtonHeight);
    const int left = avatar.right() + 11;
    // In a very narrow row the difference turns negative; the width then stops at 0.
    const int width = std::max(0, button.left() - 10 - left);
    // The block is 22 + 5 + 2 * 18 = 63 high. In a row of 86 it starts at (86 - 63) / 2 = 11,
    // which puts the reason at 38 and the time at 56.
    const int top = row.top() + (row.height() - kApplyGroupLine - 5 - 2 * kApplyGroupSmallLine) / 2;

    const QString inviter = Utils::truncateText(request->nickname.value_or(QString()), kInviterChars);
    const QString invitee = Utils::truncateText(request->beNickname.value_or(QString()), kInviteeChars);
    const QString title = inviter + s->contact_info_invite() + invitee + s->chat_group_info_approval_tip_5();
    layout.add(QStringLiteral("title"), QRect(left, top, width, kApplyGroupLine), title);
    // Must be the font paintRow uses for the title, otherwise the two name targets would no longer
    // lie over the names as drawn.
    const QFontMetrics fm(applyGroupFont(option.font, FStyle::fontSize15()));
    const int inviterWidth = fm.horizontalAdvance(inviter);
    const int inviteeLeft = left + fm.horizontalAdvance(inviter + s->contact_info_invite());
    layout.add(QStringLiteral("name:inviter"), QRect(left, top, inviterWidth, kApplyGroupLine), inviter);
    layout.add(QStringLiteral("name:invitee"),
               QRect(inviteeLeft, top, fm.horizontalAdvance(invitee), kApplyGroupLine), invitee);
    const int descTop = top + kApplyGroupLine + 5;
    layout.add(QStringLiteral("desc"), QRect(left, descTop, width, kApplyGroupSmallLine),
               request->beDesc.value_or(QString()));
    layout.add(QStringLiteral("time"),
               QRect(left, descTop + kApplyGroupSmallLine, width, kApplyGroupSmallLine),
               Utils::timestampToDateNoYear(QVariant(request->beTimestamp)));
    layout.add(QStringLiteral("button:agree"), button, s->contact_new_friend_agree());
    return layout;
}

void ApplyGroupRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index, const RowLayout &layout) const
{
    const auto *model = qobject_cast<const ApplyGroupRowModel *>(index.model());
    const ApplyGroupEntity *request = model ? model->requestAt(index) : nullptr;
    if (!request)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    {
        const QRect avatar = layout.rect(QStringLiteral("avatar"));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(avatar), 6, 6);
        // The inner save and restore confine the rounded clip to the avatar; left in place it
        // would hide the text and the button.
        painter->save();
        painter->setClipPath(clip);
        m_avatars->paintUser(*painter, avatar, request->userUid);
        painter->restore();
    }
    const QColor text = ThemeManager::currentTextColor();
    const QFont big = applyGroupFont(option.font, FStyle::fontSize15());
    const QFont small = applyGroupFont(option.font, FStyle::fontSize12());
    painter->setFont(big);
    // The line in its three colours: names and words in the text colour, the invitee in blue.
    const QRect title = layout.rect(QStringLiteral("title"));
    // The title's parts are not elided, so this clip is what stops a long line before the button.
    painter->save();
    painter->setClipRect(title);
    const S *s = S::current();
    int x = title.left();
    const QFontMetrics fm(big);
    // One baseline for every run, whatever font a script falls back to.
    const qreal baseline = title.top() + (title.height() + fm.ascent() - fm.descent()) / 2.0;
    // Draws one part and moves x past it. The calls below must therefore follow the order in which
    // layoutRow joined the title.
    const auto run = [&](const QString &part, const QColor &colour) {
        painter->setPen(colour);
        painter->drawText(QPointF(x, baseline), part);
        x += fm.horizontalAdvance(part);
    };
    run(layout.text(QStringLiteral("name:inviter")), text);
    run(s->contact_info_invite(), text);
    run(layout.text(QStringLiteral("name:invitee")), kApplyGroupBlue);
    run(s->chat_group_info_approval_tip_5(), text);
    painter->restore();
    painter->setFont(small);
    const QFontMetrics smallMetrics(small);
    const QRect desc = layout.rect(QStringLiteral("desc"));
    painter->setPen(text);
    painter->drawText(
        desc, Qt::AlignVCenter | Qt::AlignLeft,
        smallMetrics.elidedText(layout.text(QStringLiteral("desc")), Qt::ElideRight, desc.width()));
    painter->setPen(kApplyGroupGrey);
    painter->drawText(layout.rect(QStringLiteral("time")), Qt::AlignVCenter | Qt::AlignLeft,
                      layout.text(QStringLiteral("time")));
    const QRectF button(layout.rect(QStringLiteral("button:agree")));
    QPainterPath shape;
    shape.addRoundedRect(button, 4, 4);
    painter->fillPath(shape, kApplyGroupBlue);
    painter->setPen(Qt::white);
    painter->setFont(applyGroupFont(option.font, FStyle::fontSize14()));
    painter->drawText(button, Qt::AlignCenter, layout.text(QStringLiteral("button:agree")));
    painter->restore();
}

// m_groupId is read from m_argument, not from the parameter, which has been moved from by then.
// This relies on m_argument being declared before m_groupId.
ApplyGroupMember::ApplyGroupMember(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)), m_groupId(group_admin::groupIdOf(m_argument))
{
    setObjectName(QStringLiteral("ApplyGroupMember"));
    QWidget *frame = group_admin::pageFrame(this, S::current()->chat_group_info_approval_tip_1());
    auto *column = qobject_cast<QVBoxLayout *>(frame->layout());
    column->addSpacing(12);
    QWidget *card = group_admin::card(frame, 0);
    card->setObjectName(QStringLiteral("applyGroupMemberCard"));
    m_model = new ApplyGroupRowModel(this);
    m_delegate = new ApplyGroupRowDelegate(this);
    auto *view = new ContentSizedListView(card);
    view->setObjectName(QStringLiteral("applyGroupMemberList"));
    view->setItemDelegate(m_delegate);
    view->setModel(m_model);
    m_view = view;
    group_admin::cardColumn(card)->addWidget(view);
    // The stretch gives the card's cell the remaining height while the top alignment keeps the
    // card itself at its own height.
    column->addWidget(card, 1, Qt::AlignTop);

    connect(m_delegate, &ApplyGroupRowDelegate::repaintNeeded, view->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this, &ApplyGroupMember::onRegion);
    connect(m_model, &QAbstractItemModel::modelReset, view, &QWidget::updateGeometry);
    // Started last, when the model, view and connections that its result needs are in place.
    startDetached(loadData(), "ApplyGroupMember.loadData");
}

void ApplyGroupMember::onRegion(const QModelIndex &index, const QString &region)
{
    const ApplyGroupEntity *request = m_model->requestAt(index);
    if (!request)
        return;
    if (region == QLatin1String("button:agree")) {
        // agreeFriend takes the request by value: the pointer from requestAt would not outlive the
        // reload that follows the agreement.
        startDetached(agreeFriend(*request), "ApplyGroupMember.agreeFriend");
    } else if (region == QLatin1String("avatar") || region == QLatin1String("name:inviter")) {
        startDetached(FriendInfoRouter::goToFriendInfo(this, request->userUid), "ApplyGroupMember.inviter");
    } else if (region == QLatin1String("name:invitee")) {
        startDetached(FriendInfoRouter::goToFriendInfo(this, request->beUserUid), "ApplyGroupMember.invitee");
    }
}

QCoro::Task<void> ApplyGroupMember::loadData()
{
    // The page can be closed while the reply is under way, so no member may be touched after the
    // wait until this pointer has been tested.
    QPointer<ApplyGroupMember> self(this);
    // A counter and not a flag, because a reload after an agreement can overlap a load that is
    // still running.
    ++m_loads;
    auto loading = ApiGroup::instance().queryGroupInviteList(m_groupId);
    const BaseResponse reply = co_await std::move(loading);
    if (!self)
        co_return;
    --m_loads;
    // Only a list whose every element reads as a request replaces the rows.
    if (!reply.isSuccess() || !reply.data.is_array())
        co_return;
    // Collected aside first, so one unreadable element leaves the shown rows as they were. An
    // empty array is a valid answer and clears the list.
    QList<ApplyGroupEntity> requests;
    for (const Json &element : reply.data) {
        std::optional<ApplyGroupEntity> request = ApplyGroupEntity::fromJson(element);
        if (!request)
            co_return;
        requests.append(std::move(*request));
    }
    m_model->setRequests(std::move(requests));
}

QCoro::Task<void> ApplyGroupMember::agreeFriend(ApplyGroupEntity request)
{
    QPointer<ApplyGroupMember> self(this);
    auto agreeing = ApiGroup::instance().agreeGroupInvite(
        request.groupId.value_or(QString()), request.userUid, request.nickname.value_or(QString()),
        request.beUserUid, request.beNickname.value_or(QString()), request.status);
    // The reply is not looked at: the list is loaded again after a refusal too, and what the
    // service then returns decides whether the row stays.
    co_await std::move(agreeing);
    if (!self)
        co_return;
    auto reloading = loadData();
    co_await std::move(reloading);
}
