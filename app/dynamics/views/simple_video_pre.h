#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <memory>

class SpinKitCircle;
class QToolButton;
class VideoPlaybackService;

// The seek bar of the video preview: the played share of the total, a knob to drag. A drag asks for the
// position at the share where it is dropped; nothing is asked while the total is unknown.
class VideoSeekBar : public QWidget {
    Q_OBJECT
public:
    explicit VideoSeekBar(QWidget *parent = nullptr);

    void setTotal(qint64 totalMs);
    void setPosition(qint64 positionMs);
    qint64 total() const { return m_total; }
    qint64 position() const { return m_position; }
    bool isDragging() const { return m_dragging; }
    QSize sizeHint() const override { return {200, 32}; }

signals:
    void seekRequested(qint64 positionMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double shareAt(double x) const;
    QRectF track() const;

    qint64 m_total = 0;
    qint64 m_position = 0;
    bool m_dragging = false;
    double m_dragShare = 0;
};

// The round play/pause button: a play icon while paused, a pause icon while playing.
class VideoPlayPauseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VideoPlayPauseButton(QWidget *parent = nullptr);
    void setShowsPlay(bool showsPlay);
    bool showsPlay() const { return m_showsPlay; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsPlay = false;
};

// A full-page preview of a picked video (a local path or a web address): a spinner until the player is
// ready, then the video in a loop, centred in a square, with play/pause and a seek bar along the bottom.
class SimpleVideoPre : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomReserve = 56;
    static constexpr const char *kBackIcon = ":/assets/images/icon_go_back.png";

    explicit SimpleVideoPre(QString urlOrPath, QWidget *parent = nullptr);
    // Pauses and releases the player.
    ~SimpleVideoPre() override;

    const QString &source() const { return m_source; }
    bool isInitialized() const { return m_initialized; }
    bool isPaused() const { return m_paused; }
    qint64 position() const { return m_position; }
    VideoPlaybackService *player() const { return m_player.get(); }

    QToolButton *backButton() const { return m_back; }
    SpinKitCircle *spinner() const { return m_spinner; }
    QWidget *bottomBar() const { return m_bar; }
    VideoPlayPauseButton *playButton() const { return m_playButton; }
    VideoSeekBar *seekBar() const { return m_seekBar; }
    // Where the current frame is painted: fitted into the centred square.
    QRect videoRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onInitialized();
    void onPlayerChanged();
    void togglePlay();
    void relayout();

    QString m_source;
    std::unique_ptr<VideoPlaybackService> m_player;
    bool m_initialized = false;
    bool m_paused = false;
    qint64 m_position = 0;
    QToolButton *m_back = nullptr;
    SpinKitCircle *m_spinner = nullptr;
    QWidget *m_bar = nullptr;
    VideoPlayPauseButton *m_playButton = nullptr;
    VideoSeekBar *m_seekBar = nullptr;
};
