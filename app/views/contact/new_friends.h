#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>

class ContactViewModel;
class DesktopScrollRegion;
class FNavBar;
class QListView;
class RowDelegate;

// The friend requests waiting for the signed-in user's answer ("新的朋友"), each with "同意" and "拒绝".
// Accepting asks the service whether the friendship may be made, then answers over the IM link; refusing
// only answers over the IM link. An answer that cannot be written (no link) leaves the request listed and
// says so. The friend cache reloads `reloadDelay` after every answer; the page's own list after an accept.
class NewFriends : public QWidget {
    Q_OBJECT
public:
    // Tests shorten it; runs on ui_clock.
    static inline std::chrono::milliseconds reloadDelay{1000};
    static constexpr int kNameLimit = 8;

    explicit NewFriends(QWidget *parent = nullptr);
    ~NewFriends() override;

    ContactViewModel *viewModel() const { return m_vm; }
    FNavBar *navBar() const { return m_navBar; }
    QListView *list() const { return m_list; }
    // Regions of a row: "avatar", "name", "message", "time", "button:agree", "button:refuse".
    RowDelegate *delegate() const;

    QCoro::Task<void> agreeFriend(QString srcUserUid);
    QCoro::Task<void> refuseFriend(QString srcUserUid);

private:
    void onRegion(int row, const QString &region);
    // The friend cache and the pending count, one after the other.
    static QCoro::Task<void> reloadFriendCache();

    ContactViewModel *m_vm = nullptr;
    FNavBar *m_navBar = nullptr;
    DesktopScrollRegion *m_region = nullptr;
    QListView *m_list = nullptr;
};
