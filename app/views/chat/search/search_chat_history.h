#pragma once

#include <QString>
#include <QWidget>

#include "app/views/chat/vm/search_chat_history_vm.h"

class FNavBar;
class QPushButton;
class RefreshListView;
class SearchHistoryBox;
class SearchHistoryDelegate;

// Searching the history of one conversation (its id; chat type 0 one-to-one or 2 group, kept with the
// page), starting with `keyword`: a non-empty keyword is searched at once. Four categories: messages (a
// text search), images and videos (thumbnail grids of every such message, the videos filtered by the
// text kept from the messages tab) and files (every file, or those matching what is typed). A text hit
// opens the chat at that message, an image the viewer, a video its page, a file its preview.
class SearchChatHistory : public QWidget {
    Q_OBJECT
public:
    enum Tab { messagesTab = 1, imagesTab = 2, videosTab = 3, filesTab = 4 };

    SearchChatHistory(QString targetId, int chatType, QString keyword, QWidget *parent = nullptr,
                      SearchChatHistoryVM::Searcher searcher = {});
    ~SearchChatHistory() override;

    const QString &targetId() const { return m_targetId; }
    int chatType() const { return m_chatType; }
    // The text the page was opened with.
    const QString &keyword() const { return m_keyword; }
    QString title() const;

    int selectedTab() const { return m_selectedTab; }
    // What tapping a category label does (also when it is the selected one: a new search from page 1).
    void selectTab(int tab);

    SearchChatHistoryVM *vm() const { return m_vm; }
    FNavBar *navBar() const { return m_bar; }
    SearchHistoryBox *searchBox() const { return m_box; }
    QPushButton *tabButton(int tab) const;
    RefreshListView *resultList() const { return m_list; }
    SearchHistoryDelegate *delegate() const { return m_delegate; }

    // A tap on the result at `row`.
    void tapResult(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onCleared();
    void applyTabLook();
    void updateGrid();

    QString m_targetId;
    int m_chatType = 0;
    QString m_keyword;
    int m_selectedTab = messagesTab;
    SearchChatHistoryVM *m_vm = nullptr;
    FNavBar *m_bar = nullptr;
    QWidget *m_boxRow = nullptr;
    SearchHistoryBox *m_box = nullptr;
    QPushButton *m_tabs[4] = {};
    RefreshListView *m_list = nullptr;
    SearchHistoryDelegate *m_delegate = nullptr;
};
