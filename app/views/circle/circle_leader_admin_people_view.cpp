/*
 * Shows a circle's members page by page and turns row taps into ban calls or profile openings. The
 * list model pulls each page through fetch, which sends the search box's text, stores the reply's
 * record for the total and hands the rows back. The total label, the list and a running request
 * share m_record and m_fetchSerial. Whoever starts a load raises the serial, so a reply that comes
 * back under an old number changes neither rows nor total. Both coroutines check a QPointer after
 * their await, as the page may be gone by then.
 */
#include "app/views/circle/circle_leader_admin_people_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/uzone/api_circle.h"
#include "l10n/s.h"

CircleLeaderAdminPeopleView::CircleLeaderAdminPeopleView(std::int64_t circleId, QWidget *parent)
    : QWidget(parent), m_circleId(circleId)
{
    using namespace contact_page_kit;
    setObjectName(QStringLiteral("CircleLeaderAdminPeopleView"));
    circle_member_rows::paintPageBackground(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new FNavBar(S::current()->circle_leader_tip_5(), this));

    auto *body = new QVBoxLayout();
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(12);
    auto *stats = new ContactCard(this);
    auto *statsRow = new QHBoxLayout();
    statsRow->setContentsMargins(16, 14, 16, 14);
    statsRow->addWidget(text(S::current()->circle_leader_tip_9(), 15, stats));
    statsRow->addStretch(1);
    m_total = text(QString(), 14, stats, kGrey);
    m_total->setObjectName(QStringLiteral("peopleTotal"));
    statsRow->addWidget(m_total);
    stats->column()->addLayout(statsRow);
    body->addWidget(stats);

    auto *members = new ContactCard(this);
    members->column()->setContentsMargins(0, 12, 0, 4);
    m_search = circle_member_rows::searchBox(S::current()->dynamics_search_people(), members);
    auto *searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 0, 12, 6);
    searchRow->addWidget(m_search);
    members->column()->addLayout(searchRow);
    // The model holds no request code of its own: it calls back into fetch with a page number and
    // size. The page owns the model, so the captured pointer lasts as long as the model does.
    m_model = new CircleMemberModel([this](int page, int size) { return fetch(page, size); }, this);
    m_model->setPageSize(kPageSize);
    m_delegate = new CircleMemberRowDelegate(CircleMemberRowDelegate::Mode::manage, {}, this);
    m_list = new RefreshListView(members);
    m_list->setObjectName(QStringLiteral("peopleList"));
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    circle_member_rows::styleList(m_list);
    m_list->setModel(m_model);
    members->column()->addWidget(m_list, 1);
    body->addWidget(members, 1);
    layout->addLayout(body, 1);

    connect(m_search, &QLineEdit::returnPressed, this, [this] { loadData(true); });
    // The delegate reports which part of a row was hit. A member without a userId can't be banned,
    // so that tap is dropped; an avatar tap needs profileOpener to be set.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                const CircleAdminPeopleDetailEntity *member = CircleMemberModel::recordAt(index);
                if (!member)
                    return;
                if (region == QLatin1String("ban") && member->userId)
                    startDetached(banUser(*member->userId), "circle member ban");
                else if (region == QLatin1String("avatar") && HttpHeaderNetWorkImage::profileOpener)
                    HttpHeaderNetWorkImage::profileOpener(this, circle_member_rows::uidText(*member));
            });
    // Writes the zero total, so the label isn't blank until the first reply. The load comes last
    // because fetch reads the search box and the load goes through the list and its model.
    showTotal();
    loadData(true);
}

CircleLeaderAdminPeopleView::~CircleLeaderAdminPeopleView() = default;

void CircleLeaderAdminPeopleView::loadData(bool refresh)
{
    // A refresh during a running load can't wait for it, since that load may carry an older search
    // text. Raising the serial first outdates the running fetch. With serial 3 in flight this
    // makes it 4, the next fetch takes 5, and the reply to 3 no longer matches.
    if (refresh && m_model->isLoading()) {
        ++m_fetchSerial;
        m_model->restart();
    } else if (refresh)
        m_list->startRefresh();
    else
        m_list->startLoadMore();
}

QCoro::Task<ListPage<CircleAdminPeopleDetailEntity>> CircleLeaderAdminPeopleView::fetch(int page,
                                                                                        int pageSize)
{
    QPointer<CircleLeaderAdminPeopleView> self(this);
    // Taken before the await and kept in the coroutine, so each call can tell afterwards whether a
    // newer one has started.
    const quint64 serial = ++m_fetchSerial;
    auto request = ApiCircle::instance().getCircleUserList(m_circleId, page, pageSize, m_search->text());
    const BaseResponse response = co_await std::move(request);
    // A load a submitted search superseded keeps its record out of the total too.
    if (!self || serial != m_fetchSerial)
        co_return ListPage<CircleAdminPeopleDetailEntity>::failed(-1, QString());
    // A failed reply and a successful one whose data can't be parsed end alike: the page is
    // reported as failed, with status -1 if none came, while m_record and the total keep their
    // former values.
    std::optional<CircleAdminPeopleEntity> record =
        response.isSuccess() ? CircleAdminPeopleEntity::fromJson(response.data) : std::nullopt;
    if (!record)
        co_return ListPage<CircleAdminPeopleDetailEntity>::failed(int(response.status.value_or(-1)),
                                                                  response.msg.value_or(QString()));
    m_record = std::move(record);
    showTotal();
    // A record without a list gives an empty page, not a failure.
    const QList<CircleAdminPeopleDetailEntity> members =
        m_record->list.value_or(QList<CircleAdminPeopleDetailEntity>());
    // More pages follow while the latest record came full.
    co_return ListPage<CircleAdminPeopleDetailEntity>::of({members.cbegin(), members.cend()});
}

QCoro::Task<void> CircleLeaderAdminPeopleView::banUser(std::int64_t userId)
{
    QPointer<CircleLeaderAdminPeopleView> self(this);
    // The same call serves both directions; the new state isn't read from the reply but worked out
    // on the rows below.
    const BaseResponse response = co_await ApiCircle::instance().banCircleUser(m_circleId, userId);
    if (!self || !response.isSuccess())
        co_return;
    // Goes through the whole model by userId instead of remembering a row, because rows can move
    // while the request runs and a member may appear on more than one page. A missing isBan counts
    // as 0 and becomes 1; any other value than 0 becomes 0.
    for (int row = 0; row < m_model->size(); ++row) {
        if (m_model->at(row).userId == userId)
            m_model->modifyAt(row, [](CircleAdminPeopleDetailEntity &member) {
                member.isBan = member.isBan.value_or(0) == 0 ? 1 : 0;
            });
    }
}

void CircleLeaderAdminPeopleView::showTotal()
{
    // Without a record, or with one that has no total, the label shows 0.
    m_total->setText(S::current()->circle_leader_tip_10(QString::number(m_record ? m_record->total.value_or(0) : 0)));
}
