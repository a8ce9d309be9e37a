#pragma once

#include <QWidget>

class QToolButton;

// The top of a video-post page: a back button below the top inset.
class VideoFeedHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopInset = 8;
    static constexpr int kHeight = 48;

    explicit VideoFeedHeader(QWidget *parent = nullptr);
    QToolButton *backButton() const { return m_back; }

signals:
    void backRequested();

private:
    QToolButton *m_back = nullptr;
};
