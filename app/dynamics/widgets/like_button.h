#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

// The post page's like button, drawn by LikeButtonPainter. A tap hands the current state to the owner,
// whose answer becomes the new state (a refused or signed-out tap answers the old one); one tap at a time.
class LikeButton : public QWidget {
    Q_OBJECT
public:
    using Ask = std::function<QCoro::Task<bool>(bool liked)>;

    explicit LikeButton(Ask ask, QWidget *parent = nullptr);

    bool isLiked() const { return m_liked; }
    long long count() const { return m_count; }
    void setState(bool liked, long long count);
    // Runs a tap as the mouse would.
    void tap();

    QSize sizeHint() const override { return {44, 40}; }

signals:
    // The owner answered a tap (whether or not the state changed).
    void answered(bool liked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> runTap();

    Ask m_ask;
    bool m_liked = false;
    long long m_count = 0;
    bool m_busy = false;
};
