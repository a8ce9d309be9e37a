#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

#include "app/dynamics/entity/dynamics_detail_entity.h"

class CachedNetworkImage;
class ExpandableMoreTextField;
class HttpHeaderNetWorkImage;
class InteractionButton;
class VideoAuthorBlock;
class QLabel;
class QPushButton;
class QScrollArea;
class SpinKitCircle;
class VideoFeedHeader;
class VideoPlayer;
class VideoSurface;
class VisibilityWatcher;

// One page of the video feed: on black, the post's cover with a spinner, the video's frames over it once they
// come, the overlay slot, the header with its back button, and a half-transparent play icon while paused. The
// page owns its player, made when the page is built or shown for another post and released when either goes.
class ShortVideoItem : public QWidget {
    Q_OBJECT
public:
    ShortVideoItem(std::shared_ptr<DynamicsDetailEntity> post, bool active, QWidget *parent = nullptr);
    ~ShortVideoItem() override;

    // The second address when there are two or more and it is not empty, else the first, else none.
    static QString videoUrlOf(const DynamicsDetailEntity &post);
    // Shows `post` instead, as a page built for it would: its cover, its author, a new player for its video
    // (the old one released), neither playing nor paused. The feed then shows the overlay's state.
    void bind(std::shared_ptr<DynamicsDetailEntity> post, bool active);
    static QString coverUrlOf(const DynamicsDetailEntity &post);

    const std::shared_ptr<DynamicsDetailEntity> &post() const { return m_post; }
    std::int64_t postId() const { return m_post->id.value_or(0); }
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }

    void pause();
    void resume();
    // A tap on the page (the pager reports it): pauses a playing page, resumes a paused one.
    void clickPlay();
    // The page's own visible share: 0 pauses; above half resumes an active page that was not paused.
    void onVisibilityChanged(double fraction);

    bool isPlaying() const { return m_isPlaying; }
    bool isPaused() const { return m_isPaused; }
    bool showsPlayIcon() const { return m_showPlay; }
    VideoPlayer *player() const { return m_player.get(); }
    VideoSurface *surface() const { return m_surface; }
    SpinKitCircle *spinner() const { return m_spinner; }
    CachedNetworkImage *cover() const { return m_cover; }
    QWidget *overlaySlot() const { return m_overlay; }
    VideoFeedHeader *header() const { return m_header; }
    VisibilityWatcher *visibilityWatcher() const { return m_watcher; }
    QRect playIconRect() const;
    QWidget *playIcon() const { return m_playIcon; }

    // The overlay: the page's own post gives the avatar, the nickname, the like icon and count and the
    // comment count; the feed's current post (null when none) gives the title, the text, the goods link, the
    // follow state and the collect icon and count.
    void showState(const DynamicsDetailEntity *current);
    VideoAuthorBlock *authorBlock() const { return m_author; }
    HttpHeaderNetWorkImage *avatar() const;
    QLabel *nickname() const;
    QPushButton *followButton() const;
    QLabel *title() const;
    ExpandableMoreTextField *content() const;
    QScrollArea *contentBox() const;
    InteractionButton *likeButton() const { return m_like; }
    InteractionButton *commentButton() const { return m_comment; }
    InteractionButton *collectButton() const { return m_collect; }
    InteractionButton *moreButton() const { return m_more; }
    QWidget *goodsLink() const { return m_goods; }
    QLabel *goodsName() const { return m_goodsName; }

signals:
    void backRequested();
    // Taps on the overlay; the feed checks the sign-in and acts.
    void avatarTapped();
    void followTapped();
    void likeTapped();
    void commentTapped();
    void collectTapped();
    void moreTapped();
    void goodsTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> _initController();
    void setPlaying(bool playing);
    void updateSpinner();
    void showCover();
    void buildOverlay();
    void layoutOverlay();

    std::shared_ptr<DynamicsDetailEntity> m_post;
    bool m_active = false;
    bool m_isPlaying = false;
    bool m_isPaused = false;
    bool m_showPlay = false;
    quint64 m_binding = 0; // counts the posts shown: a player opened for an earlier one is not this one's
    std::unique_ptr<VideoPlayer> m_player;
    CachedNetworkImage *m_cover = nullptr;
    VideoSurface *m_surface = nullptr;
    SpinKitCircle *m_spinner = nullptr;
    QWidget *m_overlay = nullptr;
    VideoFeedHeader *m_header = nullptr;
    QWidget *m_playIcon = nullptr;
    VisibilityWatcher *m_watcher = nullptr;
    VideoAuthorBlock *m_author = nullptr;
    QWidget *m_goods = nullptr;
    CachedNetworkImage *m_goodsImage = nullptr;
    QLabel *m_goodsName = nullptr;
    QWidget *m_buttonColumn = nullptr;
    InteractionButton *m_like = nullptr;
    InteractionButton *m_comment = nullptr;
    InteractionButton *m_collect = nullptr;
    InteractionButton *m_more = nullptr;
};
