#pragma once

#include <QWidget>

#include "app/views/chat/vm/search_chat_history_vm.h"

class FNavBar;
class RefreshListView;
class SearchHistoryBox;
class SearchHistoryDelegate;

// Searching the messages of every conversation: a search box over the service's results, one card per
// conversation with hits. A conversation with one hit shows it and opens the chat at that message; one
// with several hits opens the search within that conversation with the same text.
class SearchAllChatHistory : public QWidget {
    Q_OBJECT
public:
    // `searcher` empty: the service's search (ApiChat::searchMessage).
    explicit SearchAllChatHistory(QWidget *parent = nullptr, SearchChatHistoryVM::Searcher searcher = {});
    ~SearchAllChatHistory() override;

    SearchChatHistoryVM *vm() const { return m_vm; }
    FNavBar *navBar() const { return m_bar; }
    SearchHistoryBox *searchBox() const { return m_box; }
    RefreshListView *resultList() const { return m_list; }
    SearchHistoryDelegate *delegate() const { return m_delegate; }

    // A tap on the result at `row`.
    void tapResult(int row);

private:
    void onEdited(const QString &text);
    void onCleared();

    SearchChatHistoryVM *m_vm = nullptr;
    FNavBar *m_bar = nullptr;
    SearchHistoryBox *m_box = nullptr;
    RefreshListView *m_list = nullptr;
    SearchHistoryDelegate *m_delegate = nullptr;
};
