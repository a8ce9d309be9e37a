#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/dynamics/entity/topic_entity.h"

class CirclePostDelegate;
class CircleSortVM;
class QAbstractButton;
class QLabel;
class QPushButton;
class RefreshListView;
struct CircleSignInReward;

namespace circle_sort_home_detail {
class HeaderBlock;
class AppBar;
} // namespace circle_sort_home_detail

// The home page of one circle: the header (picture, name, level, leader, follow or sign-in, description,
// linked groups), the announcement row and the sort row leading the circle's posts; the app bar over them
// darkens as the list scrolls; publish and refresh float at the right.
//
// Where the record came from decides what it may say about the user: a record of this user's own service
// lists is taken as it is, while one from a peer's chat card or a card chip (which holds only an id and a
// name) has its per-user fields (place, following, signed in) cleared until this user's details arrive. The
// management entry shows only for a leader or sub-leader by this user's service.
class CircleSortHome : public QWidget {
    Q_OBJECT
public:
    enum class Origin { service, peerCard, idOnly };
    using OnChange = std::function<void(std::optional<TopicEntity>)>;

    explicit CircleSortHome(TopicEntity topic, bool showChange = false, OnChange onChange = {},
                            Origin origin = Origin::service, QWidget *parent = nullptr);
    ~CircleSortHome() override;

    // The delay between closing the more sheet and showing the detail dialog; tests shorten it.
    static inline int detailDialogDelayMs = 100;
    // The scroll back to the top of the refresh button; tests shorten it.
    static inline int scrollToTopMs = 300;

    const TopicEntity &topic() const { return m_topic; }
    bool isLoading() const { return m_loading; }
    bool showChange() const { return m_showChange; }
    CircleSortVM *vm() const { return m_vm; }
    RefreshListView *list() const { return m_list; }
    CirclePostDelegate *delegate() const { return m_delegate; }
    double appBarOpacity() const { return m_appBarOpacity; }

    QAbstractButton *manageButton() const;
    QAbstractButton *searchButton() const;
    QAbstractButton *moreButton() const;
    QPushButton *followButton() const;
    QPushButton *levelBadge() const;
    QWidget *leaderRow() const;
    QLabel *nameLabel() const;
    QLabel *leaderNameLabel() const;
    QLabel *descriptionLabel() const;
    QPushButton *groupsEntry() const;
    QPushButton *announcementRow() const { return m_notice; }
    const QList<QPushButton *> &sortTabs() const { return m_tabs; }
    QPushButton *publishButton() const { return m_publish; }
    QPushButton *refreshButton() const { return m_refresh; }
    // "切换" at the bar's left of the circle tab's own circle (showChange); null otherwise.
    QAbstractButton *changeButton() const;
    // Shows another circle in place: its details and its posts in the sort chosen before.
    void switchCircle(const TopicEntity &circle);

    // The dialogs of the page, on the pane's or the root navigator.
    void showCircleAnnouncement();
    void showCircleDetail();
    // The more sheet: details, share, report, cancel.
    void showMoreSheet();

    // Opacity of the app bar for a scroll offset: a hundredth of it, 1 above 0.8, 0 below 0.
    static double opacityForOffset(int offset);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _fetchCircleDetail();
    QCoro::Task<void> openAnnouncement();
    QCoro::Task<void> follow();
    QCoro::Task<void> signIn();
    void showReward(const CircleSignInReward &reward);
    void handlePhotoClick();
    void onFollowOrSignIn();
    void onScrollToTop();
    void shareToChat();
    void report();
    void updateHeader();
    void updateTabs();
    void showLoading(bool loading);
    void applyThemeColours();
    void installChangeControl();
    void layoutOverlays();
    void setAppBarOpacity(double opacity);

    TopicEntity m_topic;
    bool m_showChange = false;
    OnChange m_onChange;
    bool m_loading = false;
    double m_appBarOpacity = 0;

    QWidget *m_loadingView = nullptr;
    QWidget *m_content = nullptr;
    RefreshListView *m_list = nullptr;
    CirclePostDelegate *m_delegate = nullptr;
    CircleSortVM *m_vm = nullptr;
    circle_sort_home_detail::HeaderBlock *m_header = nullptr;
    circle_sort_home_detail::AppBar *m_appBar = nullptr;
    QPushButton *m_notice = nullptr;
    QList<QPushButton *> m_tabs;
    QPushButton *m_publish = nullptr;
    QPushButton *m_refresh = nullptr;
};
