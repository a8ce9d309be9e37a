#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/dynamics_user_home_info.h"

class FanGroupDelegate;
class FanGroupModel;
class OtherDynamicPeopleInfoVm;
class PostGridModel;
class PostGridView;
class QLabel;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;
class RefreshListView;

// A person's dynamics page, opened with the person's id and the counters its router loaded: a header
// with the person (avatar, name, account, signature, sex and age), their counters (each opening its list
// or the likes dialog), the follow switch and a chat shortcut for someone else, then tabs of the person's
// posts, the fan groups they own and the posts they collected. The header scrolls up under the app bar
// before the tab's list does; the tab bar then stays under the bar, which darkens as the header goes.
class OtherDynamicsPeopleInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppBarHeight = 50;
    static constexpr int kTabBarHeight = 44;
    static constexpr int kHeaderHeight = 320;
    // How long a tab change takes to settle; a change and its return within it report only the tab
    // settled on (tests shorten it).
    static int settleMs;

    // Opens the dynamics search over one person's posts (kind 10) or collects (kind 12). The app installs
    // it once; without one the page shows no search icon.
    using SearchOpener = std::function<void(QWidget *context, int kind, const QString &userId)>;
    static void setSearchOpener(SearchOpener opener);

    OtherDynamicsPeopleInfo(QString userId, DynamicsUserHomeInfo counters, QWidget *parent = nullptr);
    ~OtherDynamicsPeopleInfo() override;

    const QString &userId() const { return m_userId; }
    const DynamicsUserHomeInfo &counters() const;
    OtherDynamicPeopleInfoVm *vm() const { return m_vm; }
    QWidget *appBar() const { return m_appBar; }
    QToolButton *moreButton() const { return m_more; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *accountLabel() const { return m_account; }
    QLabel *signLabel() const { return m_sign; }
    QLabel *sexLabel() const { return m_sex; }
    // The counters: follows, fans, likes received ("number\nlabel").
    QPushButton *followsCounter() const { return m_counters[0]; }
    QPushButton *fansCounter() const { return m_counters[1]; }
    QPushButton *likesCounter() const { return m_counters[2]; }
    // Shown for someone else only.
    QPushButton *followButton() const { return m_follow; }
    QPushButton *chatButton() const { return m_chat; }
    QTabBar *tabBar() const { return m_tabs; }
    QToolButton *searchButton() const { return m_search; }
    // The search kind the icon opens now: 12 on the collects, else 10.
    int searchKind() const;
    PostGridView *postsGrid() const { return m_postsGrid; }
    PostGridView *collectsGrid() const { return m_collectsGrid; }
    RefreshListView *fanGroupsList() const { return m_fanGroups; }
    FanGroupModel *fanGroupsModel() const { return m_fanGroupsModel; }

    // How far the header has gone up under the app bar (0 ... kHeaderHeight - kAppBarHeight).
    int headerOffset() const { return m_headerOffset; }
    // Scrolls the page by `dy` pixels (down when positive): the header first, then the tab's list; up, the
    // list first, then the header.
    void scrollPage(int dy);

    void openFollows(int type);
    void showZanDialog();
    void showReportPanel();
    void openSearch();
    void onFanGroupClicked(const QModelIndex &index, const QString &region);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPerson();
    void showCounters();
    void showPosts();
    void showCollects();
    void showFanGroups();
    void onTab(int index);
    void onTabSettled();
    void openChat();
    void placeParts();
    void setHeaderOffset(int offset);
    QWidget *currentList() const;
    QCoro::Task<void> refreshPage();

    QString m_userId;
    OtherDynamicPeopleInfoVm *m_vm = nullptr;
    QWidget *m_appBar = nullptr;
    QToolButton *m_more = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_sign = nullptr;
    QLabel *m_sex = nullptr;
    QPushButton *m_counters[3] = {nullptr, nullptr, nullptr};
    QPushButton *m_follow = nullptr;
    QPushButton *m_chat = nullptr;
    QWidget *m_tabRow = nullptr;
    QTabBar *m_tabs = nullptr;
    QToolButton *m_search = nullptr;
    QStackedWidget *m_pages = nullptr;
    PostGridModel *m_postsModel = nullptr;
    PostGridModel *m_collectsModel = nullptr;
    PostGridView *m_postsGrid = nullptr;
    PostGridView *m_collectsGrid = nullptr;
    RefreshListView *m_fanGroups = nullptr;
    FanGroupModel *m_fanGroupsModel = nullptr;
    FanGroupDelegate *m_fanGroupsDelegate = nullptr;
    int m_headerOffset = 0;
    QTimer *m_settle = nullptr;
};
