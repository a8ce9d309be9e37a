#include "app/dynamics/widgets/like_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "app/dynamics/widgets/like_button_painter.h"
#include "app/utils/detached_task.h"

LikeButton::LikeButton(Ask ask, QWidget *parent) : QWidget(parent), m_ask(std::move(ask))
{
    setObjectName(QStringLiteral("LikeButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void LikeButton::setState(bool liked, long long count)
{
    m_liked = liked;
    m_count = count;
    update();
}

void LikeButton::tap()
{
    if (m_busy || !m_ask)
        return;
    startDetached(runTap(), "LikeButton.tap");
}

QCoro::Task<void> LikeButton::runTap()
{
    QPointer<LikeButton> self(this);
    m_busy = true;
    const bool before = m_liked;
    const bool after = co_await m_ask(before);
    if (!self)
        co_return;
    m_busy = false;
    if (after != before) {
        m_liked = after;
        m_count = std::max(0LL, m_count + (after ? 1 : -1));
        update();
    }
    emit answered(m_liked);
}

void LikeButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    LikeButtonPainter::paint(painter, rect(), m_liked, m_count, text, text);
}

void LikeButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}
