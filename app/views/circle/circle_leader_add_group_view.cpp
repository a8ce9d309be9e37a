/*
 * Shows the groups linked to a circle, with joining, opening and, in manage mode, linking and
 * unlinking, and holds the picker that chooses groups to link. getData() is the one place that
 * fills m_groups and the model, and the actions that change something call it again instead of
 * editing rows. addGroups() opens the picker as a route and waits for the list of ids that its
 * finish() hands back. Requests run as detached coroutines, so each checks a QPointer to the page
 * after a wait before using its members.
 */
#include "app/views/circle/circle_leader_add_group_view.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/event/event_bus.h"
#include "app/event/group_square_join_event.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/circle/widget/circle_group_rows.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "app/views/uzone/api_circle.h"
#include "l10n/s.h"

namespace circle_leader_add_group_view {

// A Qt view doesn't own its model or delegate, so the callers give both the page as parent.
QListView *groupList(QWidget *parent, CircleGroupModel *model, CircleGroupRowDelegate *delegate,
                     const QString &name)
{
    auto *list = new QListView(parent);
    list->setObjectName(name);
    list->setItemDelegate(delegate);
    // Lets the view measure one row and use that for the rest, so the delegate's rows must share
    // one size.
    list->setUniformItemSizes(true);
    circle_member_rows::styleList(list);
    list->setModel(model);
    return list;
}

// Returns the column for the caller to add to and hands the bar back through `bar`, since the
// action button needs it as parent.
QVBoxLayout *pageColumn(QWidget *page, const QString &title, FNavBar **bar)
{
    circle_member_rows::paintPageBackground(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *bar = new FNavBar(title, page);
    layout->addWidget(*bar);
    return layout;
}

} // namespace circle_leader_add_group_view

using namespace circle_leader_add_group_view;

CircleLeaderAddGroupView::CircleLeaderAddGroupView(std::int64_t circleId, bool manage, QWidget *parent)
    : QWidget(parent), m_circleId(circleId), m_manage(manage)
{
    setObjectName(QStringLiteral("CircleLeaderAddGroupView"));
    FNavBar *bar = nullptr;
    QVBoxLayout *layout = pageColumn(this, S::current()->dynamics_edit_add_group_chat(), &bar);
    if (manage) {
        // The button exists only in manage mode; otherwise m_add is not set here.
        m_add = circle_member_rows::navAction(S::current()->add(), QStringLiteral("addGroups"), bar);
        connect(m_add, &QPushButton::clicked, this,
                [this] { startDetached(addGroups(), "circle group link"); });
    }
    m_model = new CircleGroupModel({}, this);
    m_delegate = new CircleGroupRowDelegate(
        manage ? CircleGroupRowDelegate::Mode::manage : CircleGroupRowDelegate::Mode::linked, {}, this);
    m_list = groupList(this, m_model, m_delegate, QStringLiteral("linkedGroups"));
    // The view emits `entered` without a pressed button only while mouse tracking is on.
    m_list->setMouseTracking(true);
    // Mouse and context menu events of an item view arrive at its viewport, so the filter goes
    // there and not on the list.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);
    m_empty = contact_page_kit::text(S::current()->circle_change_tip_5(), 14, this, contact_page_kit::kGrey);
    m_empty->setObjectName(QStringLiteral("noLinkedGroups"));
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty, 1);
    m_list->hide();

    connect(m_list, &QAbstractItemView::entered, this,
            [this](const QModelIndex &index) { m_delegate->setHoverRow(index.row()); });
    // The hover row lives in the delegate, not in the model, so the view has to be told to
    // repaint.
    connect(m_delegate, &CircleGroupRowDelegate::hoverRowChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                // The row indexes m_groups, which getData() fills in the model's order. The check
                // drops a tap whose row is no longer there.
                const int row = index.row();
                if (row < 0 || row >= m_groups.size())
                    return;
                // Any region other than "delete" counts as a tap on the group itself.
                if (region == QLatin1String("delete"))
                    startDetached(unbind(m_groups.at(row).groupId.value_or(QString())),
                                  "circle group unlink");
                else
                    startDetached(openGroup(m_groups.at(row)), "circle group open");
            });
    startDetached(getData(), "circle groups");
}

