/*
 * Shows the user's groups in two tabs and either opens the clicked group's chat or returns the
 * group to the caller. The page holds no list of its own: changing tabs filters the shared
 * GroupVm, and openRow looks the clicked row up there. The cached groups appear first, and a
 * detached reload then applies the filter again for the current tab.
 */
#include "app/views/chat/group/my_group.h"

#include <QHBoxLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/my_group_list.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

constexpr int kMyGroupTabHeight = 44;

// Reloads the cache; the shown tab follows the reload (not only the next tab change).
QCoro::Task<void> myGroupReload(QPointer<MyGroup> page)
{
    // The page may be closed during this wait, hence the QPointer. The tab is read afterwards: if
    // the user moved from tab 0 to 1 meanwhile, the filter uses 1.
    co_await GroupVm::instance().getGroupList();
    if (page)
        GroupVm::instance().filterGroupListByGroupId(page->currentTab());
}

} // namespace

MyGroup::MyGroup(bool selectMode, OpenConversationHandler onOpenConversation, QWidget *parent)
    : QWidget(parent), m_selectMode(selectMode), m_onOpenConversation(std::move(onOpenConversation))
{
    setObjectName(QStringLiteral("MyGroup"));
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(S::current()->contact_my_group(), this);
    m_navBar->setLeading(FNavBar::backButton());
    layout->addWidget(m_navBar);

    auto *tabBar = new QWidget(this);
    tabBar->setObjectName(QStringLiteral("myGroupTabs"));
    tabBar->setFixedHeight(kMyGroupTabHeight);
    auto *tabRow = new QHBoxLayout(tabBar);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    const QString labels[2] = {S::current()->contact_my_admin_group(), S::current()->contact_my_add_group()};
    for (int i = 0; i < 2; ++i) {
        auto *tab = new QPushButton(labels[i], tabBar);
        tab->setObjectName(QStringLiteral("myGroupTab%1").arg(i));
        tab->setFlat(true);
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(kMyGroupTabHeight);
        // Each arg call replaces the lowest remaining placeholder everywhere it occurs, so the
        // last one sets both the text and the underline of the checked tab.
        tab->setStyleSheet(
            QStringLiteral("QPushButton{border:none;background:%1;color:#999999;font-size:%2px;}"
                           "QPushButton:checked{color:%3;border-bottom:2px solid %3;}")
                .arg(theme.card.name(QColor::HexRgb))
                .arg(qRound(FStyle::fontSize16()))
                .arg(theme_constants::accentColor.name(QColor::HexRgb)));
        connect(tab, &QPushButton::clicked, this, [this, i] { setCurrentTab(i); });
        tabRow->addWidget(tab, 1);
        m_tabs[i] = tab;
    }
    m_tabs[0]->setChecked(true);
    layout->addWidget(tabBar);

    m_model = new MyGroupListModel(this);
    m_delegate = new MyGroupRowDelegate(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("myGroupList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all, so the delegate must keep every row at the same
    // height.
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, theme.card);
    m_list->setPalette(listPalette);
    layout->addWidget(m_list, 1);
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { openRow(index.row()); });

    // The cache as it is now, then again once the reload has answered.
    GroupVm::instance().filterGroupListByGroupId(0);
    startDetached(myGroupReload(QPointer<MyGroup>(this)), "MyGroup.getGroupList");
}

void MyGroup::setCurrentTab(int index)
{
    // Any index but 0 means the second tab; 5 and -1 both become 1.
    index = index == 0 ? 0 : 1;
    // Set even if the tab stays the same: the buttons are checkable, so clicking the active one
    // unchecks it, and returning earlier would leave no tab marked.
    m_tabs[0]->setChecked(index == 0);
    m_tabs[1]->setChecked(index == 1);
    if (index == m_tab)
        return;
    applyTab(index);
}

void MyGroup::applyTab(int index)
{
    m_tab = index;
    GroupVm::instance().filterGroupListByGroupId(index);
}

// Expects the rows on screen to be in the order of GroupVm's filtered list. An index outside it,
// for example after the list has shrunk, is ignored.
void MyGroup::openRow(int row)
{
    const QList<GroupInfoEntity> &list = GroupVm::instance().groupList();
    if (row < 0 || row >= list.size())
        return;
    // Copied, so that a reload replacing the shared list cannot affect the record in use.
    const GroupInfoEntity record = list.at(row);
    // Selecting closes this page with the record as its result and opens no chat. Without a
    // navigator nothing happens.
    if (m_selectMode) {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->removeRoute(this, QVariant::fromValue(record));
        return;
    }
    SessionEntity session;
    session.chatType = 2;
    session.id = record.gid();
    session.nickName = record.g_name;
    session.deleted = false;
    // The desktop layout gets the first chance, then the handler given to the constructor; a new
    // chat page is pushed only if neither takes the session.
    if (DesktopChatNavigation::open(this, session))
        return;
    if (m_onOpenConversation) {
        m_onOpenConversation(session);
        return;
    }
    RouterManager::open(this, new ChatGroup(QVariant::fromValue(session)));
}
