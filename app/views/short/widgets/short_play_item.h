#pragma once

#include <QPointer>
#include <QWidget>

#include "app/views/short/entity/short_episode_detail_entity.h"

class InteractionButton;
class QLabel;
class QPushButton;
class QToolButton;
class ShortPlayController;
class SpinKitCircle;
class VideoAuthorBlock;
class VideoPlayer;
class VideoSurface;

// One page of the episode pager: the episode's video on black, a white spinner until its first frame (also
// while there is no player yet), and a back button in every state. Over the video: the drama's author with
// the follow button and the drama's intro (bottom left), the column of like, comment, collect and share
// (bottom right), the time row while the page is paused, and the bottom bar naming the drama and its
// episode count. An episode that cannot be played keeps all of that, so the user can like, comment or pick
// another episode, and says in the middle that it failed instead of spinning. Taps are the pager's to
// handle.
class ShortPlayItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackSize = 40;
    static constexpr const char *kBackIcon = ":/assets/images/icon_go_back.png";
    static constexpr int kBottomBarHeight = 48;

    ShortPlayItem(ShortEpisodeDetailEntity episode, VideoPlayer *player, ShortPlayController *controller,
                  QWidget *parent = nullptr);

    const ShortEpisodeDetailEntity &episode() const { return m_episode; }
    // The page's episode read again (its like changed); the page keeps its player.
    void setEpisode(const ShortEpisodeDetailEntity &episode);
    VideoPlayer *player() const;
    // Shows another player's frames (none: black with the spinner).
    void setPlayer(VideoPlayer *player);
    // The episode's player could not be made (the pager's word); a player that reports an error counts too.
    void setFailed(bool failed);
    // The page says that its episode cannot be played.
    bool showsFailure() const;
    // A paused page shows the time row.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // The overlay again from the page's episode, the controller's current episode and its drama.
    void showState();

    // Whole minutes and whole seconds, each modulo 60 and two digits: 0 -> "00:00", 65 -> "01:05",
    // 3725 -> "02:05" (hours are dropped).
    static QString clockText(qint64 seconds);

    VideoSurface *surface() const { return m_surface; }
    SpinKitCircle *spinner() const { return m_spinner; }
    QLabel *failureText() const { return m_failure; }
    QToolButton *backButton() const { return m_back; }
    VideoAuthorBlock *authorBlock() const { return m_author; }
    InteractionButton *likeButton() const { return m_like; }
    InteractionButton *commentButton() const { return m_comment; }
    InteractionButton *collectButton() const { return m_collect; }
    InteractionButton *shareButton() const { return m_share; }
    QWidget *timeRow() const { return m_timeRow; }
    QLabel *positionText() const { return m_position; }
    QLabel *durationText() const { return m_duration; }
    QPushButton *bottomBar() const { return m_bottomBar; }
    QLabel *bottomBarName() const { return m_barName; }
    QLabel *bottomBarCount() const { return m_barCount; }

signals:
    void backRequested();
    void avatarTapped();
    void followTapped();
    void likeTapped();
    void commentTapped();
    void collectTapped();
    void shareTapped();
    void bottomBarTapped();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSpinner();
    // The overlay and the failure line for the page's state: loading (only the spinner and the way back),
    // ready or failed (the whole overlay).
    void applyForm();
    void updateTimes();
    void buildOverlay();
    void layoutOverlay();

    ShortEpisodeDetailEntity m_episode;
    QPointer<ShortPlayController> m_controller;
    QPointer<VideoPlayer> m_timedPlayer;
    bool m_paused = false;
    bool m_failed = false;
    bool m_playerFailed = false;
    QLabel *m_failure = nullptr;
    VideoSurface *m_surface = nullptr;
    SpinKitCircle *m_spinner = nullptr;
    QToolButton *m_back = nullptr;
    VideoAuthorBlock *m_author = nullptr;
    QWidget *m_buttonColumn = nullptr;
    InteractionButton *m_like = nullptr;
    InteractionButton *m_comment = nullptr;
    InteractionButton *m_collect = nullptr;
    InteractionButton *m_share = nullptr;
    QWidget *m_timeRow = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_duration = nullptr;
    QPushButton *m_bottomBar = nullptr;
    QLabel *m_barName = nullptr;
    QLabel *m_barCount = nullptr;
};
