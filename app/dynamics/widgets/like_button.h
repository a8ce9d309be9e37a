#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The post page's like button, drawn by LikeButtonPainter. A tap hands the current state to the owner,
// whose answer becomes the new state (a refused or signed-out tap answers the old one); one tap at a time.
// A tap that changes the state plays the animation: the heart beats for the whole length, and the count
// rolls in over the first half, only its changed digits moving. The frames run on ui_clock.
class LikeButton : public QWidget {
    Q_OBJECT
public:
    using Ask = std::function<QCoro::Task<bool>(bool liked)>;

    static constexpr int kAnimationMs = 1000;
    static constexpr int kFrameMs = 16;

    explicit LikeButton(Ask ask, QWidget *parent = nullptr);

    bool isLiked() const { return m_liked; }
    long long count() const { return m_count; }
    // The state as the owner holds it; no animation.
    void setState(bool liked, long long count);
    // Runs a tap as the mouse would.
    void tap();

    // The heart's length (kAnimationMs); the count takes half of it.
    void setAnimationMs(int ms) { m_animationMs = std::max(0, ms); }
    int animationMs() const { return m_animationMs; }
    // How far the heart's / the count's animation has run (0 ... 1), none when it is not running.
    std::optional<double> heartProgress() const;
    std::optional<double> countProgress() const;
    // The heart's scale now (1 at rest).
    double heartScale() const;
    // The count's digit places as they roll: the digits before and after (right-aligned, a space where a
    // number has no digit) and whether that place moves. Empty while the count does not roll.
    struct DigitPlace {
        QChar from;
        QChar to;
        bool moves = false;
    };
    QList<DigitPlace> rollingDigits() const;

    QSize sizeHint() const override { return {44, 40}; }

signals:
    // The owner answered a tap (whether or not the state changed).
    void answered(bool liked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> runTap();
    void startAnimation(long long fromCount);
    void tick();

    Ask m_ask;
    bool m_liked = false;
    long long m_count = 0;
    bool m_busy = false;
    int m_animationMs = kAnimationMs;
    // Time run since the animation started; none while it does not run.
    std::optional<int> m_elapsedMs;
    long long m_fromCount = 0;
    // Bumped by every start, so the frames of an earlier animation stop.
    int m_animationRun = 0;
};
