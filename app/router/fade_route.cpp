/*
 * Fades a page in on the context's navigator and awaits its result; with no navigator, the page is
 * deleted.
 */
#include "app/router/fade_route.h"

#include <QWidget>

#include "app/router/navigator.h"

QCoro::Task<std::optional<QVariant>> FadeRoute::push(QWidget *context, QWidget *page)
{
    Navigator *nav = Navigator::of(context);
    if (!nav) {
        delete page;
        co_return std::nullopt;
    }
    PageResult result = nav->pushPage(page, Navigator::Transition::fade);
    co_return co_await result;
}
