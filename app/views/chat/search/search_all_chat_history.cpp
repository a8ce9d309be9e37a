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
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

const AppTheme &allChatSearchTheme()
{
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
    m_bar = new FNavBar(
        S::current() ? S::current()->contact_search_chat_history() : QStringLiteral("搜索聊天记录"), this);
    m_bar->setCenterTitle(true);
    m_bar->setLeading(FNavBar::backButton());
    column->addWidget(m_bar);

    m_box = new SearchHistoryBox(this);
    auto *boxRow = new QVBoxLayout;
    boxRow->setContentsMargins(15, 8, 15, 8);
    boxRow->addWidget(m_box);
    column->addLayout(boxRow);
    connect(m_box, &SearchHistoryBox::edited, this, &SearchAllChatHistory::onEdited);
    connect(m_box, &SearchHistoryBox::cleared, this, &SearchAllChatHistory::onCleared);

    m_list = new RefreshListView(this);
    m_list->setObjectName(QStringLiteral("results"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_delegate = new SearchHistoryDelegate(this);
    m_delegate->setForm(SearchHistoryDelegate::Form::conversations);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_vm->results());
    connect(m_delegate, &SearchHistoryDelegate::picturesChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { tapResult(index.row()); });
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
    if (row < 0 || row >= results->size())
        return;
    const SearchChatHistoryEntity hit = results->at(row);
    if (hit.msgType != 0)
        return;
    if (hit.resultCount != 1) {
        auto *page = new SearchChatHistory(hit.dataId.value_or(QString()), int(hit.chatType.value_or(0)),
                                           m_box->text());
        startDetached(RouterManager::navigateTo(this, page), "SearchAllChatHistory.openConversationSearch");
        return;
    }
    startDetached(openChatSearchResult(this, searchHitSession(hit)), "SearchAllChatHistory.openHit");
}
