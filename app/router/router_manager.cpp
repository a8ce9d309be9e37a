#include "app/router/router_manager.h"

#include <QWidget>

#include "app/desktop/desktop_chat_navigation.h"
#include "app/router/desktop_chat_route.h"
#include "app/router/navigator.h"

PageResult RouterManager::open(QWidget *context, QWidget *page, bool replace)
{
    if (!page)
        return PageResult::completed();
    if (auto *chatRoute = dynamic_cast<DesktopChatRoute *>(page)) {
        if (const std::optional<SessionEntity> session = chatRoute->workspaceSession()) {
            if (DesktopChatNavigation::open(context, *session)) {
                // The pane builds its own chat page for the conversation.
                page->deleteLater();
                return PageResult::completed();
            }
        }
    }
    Navigator *nav = Navigator::of(context);
    if (!nav) {
        page->deleteLater();
        return PageResult::completed();
    }
    return replace ? nav->replacePage(page) : nav->pushPage(page);
}

QCoro::Task<std::optional<QVariant>> RouterManager::navigateTo(QWidget *context, QWidget *page, bool replace)
{
    PageResult result = open(context, page, replace);
    co_return co_await result;
}
