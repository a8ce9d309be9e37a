#pragma once

#include <QString>
#include <QWidget>

#include "app/dynamics/entity/dynamics_user_home_info.h"

class FNavBar;
class OtherDynamicPeopleInfoVm;
class PostGridModel;
class PostGridView;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabBar;

// A person's dynamics page, opened with the person's id and the counters its router loaded: a header
// with the person (avatar, name, account, signature, sex and age), their counters, the follow switch and
// a chat shortcut for someone else, then tabs of the person's posts, the fan groups they own and the
// posts they collected.
class OtherDynamicsPeopleInfo : public QWidget {
    Q_OBJECT
public:
    OtherDynamicsPeopleInfo(QString userId, DynamicsUserHomeInfo counters, QWidget *parent = nullptr);
    ~OtherDynamicsPeopleInfo() override;

    const QString &userId() const { return m_userId; }
    const DynamicsUserHomeInfo &counters() const;
    OtherDynamicPeopleInfoVm *vm() const { return m_vm; }
    FNavBar *navBar() const { return m_navBar; }
    // "关注 n  粉丝 n  获赞 n" as shown.
    QLabel *countersLabel() const { return m_countersLabel; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *accountLabel() const { return m_account; }
    QLabel *signLabel() const { return m_sign; }
    QLabel *sexLabel() const { return m_sex; }
    // Shown for someone else only.
    QPushButton *followButton() const { return m_follow; }
    QPushButton *chatButton() const { return m_chat; }
    QTabBar *tabBar() const { return m_tabs; }
    PostGridView *postsGrid() const { return m_postsGrid; }
    PostGridView *collectsGrid() const { return m_collectsGrid; }
    QListWidget *fanGroupsList() const { return m_fanGroups; }

private:
    void showPerson();
    void showCounters();
    void showPosts();
    void showCollects();
    void showFanGroups();
    void onTab(int index);
    void openChat();

    QString m_userId;
    OtherDynamicPeopleInfoVm *m_vm = nullptr;
    FNavBar *m_navBar = nullptr;
    QWidget *m_avatarSlot = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_account = nullptr;
    QLabel *m_sign = nullptr;
    QLabel *m_sex = nullptr;
    QLabel *m_countersLabel = nullptr;
    QPushButton *m_follow = nullptr;
    QPushButton *m_chat = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    PostGridModel *m_postsModel = nullptr;
    PostGridModel *m_collectsModel = nullptr;
    PostGridView *m_postsGrid = nullptr;
    PostGridView *m_collectsGrid = nullptr;
    QListWidget *m_fanGroups = nullptr;
};