CircleLeaderAddGroupView::~CircleLeaderAddGroupView() = default;

QCoro::Task<void> CircleLeaderAddGroupView::getData()
{
    QPointer<CircleLeaderAddGroupView> self(this);
    const BaseResponse response = co_await ApiCircle::instance().getCircleGroup(m_circleId);
    if (!self)
        co_return;
    // A failed request and a reply that can't be read both give no value, and the groups already
    // shown then stay.
    std::optional<QList<CircleGroupEntity>> groups =
        response.isSuccess() ? CircleGroupEntity::listFromJson(response.data) : std::nullopt;
    if (groups) {
        m_groups = std::move(*groups);
        std::vector<CircleGroupRow> rows;
        for (const CircleGroupEntity &group : std::as_const(m_groups)) {
            rows.push_back(CircleGroupRow{
                group.groupId.value_or(QString()), group.gname.value_or(QString()),
                group.gmemberCount ? QString::number(*group.gmemberCount) : QStringLiteral("null"),
                // Only a 0 reads as outside; anything else, absent included, as inside.
                group.isGroupMember == 0 ? S::current()->dynamics_create_group_join() : S::current()->dynamics_create_group_in_join()});
        }
        // Rows may have moved or gone, so the old hover row would highlight the wrong group.
        m_delegate->setHoverRow(-1);
        m_model->setRecords(std::move(rows));
    }
    // Run after a failure as well, so the first load always ends with either the list or the empty
    // label in view, and `loaded` is emitted either way.
    m_list->setVisible(!m_groups.isEmpty());
    m_empty->setVisible(m_groups.isEmpty());
    emit loaded();
}

// The id is taken by value: the reload replaces m_groups, and a reference into it would not
// survive.
QCoro::Task<void> CircleLeaderAddGroupView::unbind(QString groupId)
{
    QPointer<CircleLeaderAddGroupView> self(this);
    const BaseResponse response = co_await ApiCircle::instance().unbindCircleGroup(m_circleId, groupId);
    if (self && response.isSuccess())
        co_await self->getData();
}

QCoro::Task<void> CircleLeaderAddGroupView::addGroups()
{
    QPointer<CircleLeaderAddGroupView> self(this);
    // Waits until the picker is closed. Leaving it without a result gives no value, and nothing is
    // linked.
    const std::optional<QVariant> picked =
        co_await RouterManager::navigateTo(this, new CircleSelectGroupView());
    if (!self || !picked)
        co_return;
    const QStringList ids = picked->toStringList();
    if (ids.isEmpty())
        co_return;
    const BaseResponse response = co_await ApiCircle::instance().bindCircleGroup(m_circleId, ids);
    if (self && response.isSuccess())
        co_await self->getData();
}

// `group` is a copy because getData() replaces m_groups below while this coroutine still needs the
// group to open its chat.
QCoro::Task<void> CircleLeaderAddGroupView::openGroup(CircleGroupEntity group)
{
    // Only a 1 opens the chat at once; a 0 or an absent value goes on to the join request.
    if (group.isGroupMember == 1) {
        openChat(group);
        co_return;
    }
    // Drops further taps on any group while a join request is running; the flag falls again as
    // soon as the reply is in, before success is looked at.
    if (m_joining)
        co_return;
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    const QList<CreateGroupEntity> members{CreateGroupEntity{me.nickname.value_or(QString()), me.uid()}};
    QPointer<CircleLeaderAddGroupView> self(this);
    m_joining = true;
    const BaseResponse response = co_await ApiGroup::instance().inviteGroup(
        group.groupId.value_or(QString()), members, QStringLiteral("3"), QString());
    if (!self)
        co_return;
    m_joining = false;
    if (!response.isSuccess())
        co_return; // the request's own toast told why
    // For such a group the flow ends with the toast: no event, no reload and no chat.
    if (group.groupingVerification == QLatin1String("1")) {
        IMToast::showDetached(S::current()->dynamics_create_group_join_error());
        co_return;
    }
    app_main::eventBus().fire(GroupSquareJoinEvent{});
    // The callback writes to this local, which lives in the coroutine's frame until the wait is
    // over. If it was not called, the group list counts as not reloaded and the chat stays closed.
    bool reloaded = false;
    co_await GroupVm::instance().getGroupList([&reloaded] { reloaded = true; });
    if (!self || !reloaded)
        co_return;
    co_await self->getData();
    // Checked once more, because the page can also go away during the reload.
    if (self)
        self->openChat(group);
}

