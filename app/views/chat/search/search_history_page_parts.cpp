/*
 * Two plain factory functions: each creates a widget parented to the caller's page, so Qt deletes
 * it with the page, while the delegate and the model stay with the caller, because a Qt item view
 * takes ownership of neither.
 */
#include "app/views/chat/search/search_history_page_parts.h"

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/views/chat/search/search_history_delegate.h"
#include "l10n/s.h"

namespace search_history_page_parts {

FNavBar *navBar(QWidget *page)
{
    auto *bar = new FNavBar(
        S::current()->contact_search_chat_history(), page);
    bar->setCenterTitle(true);
    bar->setLeading(FNavBar::backButton());
    return bar;
}

RefreshListView *resultList(QWidget *page, SearchHistoryDelegate *delegate, QAbstractItemModel *model,
                            std::function<void(int row)> tap)
{
    auto *list = new RefreshListView(page);
    list->setObjectName(QStringLiteral("results"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // The view measures one row and reuses that size, so the delegate must give each row the same
    // height.
    list->setUniformItemSizes(true);
    list->viewport()->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->setItemDelegate(delegate);
    list->setModel(model);
    QObject::connect(delegate, &SearchHistoryDelegate::picturesChanged, list->viewport(),
                     qOverload<>(&QWidget::update));
    // The page is the context object: the connection ends with it, so `tap` cannot run after the
    // page is gone.
    QObject::connect(delegate, &RowDelegate::regionClicked, page,
                     [tap = std::move(tap)](const QModelIndex &index, const QString &) { tap(index.row()); });
    return list;
}

} // namespace search_history_page_parts
