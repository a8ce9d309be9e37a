#pragma once

#include <QWidget>

#include "app/views/short/entity/short_episode_detail_entity.h"

class QToolButton;
class ShortPlayController;
class SpinKitCircle;
class VideoPlayer;
class VideoSurface;

// One page of the episode pager: the episode's video on black, a white spinner until its first frame (also
// while there is no player yet), and a back button in every state.
class ShortPlayItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackSize = 40;
    static constexpr const char *kBackIcon = ":/assets/images/icon_go_back.png";

    ShortPlayItem(ShortEpisodeDetailEntity episode, VideoPlayer *player, ShortPlayController *controller,
                  QWidget *parent = nullptr);

    const ShortEpisodeDetailEntity &episode() const { return m_episode; }
    VideoPlayer *player() const;
    // Shows another player's frames (none: black with the spinner).
    void setPlayer(VideoPlayer *player);
    VideoSurface *surface() const { return m_surface; }
    SpinKitCircle *spinner() const { return m_spinner; }
    QToolButton *backButton() const { return m_back; }

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSpinner();

    ShortEpisodeDetailEntity m_episode;
    ShortPlayController *m_controller;
    VideoSurface *m_surface = nullptr;
    SpinKitCircle *m_spinner = nullptr;
    QToolButton *m_back = nullptr;
};
