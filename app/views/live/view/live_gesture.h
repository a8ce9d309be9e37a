#pragma once

#include <QPointF>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace live {

// Turns quick taps on the live screen into likes. The first tap of a sequence is a single tap unless a
// second follows within the tap window; the second opens the like window, and from then on every tap
// releases a heart where it landed. Hearts are counted and handed to `onSendFavorites` in one batch once
// the taps pause. Presses reach it from the whole surface of its child except where a child takes them
// (buttons, the chat list). Timers run on ui_clock.
class LiveGesture : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTapWindow{300};
    static constexpr std::chrono::milliseconds kLikeWindow{1200};
    static constexpr std::chrono::milliseconds kBatchDelay{500};
    // How far a pressed pointer may travel before the press counts as cancelled.
    static constexpr int kMoveSlop = 8;

    struct Heart {
        std::int64_t id;
        QPointF point;
    };

    LiveGesture(QWidget *child, std::function<void()> onAddFavorite, std::function<void()> onSingleTap,
                std::function<void(std::int64_t)> onSendFavorites, QWidget *parent = nullptr);
    // Hands over the likes not yet sent.
    ~LiveGesture() override;

    QWidget *child() const { return m_child; }
    const std::vector<Heart> &hearts() const { return m_hearts; }
    // Likes counted and not yet handed over.
    std::int64_t favoriteCount() const { return m_favoriteCount; }
    bool likeWindowOpen() const { return m_window; }

    // A press at `point` (in this widget's coordinates) and the loss of a press.
    void press(QPointF point);
    void cancel();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addHeart(QPointF point);
    void handOver();
    void resetTaps();
    void armTapTimer(std::chrono::milliseconds delay);
    void armBatchTimer();

    QWidget *m_child;
    std::function<void()> m_onAddFavorite;
    std::function<void()> m_onSingleTap;
    std::function<void(std::int64_t)> m_onSendFavorites;
    int m_taps = 0;
    bool m_window = false;
    std::int64_t m_favoriteCount = 0;
    std::int64_t m_nextId = 0;
    std::vector<Heart> m_hearts;
    // Deleting a timer's context cancels it.
    std::unique_ptr<QObject> m_tapTimer;
    std::unique_ptr<QObject> m_batchTimer;
    bool m_pressed = false;
    QPointF m_pressPoint;
};

// A heart released by a like: it pops in, floats for a while and grows as it fades out, tilted a little at
// random. 1600 ms on ui_clock, then it deletes itself. Its widget is larger than the heart so the growth
// and the tilt stay inside; the heart's own 100 px box has its top left at (x − 50, y − 50).
class TikTokFavoriteAnimationIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{1600};
    static constexpr std::chrono::milliseconds kFrame{16};
    static constexpr int kSize = 100;

    TikTokFavoriteAnimationIcon(std::int64_t id, QPointF point, QWidget *parent);

    std::int64_t id() const { return m_id; }
    QPointF point() const { return m_point; }
    // The animation's progress, 0 to 1.
    double t() const { return m_t; }
    double angle() const { return m_angle; }
    static double scaleAt(double t);
    static double opacityAt(double t);

signals:
    void finished(std::int64_t id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    std::int64_t m_id;
    QPointF m_point;
    double m_t = 0;
    double m_angle = 0;
    std::chrono::milliseconds m_elapsed{0};
};

} // namespace live
