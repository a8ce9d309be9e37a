/*
 * Shows the message search over all conversations and routes each tap either to a chat or to a
 * narrower search page. Text from the box goes to the view model, whose results model feeds the
 * list, so this widget holds no results itself. Emptying the box, by icon or by typing, resets the
 * keyword and the results together.
 */
#include "app/views/chat/search/search_all_chat_history.h"

#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/search/open_chat_search_result.h"
#include "app/views/chat/search/search_chat_history.h"
#include "app/views/chat/search/search_history_box.h"
#include "app/views/chat/search/search_history_delegate.h"
#include "app/views/chat/search/search_history_page_parts.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

const AppTheme &allChatSearchTheme()
{
    // Without a theme manager the light theme stands in, so the page can be built without one.
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

} // namespace

SearchAllChatHistory::SearchAllChatHistory(QWidget *parent, SearchChatHistoryVM::Searcher searcher)
    : QWidget(parent), m_vm(new SearchChatHistoryVM(this, std::move(searcher)))
{
    setObjectName(QStringLiteral("SearchAllChatHistory"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, allChatSearchTheme().card);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = search_history_page_parts::navBar(this);
    column->addWidget(m_bar);

    m_box = new SearchHistoryBox(this);
    auto *boxRow = new QVBoxLayout;
    boxRow->setContentsMargins(15, 8, 15, 8);
    boxRow->addWidget(m_box);
    column->addLayout(boxRow);
    connect(m_box, &SearchHistoryBox::edited, this, &SearchAllChatHistory::onEdited);
    connect(m_box, &SearchHistoryBox::cleared, this, &SearchAllChatHistory::onCleared);

    m_delegate = new SearchHistoryDelegate(this);
    // The form is fixed for the life of this page, unlike the search within one conversation,
    // which switches it with the tabs.
    m_delegate->setForm(SearchHistoryDelegate::Form::conversations);
    m_list = search_history_page_parts::resultList(this, m_delegate, m_vm->results(),
                                                   [this](int row) { tapResult(row); });
    column->addWidget(m_list, 1);
}

SearchAllChatHistory::~SearchAllChatHistory() = default;

void SearchAllChatHistory::onEdited(const QString &text)
{
    if (text.isEmpty()) {
        // Emptied by typing: as the clear icon does, so that typing the same text again searches again.
        onCleared();
        return;
    }
    m_vm->onSearch(text);
}

void SearchAllChatHistory::onCleared()
{
    m_vm->setKeyword(QString());
    m_vm->clearResults();
}

void SearchAllChatHistory::tapResult(int row)
{
    SearchChatHistoryModel *results = m_vm->results();
    // Guards against a row that the model no longer has, for instance after the results were
    // cleared.
    if (row < 0 || row >= results->size())
        return;
    // Taken by value, so later changes to the results cannot affect the hit being opened.
    const SearchChatHistoryEntity hit = results->at(row);
    if (hit.msgType != 0)
        return;
    // The count decides the target: a card with 5 hits opens the search within that conversation,
    // filled with the box's current text, while a count of 1 falls through to the chat itself.
    if (hit.resultCount != 1) {
        auto *page = new SearchChatHistory(hit.dataId.value_or(QString()), int(hit.chatType.value_or(0)),
                                           m_box->text());
        startDetached(RouterManager::navigateTo(this, page), "SearchAllChatHistory.openConversationSearch");
        return;
    }
    // A tap handler cannot await, so the task is detached; it may outlast the tap by the whole
    // time the chat stays open.
    startDetached(openChatSearchResult(this, searchHitSession(hit)), "SearchAllChatHistory.openHit");
}
