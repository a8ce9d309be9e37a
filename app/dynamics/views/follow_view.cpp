/*
 * Shows two user lists, follows and fans, through one list widget and one row model. FollowVm
 * keeps both lists and the selected type; showList() copies the selected one into the row model.
 * That happens on a tab change and whenever listChanged names the type on screen. The constructor
 * places the tabs in one of two ways, depending on whether there is a name, and starts the first
 * load after its connections are made. Pulling and reaching the end both use onRefresh(), with
 * true and false.
 */
#include "app/dynamics/views/follow_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/utils/people_tabs.h"
#include "app/dynamics/views/search_follow_bar_delegate.h"
#include "app/dynamics/vm/follow_vm.h"
#include "app/dynamics/widgets/follow_row_delegate.h"
#include "app/dynamics/widgets/follow_user_model.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace follow_view {

// The order of the tabs is fixed by FollowVm::Type: onTab() casts the index to it, and the
// constructor uses the type as the index.
QTabBar *makeTabs(QWidget *parent, const AppTheme &theme)
{
    auto *tabs = new QTabBar(parent);
    tabs->setStyleSheet(people_tabs::styleSheet(theme));
    tabs->setObjectName(QStringLiteral("followTabs"));
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->addTab(S::current()->dynamics_home_attention_title());
    tabs->addTab(S::current()->dynamics_fan());
    return tabs;
}

} // namespace follow_view

FollowView::FollowView(int type, QString userId, QString name, QWidget *parent)
    : QWidget(parent), m_userId(std::move(userId)), m_name(std::move(name))
{
    setObjectName(QStringLiteral("FollowView"));
    const ThemeManager *manager = ThemeManager::instance();
    // The light theme stands in when no ThemeManager exists.
    const AppTheme &theme = manager ? manager->currentTheme() : theme_constants::lightTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.card);
    palette.setColor(QPalette::Base, theme.card);
    setPalette(palette);

    m_vm = new FollowVm(type, m_userId, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(m_name, this);
    m_navBar->setLeading(FNavBar::backButton());
    column->addWidget(m_navBar);
    m_tabs = follow_view::makeTabs(this, theme);
    // Selected before currentChanged is connected, so opening on the fans tab does not run onTab()
    // and load in addition to the refresh at the end.
    m_tabs->setCurrentIndex(m_vm->type());
    if (m_name.isEmpty()) {
        // No name to title the page: the tabs take the bar's middle, the search field stands under it.
        m_tabs->setParent(m_navBar);
        // The tabs are in no layout once they belong to the bar, so eventFilter() has to place
        // them whenever the bar is shown or resized.
        m_navBar->installEventFilter(this);
        auto *search = new QPushButton(S::current()->dynamics_search_people(), this);
        search->setIcon(people_tabs::icon(people_tabs::Icon::search, QColor(0x99, 0x99, 0x99)));
        search->setObjectName(QStringLiteral("followSearchField"));
        search->setCursor(Qt::PointingHandCursor);
        search->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 8px 14px; border: none;"
                           " border-radius: 16px; background: %1; color: #999999; }")
                .arg(theme.scaffoldBackground.name()));
        auto *searchRow = new QHBoxLayout();
        searchRow->setContentsMargins(16, 6, 16, 6);
        searchRow->addWidget(search);
        column->addLayout(searchRow);
        m_search = search;
        connect(search, &QPushButton::clicked, this, &FollowView::openSearch);
    } else {
        auto *tabsRow = new QHBoxLayout();
        tabsRow->addStretch(1);
        tabsRow->addWidget(m_tabs);
        tabsRow->addStretch(1);
        column->addLayout(tabsRow);
    }

    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("followList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view measures one row and uses its size for all, so the delegate has to give every row
    // the same height.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_model = new FollowUserModel(this);
    m_delegate = new FollowRowDelegate(FollowRowDelegate::Mode::list, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The pull's indicator does not wait for the lists: they show when their pages arrive.
    QPointer<FollowVm> vm(m_vm);
    // The coroutine ends without waiting for onRefresh(), which is what lets the indicator go. The
    // QPointer turns the action into a no-op when the view model is already gone.
    m_list->setRefreshAction([vm]() -> QCoro::Task<void> {
        if (vm)
            startDetached(vm->onRefresh(true), "FollowView.refresh");
        co_return;
    });
    column->addWidget(m_list, 1);

    // An avatar that finishes loading after its row was painted appears through this repaint.
    connect(m_delegate->avatars(), &RowAvatarCache::loaded, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this, &FollowView::onRegionClicked);
    // A change in the list of the other tab is ignored here; onTab() copies that list when its tab
    // is chosen.
    connect(m_vm, &FollowVm::listChanged, this, [this](FollowVm::Type type) {
        if (type == m_vm->type())
            showList();
    });
    connect(m_tabs, &QTabBar::currentChanged, this, &FollowView::onTab);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &FollowView::loadMoreAtEnd);
    startDetached(m_vm->onRefresh(true), "FollowView.init");
}

