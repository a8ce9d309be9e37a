#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <chrono>

// A speaker's face with growing rings around it: the child sits centred in a box 15 larger than `size`;
// while `isSpeaking` five rings, a fifth of a cycle or so apart, grow from the face outwards and fade. The
// cycle runs on ui_clock (tests move it by hand); only the rings repaint on its frames.
class SpeakingAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExtra = 15;
    static inline std::chrono::milliseconds cycle{1200};
    static inline std::chrono::milliseconds framePeriod{16};
    static constexpr std::array<double, 5> kOffsets{0.0, 0.3, 0.6, 0.8, 1.0};

    SpeakingAnimation(QWidget *child, bool isSpeaking, const QString &borderColor, int size,
                      QWidget *parent = nullptr);

    // The ring colour of a border colour as the service sends it: "#" marks dropped, six hex digits read as
    // an opaque RGB colour; anything else is the default blue.
    static QColor ringColor(const QString &borderColor);
    // Where each ring stands (0 … 1) at cycle value `v`.
    static std::array<double, 5> phases(double v);

    // Turning it on starts the cycle from 0, turning it off stops and resets it; the same value changes
    // nothing.
    void setSpeaking(bool speaking);
    bool isSpeaking() const { return m_speaking; }
    void setBorderColor(const QString &borderColor);
    QColor color() const { return m_color; }
    // The cycle's value, 0 … 1.
    double value() const;
    int faceSize() const { return m_size; }
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void armFrame();
    void frame();

    QPointer<QWidget> m_child;
    int m_size;
    bool m_speaking = false;
    QColor m_color;
    std::chrono::milliseconds m_elapsed{0};
    // Bumped at each start and stop: a frame armed for an earlier run does nothing.
    quint64 m_run = 0;
};
