#include "app/views/uzone/friend_circle_home.h"

#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/views/uzone/circle_page.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"

FriendCircleHome::FriendCircleHome(QString userId, const QString &title, int srcFrom, QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId)),
      m_title(title.isEmpty() ? QStringLiteral("朋友圈") : title), m_srcFrom(srcFrom)
{
    setObjectName(QStringLiteral("FriendCircleHome"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(m_title, this);
    column->addWidget(m_navBar);
    m_list = new RefreshListView(this);
    m_delegate = new CirclePostDelegate(CirclePostDelegate::Variant::feed, m_list);
    m_vm = new CircleVm(2, m_userId.isEmpty() ? std::nullopt : std::optional<QString>(m_userId), this);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    CirclePostActions::attach(m_list, m_vm, m_delegate, m_srcFrom);
    column->addWidget(m_list, 1);
    CirclePage::useCardColours(m_list->viewport());
    startDetached(start(), "moments feed");
}

QCoro::Task<void> FriendCircleHome::start()
{
    QPointer<FriendCircleHome> guard(this);
    // No position is asked here: the feed of everybody uses the one the circle page stored last.
    const std::optional<QString> stored = co_await SpUtil::getLocation();
    if (!guard)
        co_return;
    m_vm->setLocation(stored.value_or(QString()));
    m_list->startRefresh();
}
