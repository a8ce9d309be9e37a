#include "app/desktop/desktop_scroll_region.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
constexpr int kBarWidth = 8;
}

DesktopScrollRegion::DesktopScrollRegion(Builder builder, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DesktopScrollRegion"));
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("desktopScrollBar"));
    m_view = builder ? builder(this, m_bar) : nullptr;
    if (!m_view)
        return;
    m_view->setParent(this);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->installEventFilter(this);
    m_bar->raise();

    // The region's bar and the view's own (hidden) bar move together.
    QScrollBar *inner = m_view->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this] { syncFromView(); });
    connect(inner, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    syncFromView();
}

QSize DesktopScrollRegion::sizeHint() const
{
    return m_view ? m_view->sizeHint() : QWidget::sizeHint();
}

QSize DesktopScrollRegion::minimumSizeHint() const
{
    return QSize(kBarWidth, kBarWidth);
}

void DesktopScrollRegion::syncFromView()
{
    if (!m_view)
        return;
    const QScrollBar *inner = m_view->verticalScrollBar();
    m_bar->setRange(inner->minimum(), inner->maximum());
    m_bar->setPageStep(inner->pageStep());
    m_bar->setSingleStep(inner->singleStep());
    m_bar->setValue(inner->value());
    // Shown whenever there is something to scroll; it does not fade away.
    m_bar->setVisible(inner->maximum() > inner->minimum());
}

void DesktopScrollRegion::resizeEvent(QResizeEvent *)
{
    if (m_view)
        m_view->setGeometry(rect());
    layoutBar();
}

void DesktopScrollRegion::layoutBar()
{
    m_bar->setGeometry(width() - kBarWidth, 0, kBarWidth, height());
    m_bar->raise();
}

bool DesktopScrollRegion::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view || watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressPos = m_lastPos = mouse->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint pos = mouse->globalPosition().toPoint();
        if (!m_dragging && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging) {
            const QPoint delta = pos - m_lastPos;
            m_lastPos = pos;
            // Content follows the pointer: dragging down shows what lies above.
            QScrollBar *vertical = m_view->verticalScrollBar();
            QScrollBar *horizontal = m_view->horizontalScrollBar();
            vertical->setValue(vertical->value() - delta.y());
            horizontal->setValue(horizontal->value() - delta.x());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool wasDragging = m_dragging;
        m_pressed = false;
        m_dragging = false;
        // A drag is no click on what lies under the pointer.
        if (wasDragging)
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
