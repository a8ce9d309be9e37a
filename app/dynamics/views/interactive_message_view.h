#pragma once

#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

struct MyCommentEntity;
class FNavBar;
class InteractionTabBar;
class InteractiveMessageDelegate;
class InteractiveMessageVm;
class RefreshListView;

// The interaction notices: likes received, comments received and mentions, in three tabs whose badges show
// FriendVm's unread counters. Choosing a tab zeroes its counter locally and loads its first page; a row
// opens its post or its author's profile. The contact page's "互动通知" row opens it.
class InteractiveMessageView : public QWidget {
    Q_OBJECT
public:
    explicit InteractiveMessageView(QWidget *parent = nullptr);
    ~InteractiveMessageView() override;

    InteractiveMessageVm *vm() const { return m_vm; }
    FNavBar *navBar() const { return m_navBar; }
    InteractionTabBar *tabBar() const { return m_tabs; }
    RefreshListView *list() const { return m_list; }
    InteractiveMessageDelegate *delegate() const { return m_delegate; }

    // Opens the post a notice concerns: the video pager for a video post (after asking for it), the circle
    // post page for a post without a title, else the post page. Nothing for a notice without a post id.
    QCoro::Task<void> _openPostDetail(MyCommentEntity message);
    // The profile of the user, when the trimmed id is not empty.
    void _openUserProfile(const QString &userId);
    // What a click on `region` of a row does (the list's delegate reports clicks here).
    void onRegionClicked(const QModelIndex &index, const QString &region);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void onTabChanged(int index);
    void rebuildBadges();

    InteractiveMessageVm *m_vm = nullptr;
    FNavBar *m_navBar = nullptr;
    InteractionTabBar *m_tabs = nullptr;
    RefreshListView *m_list = nullptr;
    InteractiveMessageDelegate *m_delegate = nullptr;
};
