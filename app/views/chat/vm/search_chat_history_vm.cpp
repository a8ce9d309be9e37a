/*
 * Runs a paged history search for one page of the chat UI. onSearch decides whether the text is
 * new, stores it and asks the list model for a page; the model calls back into load, which sends
 * the request through the searcher and returns hits or a failure as a ListPage. The model reports
 * the end of a load, and that is passed on as changed. Text, filter and conversation are shared
 * members that load reads as it starts, so they must be set before a page is asked for.
 */
#include "app/views/chat/vm/search_chat_history_vm.h"

#include <QPointer>

#include <utility>
#include <vector>

#include "app/api/api_chat.h"
#include "app/utils/utils.h"

namespace {

// The text search needs text; the category searches do not.
bool searchWithoutText(int msgType, const QString &text)
{
    return msgType == 0 && Utils::isEmpty(text);
}

} // namespace

QVariant SearchChatHistoryModel::recordData(const SearchChatHistoryEntity &hit, int role) const
{
    if (role == Qt::DisplayRole)
        return hit.text.value_or(QString());
    return {};
}

SearchChatHistoryVM::SearchChatHistoryVM(QObject *parent, Searcher searcher)
    : QObject(parent), m_searcher(std::move(searcher)), m_results(new SearchChatHistoryModel({}, this))
{
    if (!m_searcher) {
        m_searcher = [](int pageNum, QString content, QString fromId, int msgType) {
            return ApiChat::instance().searchMessage(pageNum, std::move(content), std::move(fromId), msgType);
        };
    }
    m_results->setPageSize(kPageSize);
    // The page size the model passes is ignored, because the searcher takes just a page number.
    m_results->setLoader([this](int page, int) { return load(page); });
    connect(m_results, &PagedListModel::refreshFinished, this, &SearchChatHistoryVM::changed);
    connect(m_results, &PagedListModel::loadMoreFinished, this, &SearchChatHistoryVM::changed);
}

SearchChatHistoryVM::~SearchChatHistoryVM() = default;

std::optional<int> SearchChatHistoryVM::msgTypeOfTab(int tab)
{
    // The mapping is not tab - 1: tab 3 gives 6 and tab 4 gives 5.
    switch (tab) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 6;
    case 4:
        return 5;
    default:
        return std::nullopt;
    }
}

QCoro::Task<ListPage<SearchChatHistoryEntity>> SearchChatHistoryVM::load(int page)
{
    // What is searched is read now: a later change of text or filter starts a load of its own, and this
    // one's answer is then dropped by the model.
    const QString text = m_keyword;
    const QString fromId = m_fromId;
    const int msgType = m_msgType;
    if (searchWithoutText(msgType, text))
        co_return ListPage<SearchChatHistoryEntity>::of({});
    ++m_requests;
    // The copy keeps the callable and its captures alive in this coroutine while the request is
    // suspended. After the co_await no member is read.
    const Searcher searcher = m_searcher;
    QCoro::Task<BaseResponse> request = searcher(page, text, fromId, msgType);
    const BaseResponse response = co_await request;
    if (!response.isSuccess())
        co_return ListPage<SearchChatHistoryEntity>::failed(int(response.status.value_or(0)),
                                                            response.serviceMsg());
    if (!response.data.is_array())
        co_return ListPage<SearchChatHistoryEntity>::failed(int(response.status.value_or(0)),
                                                            QStringLiteral("search data is not a list"));
    std::vector<SearchChatHistoryEntity> hits;
    hits.reserve(response.data.size());
    for (const Json &element : response.data)
        hits.push_back(SearchChatHistoryEntity::fromJson(element));
    co_return ListPage<SearchChatHistoryEntity>::of(std::move(hits));
}

void SearchChatHistoryVM::startOver()
{
    // Drops the running load's answer too.
    m_results->clear();
}

void SearchChatHistoryVM::onSearch(const QString &text)
{
    // The comparisons need the old m_keyword, so it is overwritten only after them. With "a"
    // listed, "a" again asks for the next page, while "b" empties the list first.
    if (!hasMore() && text == m_keyword)
        return;
    if (text != m_keyword)
        startOver();
    m_keyword = text;
    if (searchWithoutText(m_msgType, text)) {
        emit changed();
        return;
    }
    m_results->loadMore();
    emit changed();
}

void SearchChatHistoryVM::onLoadMore()
{
    if (hasMore())
        onSearch(m_keyword);
}

void SearchChatHistoryVM::onRefresh()
{
    // Without text there is nothing to ask again, so the list is emptied instead.
    if (searchWithoutText(m_msgType, m_keyword)) {
        clearResults();
        return;
    }
    m_results->refresh();
    emit changed();
}

void SearchChatHistoryVM::setSelect(int tab)
{
    if (const std::optional<int> type = msgTypeOfTab(tab))
        m_msgType = *type;
    // onSearch gets an unchanged keyword and would not empty the list itself; without this step
    // the new category would continue the old one's pages.
    startOver();
    onSearch(m_keyword);
}

void SearchChatHistoryVM::clearResults()
{
    startOver();
    emit changed();
}