FollowView::~FollowView() = default;

// Centres the tabs in the bar: with a bar 400 wide and tabs 160 wide, x is (400 - 160) / 2 = 120.
// adjustSize() comes first because the position depends on the tabs' own size, and raise() keeps
// them above the bar's other children. The event is only observed, so the bar still handles it.
bool FollowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_navBar && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        m_tabs->adjustSize();
        m_tabs->move((m_navBar->width() - m_tabs->width()) / 2, (m_navBar->height() - m_tabs->height()) / 2);
        m_tabs->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Reads the type from the view model and not from the tab bar, so the view model must have the new
// type before this is called.
void FollowView::showList()
{
    m_model->syncUsers(m_vm->list(m_vm->type()));
}

void FollowView::onTab(int index)
{
    // QTabBar reports -1 when no tab is current; such an index must not be cast to a type.
    if (index != FollowVm::follows && index != FollowVm::fans)
        return;
    const auto type = FollowVm::Type(index);
    // Started before showList(), which depends on the view model's type. A QCoro task runs at once
    // up to its first suspension, so the part of onTap() before that point is done when showList()
    // reads the type.
    startDetached(m_vm->onTap(type), "FollowView.tab");
    showList();
}

// Runs on each scroll movement and asks for the next page only at the very end: with a maximum of
// 600, a value of 600 loads and 599 does not. A maximum of 0 means that the rows fit the view, and
// nothing is requested then.
void FollowView::loadMoreAtEnd()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() && m_vm->hasMore(m_vm->type()))
        startDetached(m_vm->onRefresh(false), "FollowView.loadMore");
}

// The search page receives this page's view model itself, so both work on the same FollowVm.
void FollowView::openSearch()
{
    startDetached(RouterManager::navigateTo(this, new SearchFollowBarDelegate(m_userId, m_vm->type(), m_vm)),
                  "FollowView.search");
}

void FollowView::onRegionClicked(const QModelIndex &index, const QString &region)
{
    const UserInfoListDetailEntity *user = m_model->userAt(index);
    if (!user)
        return;
    // Copied because the user pointer refers to the model's data, while the tasks below may go on
    // after the rows have changed.
    const QString userId = user->userId;
    if (region == QStringLiteral("follow")) {
        // The coroutine takes its values as parameters, which are kept in its frame. Captures
        // would live in the temporary lambda and be gone after this statement, while the task may
        // still be suspended.
        startDetached(
            [](QPointer<FollowVm> vm, QString id) -> QCoro::Task<void> {
                if (vm)
                    co_await vm->subscribeUser(id);
            }(m_vm, userId),
            "FollowView.follow");
        return;
    }
    // Every region other than the follow button opens the person's page.
    startDetached(OtherDynamicsPeopleInfoRouter::goToInfo(this, userId), "FollowView.person");
}
