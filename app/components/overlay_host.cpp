/*
 * Keeps one content widget filling the host and lowest in the stacking order, so its sibling
 * overlays stay above it. setContent() swaps that widget, event() lowers it again as children
 * arrive, and resizeEvent() carries the host's size on.
 */
#include "app/components/overlay_host.h"

#include <QChildEvent>
#include <QEvent>

OverlayHost::OverlayHost(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("overlayHost"));
}

OverlayHost::~OverlayHost() = default;

void OverlayHost::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    // Stored before setParent(), whose child event already makes event() lower the new content.
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        // Reparenting hides a widget, so it has to be shown again.
        content->show();
    }
    keepOverlaysOnTop();
}

QWidget *OverlayHost::content() const
{
    return m_content.data();
}

void OverlayHost::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(rect());
    // The property is read at every resize; overlays without it keep their own geometry.
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w != m_content && w->property("overlayFillsHost").toBool())
            w->setGeometry(rect());
    }
}

bool OverlayHost::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        // The content must never cover an overlay, whatever order they were added in.
        if (m_content)
            m_content->lower();
    }
    return QWidget::event(event);
}

void OverlayHost::keepOverlaysOnTop()
{
    if (m_content)
        m_content->lower();
}
