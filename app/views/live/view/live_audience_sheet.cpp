/*
 * Shows a live room's audience as a paged, ranked list in a bottom sheet. The sheet builds a
 * model, a list and a delegate, joins them through the shared sheet list setup, and starts the
 * first refresh at the end of its constructor. The model turns a page request into an API call and
 * answers with records or a failure. The delegate lays a row out as named regions and paints from
 * those, so the region names tie together layout, painting and the tap handler.
 */
#include "app/views/live/view/live_audience_sheet.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/components/list/refresh_list_view.h"
#include "app/components/list/sheet_list.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/live/api_live.h"
#include "app/views/live/entity/audience_list_entity.h"
#include "l10n/s.h"

namespace live {

namespace live_audience_sheet {
namespace {

// An id that arrives as the text "null" becomes an empty string, so neither the avatar lookup nor
// the profile route is handed "null" as if it were a person.
QString personId(const QString &userId)
{
    return userId == QLatin1String("null") ? QString() : userId;
}

// The strings are taken by value because the coroutine can outlive the call that started it;
// references could dangle across the wait.
QCoro::Task<ListPage<AudienceDetailEntity>> fetchRanked(QString code, QString no, int page)
{
    auto asking = ApiLive::liveRoomUserList(code, no, page);
    const BaseResponse reply = co_await std::move(asking);
    // A refusal was said by the request pipeline; the list keeps its rows and asks this page again.
    if (!reply.isSuccess())
        co_return ListPage<AudienceDetailEntity>::failed(int(reply.status.value_or(0)), reply.serviceMsg());
    // A successful status is not enough: the payload must still decrypt and parse. If it yields no
    // value, the page fails with code 0 and the reader's detail.
    const ApiResult<AudienceListEntity> read =
        reply.read<AudienceListEntity>(ReadMode::tolerant, Decrypt::yes);
    if (!read.value)
        co_return ListPage<AudienceDetailEntity>::failed(0, read.detail);
    // A reply without a list counts as an empty page, not as a failure.
    co_return ListPage<AudienceDetailEntity>::of(
        read.value->lists.value_or(std::vector<AudienceDetailEntity>{}));
}

} // namespace
} // namespace live_audience_sheet

// The fetch callback holds its own copies of both strings and ignores its second argument, so only
// the page number varies between requests.
AudienceRankModel::AudienceRankModel(QString liveRoomCode, QString liveRoomNo, QObject *parent)
    : PagedRecordModel(
          [liveRoomCode, liveRoomNo](int page, int) {
              return live_audience_sheet::fetchRanked(liveRoomCode, liveRoomNo, page);
          },
          parent)
{
}

AudienceRankDelegate::AudienceRankDelegate(QAbstractItemView *view)
    : RowDelegate(view), m_avatars(new RowAvatarCache(kAvatar * 2, this))
{
    setUniformRowHeight(kRowHeight);
    // A picture that loads after its row was painted appears only on a repaint. The view is the
    // connection's context, so the connection ends with it.
    connect(m_avatars, &RowAvatarCache::loaded, view, [view] { view->viewport()->update(); });
}

// Works inward from both edges: rank and avatar from the left, income from the right at its text
// width, and the name in what remains. In a row 400 px wide starting at 0, the avatar covers 46 to
// 90 and the name starts at 102; an income box of 50 px starts at 333 and leaves the name 221 px.
// An index without a record gives a layout with no regions.
RowLayout AudienceRankDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const AudienceDetailEntity *person = AudienceRankModel::recordAt(index);
    if (!person)
        return l;
    const QRect r = option.rect;
    QFont font = option.font;
    // The income is measured at the 14 px that paintRow draws it with; changing one size alone
    // would cut the text or leave a gap.
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const QString income =
        person->liveGiftIncome == QLatin1String("null") ? QString() : person->liveGiftIncome;
    const int incomeWidth = metrics.horizontalAdvance(income) + 2;
    l.add(QStringLiteral("rank"), QRect(r.left() + 12, r.top(), 30, r.height()),
          QString::number(index.row() + 1));
    const QRect avatar(r.left() + 46, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
    l.add(QStringLiteral("avatar"), avatar, live_audience_sheet::personId(person->userId));
    const QRect incomeBox(r.right() - 16 - incomeWidth, r.top(), incomeWidth, r.height());
    const int nameLeft = avatar.right() + 12;
    l.add(QStringLiteral("name"), QRect(nameLeft, r.top(), incomeBox.left() - 10 - nameLeft, r.height()),
          person->nickname.value_or(QString()));
    l.add(QStringLiteral("income"), incomeBox, income);
    return l;
}

void AudienceRankDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index, const RowLayout &l) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = ThemeManager::currentOrFallbackTheme().onSurface;
    QFont font = option.font;
    font.setPixelSize(16);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(isTopRank(index.row()) ? QColor(0xFF, 0x3B, 0x30) : ink);
    painter->drawText(l.rect(QStringLiteral("rank")), Qt::AlignCenter, l.text(QStringLiteral("rank")));

    const QRect avatar = l.rect(QStringLiteral("avatar"));
    QPainterPath circle;
    circle.addEllipse(QRectF(avatar));
    // This inner save and restore confines the circular clip to the avatar; without it the name
    // and income drawn below would be clipped away.
    painter->save();
    painter->setClipPath(circle);
    m_avatars->paintUser(*painter, avatar, l.text(QStringLiteral("avatar")));
    painter->restore();

    font.setBold(false);
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(ink);
    const QRect name = l.rect(QStringLiteral("name"));
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(l.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
    painter->setPen(QColor(0x99, 0x99, 0x99));
    painter->drawText(l.rect(QStringLiteral("income")), Qt::AlignRight | Qt::AlignVCenter,
                      l.text(QStringLiteral("income")));
    painter->restore();
}

DialogAudienceListView::DialogAudienceListView(QString liveRoomCode, QString liveRoomNo, QWidget *parent)
    : LiveBottomSheet(kHeight, parent)
{
    setObjectName(QStringLiteral("liveAudienceSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(10);
    auto *title = new QLabel(S::current()->live_audience(), this);
    title->setObjectName(QStringLiteral("liveAudienceTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:rgba(128,128,128,40);"));
    column->addWidget(divider);

    // Both strings are moved away here, so nothing further down may read them.
    m_model = new AudienceRankModel(std::move(liveRoomCode), std::move(liveRoomNo), this);
    m_list = new RefreshListView(this);
    m_delegate = new AudienceRankDelegate(m_list);
    sheet_list::setUp(m_list, QStringLiteral("liveAudienceList"), m_delegate, m_model);
    column->addWidget(m_list, 1);
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) { tapRow(index.row(), region); });
    // The refresh comes last, when the model, the delegate and the tap handler are in place.
    m_list->startRefresh();
}

// An invalid index arrives as row -1 and is dropped here, as is a tap on another region.
void DialogAudienceListView::tapRow(int row, const QString &region)
{
    if (row < 0 || row >= m_model->size() || region != QLatin1String("avatar"))
        return;
    startDetached(
        OtherDynamicsPeopleInfoRouter::goToInfo(this, live_audience_sheet::personId(m_model->at(row).userId)),
        "live::DialogAudienceListView.info");
}

} // namespace live
