#include "app/router/router_manager.h"

#include <QWidget>

#include "app/router/navigator.h"
#include "engine/process_state.h"

namespace {

RouterManager::DetailPaneOpener &detailPaneOpener()
{
    static RouterManager::DetailPaneOpener opener;
    return opener;
}

PROCESS_STATE_RESET("RouterManager", [] { detailPaneOpener() = nullptr; });

} // namespace

void RouterManager::setDetailPaneOpener(DetailPaneOpener opener)
{
    detailPaneOpener() = std::move(opener);
}

PageResult RouterManager::open(QWidget *context, QWidget *page, bool replace)
{
    if (!page)
        return PageResult::completed();
    // A copy, so an opener that reinstalls openers while it runs is not destroyed under its own feet.
    if (const DetailPaneOpener opener = detailPaneOpener(); opener && opener(context, page)) {
        // The pane builds its own chat page for the conversation.
        page->deleteLater();
        return PageResult::completed();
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