void CircleLeaderAddGroupView::openChat(const CircleGroupEntity &group)
{
    SessionEntity session;
    session.chatType = 2;
    session.id = group.groupId.value_or(QString());
    session.nickName = group.gname;
    session.deleted = false;
    startDetached(RouterManager::navigateTo(this, new ChatGroup(QVariant::fromValue(session))),
                  "group chat from a circle");
}

QMenu *CircleLeaderAddGroupView::rowMenu(int row)
{
    // indexAt() gives row -1 for a point below the last row, so a click there gets no menu.
    if (!m_manage || row < 0 || row >= m_groups.size())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("linkedGroupMenu"));
    // popup() returns at once, so the menu must delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copied now, since a reload while the menu is open could put another group at this row.
    const QString gid = m_groups.at(row).groupId.value_or(QString());
    QAction *remove = menu->addAction(S::current()->contact_del());
    connect(remove, &QAction::triggered, this,
            [this, gid] { startDetached(unbind(gid), "circle group unlink"); });
    return menu;
}

bool CircleLeaderAddGroupView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        // The view reports rows entered but not the pointer leaving, so the highlight is cleared
        // here.
        if (event->type() == QEvent::Leave) {
            m_delegate->setHoverRow(-1);
        } else if (event->type() == QEvent::ContextMenu) {
            const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
            // The event's position is in viewport coordinates, as indexAt() expects. Without a
            // menu the event goes on to the default handling.
            if (QMenu *menu = rowMenu(m_list->indexAt(menuEvent->pos()).row())) {
                menu->popup(menuEvent->globalPos());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The group picker

CircleSelectGroupView::CircleSelectGroupView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CircleSelectGroupView"));
    FNavBar *bar = nullptr;
    QVBoxLayout *layout = pageColumn(this, S::current()->circle_change_tip_4(), &bar);
    m_done = circle_member_rows::navAction(S::current()->complete(), QStringLiteral("groupsDone"), bar);
    connect(m_done, &QPushButton::clicked, this, &CircleSelectGroupView::finish);
    // Read once from the group list already held by GroupVm; the picker sends no request of its
    // own, so an empty map gives an empty list.
    m_offered = GroupVm::instance().groupMap().values();
    std::vector<CircleGroupRow> rows;
    for (const GroupInfoEntity &group : std::as_const(m_offered))
        rows.push_back(CircleGroupRow{group.gid(), group.g_name.value_or(QString()),
                                      group.g_member_count.value_or(QString()), QString()});
    m_model = new CircleGroupModel({}, this);
    m_model->setRecords(std::move(rows));
    m_delegate = new CircleGroupRowDelegate(
        CircleGroupRowDelegate::Mode::pick, [this](const QString &gid) { return m_chosen.contains(gid); },
        this);
    m_list = groupList(this, m_model, m_delegate, QStringLiteral("offeredGroups"));
    layout->addWidget(m_list, 1);
    connect(m_delegate, &RowDelegate::regionClicked, this, [this](const QModelIndex &index, const QString &) {
        if (const CircleGroupRow *row = CircleGroupModel::recordAt(index))
            toggle(row->groupId);
    });
}

CircleSelectGroupView::~CircleSelectGroupView() = default;

void CircleSelectGroupView::toggle(const QString &groupId)
{
    // removeAll() returns how many it removed, so 0 means the id was not chosen and is added.
    // Tapping A, B, A leaves only B.
    if (!m_chosen.removeAll(groupId))
        m_chosen << groupId;
    // The model has not changed and signals nothing, so the ticks need an explicit repaint.
    m_list->viewport()->update();
}

void CircleSelectGroupView::finish()
{
    // Keeps the picker open with a toast, so a result handed back from here holds at least one id.
    if (m_chosen.isEmpty()) {
        IMToast::showDetached(S::current()->circle_change_tip_4());
        return;
    }
    // The ids travel as the route's result, in the order they were tapped, and addGroups() unpacks
    // them with toStringList().
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this, QVariant(m_chosen));
}
