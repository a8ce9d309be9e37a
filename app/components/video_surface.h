#pragma once

#include <QPointer>
#include <QWidget>

class VideoPlayer;

// Paints a player's newest frame whole inside its rect, centred on black, and repaints only when the player
// has a new frame. Without a player (or before its first frame) it is plain black.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget *parent = nullptr);

    void setPlayer(VideoPlayer *player);
    // Without a fill, the surface leaves what lies below it (a cover) showing until the first frame.
    void setFillsBackground(bool fills);
    VideoPlayer *player() const { return m_player; }
    // Whether the player has handed over a frame since it was set.
    bool hasFrame() const { return m_hasFrame; }
    // Where the current frame is drawn; empty without one.
    QRect frameRect() const;

signals:
    // The first frame of the player arrived.
    void firstFrame();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFrame();

    QPointer<VideoPlayer> m_player;
    bool m_hasFrame = false;
    bool m_fills = true;
};
