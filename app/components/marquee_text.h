#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

// One line of text that runs sideways in an endless loop when it is wider than the widget: two copies
// side by side, 40 px apart, moving left at `speed` px per second, so the picture at the end of a loop is
// the one at its start. A text that fits stands still, left-aligned and vertically centred.
//
// Time comes from an injectable clock; the frame timer only asks for repaints, so the position at any
// moment is a function of the clock alone (tests move a manual clock and read the position).
class MarqueeText : public QWidget {
    Q_OBJECT
public:
    // Space between the end of one copy and the start of the next.
    static constexpr int kGap = 40;
    static constexpr int kMinLoopMs = 1000;
    static constexpr int kMaxLoopMs = 60000;
    // Repaint period while scrolling.
    static constexpr int kFrameMs = 16;

    // Monotonic milliseconds.
    using Clock = std::function<std::int64_t()>;

    explicit MarqueeText(const QString &text = QString(), double speed = 28, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // A new text lays out again; a change of the loop distance by 0.5 px or more restarts the loop.
    void setText(const QString &text);
    double speed() const { return m_speed; }
    void setSpeed(double speed);
    // Starts over as a new marquee: position 0, no remembered distance (a new announcement).
    void restart();

    // Tests: where time comes from (default: a steady timer started with the widget).
    void setClock(Clock clock);

    // The duration of one loop over `distance` px at `speed` px/s: rounded half away from zero, kept
    // within 1 s ... 60 s; a speed that is not above 0 counts as 1 px/s.
    static int loopDurationFor(double distance, double speed);

    bool isScrolling() const { return m_running; }
    // The loop distance (text width plus the gap) last applied; 0 before any.
    double distance() const { return m_lastDistance; }
    int loopDurationMs() const { return m_durationMs; }
    // The loop's progress in [0, 1) now.
    double value() const;
    // The left edges of the two copies now (only the first when still).
    double firstCopyX() const;
    double secondCopyX() const;
    // The text's one-line width in the widget's font.
    int textWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void relayout();
    void updateAnimation(double distance);
    void stopAnimation();
    std::int64_t now() const;

    QString m_text;
    double m_speed;
    Clock m_clock;
    QTimer m_frames;
    bool m_running = false;
    double m_lastDistance = 0;
    int m_durationMs = 0;
    // The loop runs from m_startValue at m_startedAt.
    double m_startValue = 0;
    std::int64_t m_startedAt = 0;
};
