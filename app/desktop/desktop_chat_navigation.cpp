/*
 * Routes a request to open a conversation up the widget tree to the closest enclosing scope, whose
 * handler shows it. openPage extracts the session from a page and passes it to open(); both return
 * false when nothing was handed over. The widget also keeps a single child filling its area.
 */
#include "app/desktop/desktop_chat_navigation.h"

#include "app/router/desktop_chat_route.h"

DesktopChatNavigation::DesktopChatNavigation(OpenHandler onOpen, QWidget *parent)
    : QWidget(parent), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("desktopChatNavigation"));
}

void DesktopChatNavigation::setOnOpen(OpenHandler onOpen)
{
    m_onOpen = std::move(onOpen);
}

void DesktopChatNavigation::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    // The previous child is destroyed at once, so pointers to it become invalid; the early return
    // above keeps the current child from being deleted when it is set again.
    delete m_child;
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
}

bool DesktopChatNavigation::open(QWidget *context, const SessionEntity &session)
{
    DesktopChatNavigation *scope = nullptr;
    // The search starts at `context` itself and stops at the first scope, even if that one has no
    // handler; outer scopes are not tried.
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if ((scope = qobject_cast<DesktopChatNavigation *>(w)))
            break;
    }
    if (!scope || !scope->m_onOpen)
        return false;
    if (session.idText().isEmpty())
        return false;
    if (!session.chatType || (*session.chatType != 0 && *session.chatType != 2 && *session.chatType != 3))
        return false;
    scope->m_onOpen(session);
    return true;
}

bool DesktopChatNavigation::openPage(QWidget *context, QWidget *page)
{
    const auto *chatRoute = dynamic_cast<const DesktopChatRoute *>(page);
    if (!chatRoute)
        return false;
    const std::optional<SessionEntity> session = chatRoute->workspaceSession();
    return session && open(context, *session);
}

void DesktopChatNavigation::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(rect());
}
