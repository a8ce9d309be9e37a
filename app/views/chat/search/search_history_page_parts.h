#pragma once

#include <functional>

class FNavBar;
class QAbstractItemModel;
class QWidget;
class RefreshListView;
class SearchHistoryDelegate;

// What the two chat-history search pages share: their app bar and their result list.
namespace search_history_page_parts {

// "搜索聊天记录", centred, with the back button.
FNavBar *navBar(QWidget *page);
// The results over `model`, drawn by `delegate` on the page's background; pictures arriving repaint it and
// a tap on a row runs `tap` with the row.
RefreshListView *resultList(QWidget *page, SearchHistoryDelegate *delegate, QAbstractItemModel *model,
                            std::function<void(int row)> tap);

} // namespace search_history_page_parts
