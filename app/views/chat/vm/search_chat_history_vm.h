#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

#include "app/components/list/paged_record_model.h"
#include "app/http/base_response.h"
#include "app/views/chat/entity/search_chat_history_entity.h"

// The results of a history search, page by page, as a list model the search pages show.
class SearchChatHistoryModel : public PagedRecordModel<SearchChatHistoryEntity> {
    Q_OBJECT
public:
    using PagedRecordModel::PagedRecordModel;

protected:
    // The hit's text, for readers of the list (accessibility, tools); the delegate paints the rest.
    QVariant recordData(const SearchChatHistoryEntity &hit, int role) const override;
};

// The state of one history search page: what is searched (fromId, keyword, msgType) and the results so far.
// Each search page owns one; it lives as long as the page.
//
// A new text or category empties the list and asks for page 1; the same text asks for the next page. The
// answer of a request that a newer text, category or refresh superseded is dropped, so the list only ever
// holds pages of the current search. A text search (msgType 0) with an empty text sends nothing. A page
// shorter than kPageSize ends paging. A failed request (the pipeline toasts it) and a reply whose data is
// not a list change nothing.
class SearchChatHistoryVM : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 40;

    // One search request: (pageNum, content, fromId, msgType); the data of a success is a JSON list.
    using Searcher =
        std::function<QCoro::Task<BaseResponse>(int pageNum, QString content, QString fromId, int msgType)>;

    // `searcher` empty: ApiChat::searchMessage.
    explicit SearchChatHistoryVM(QObject *parent = nullptr, Searcher searcher = {});
    ~SearchChatHistoryVM() override;

    // The conversation searched in (peer or group id); empty searches every conversation.
    QString fromId() const { return m_fromId; }
    void setFromId(const QString &id) { m_fromId = id; }
    // The text of the current result list.
    QString keyword() const { return m_keyword; }
    void setKeyword(const QString &keyword) { m_keyword = keyword; }
    // The message-type filter sent with every request (0 text, 1 image, 5 file, 6 video).
    int msgType() const { return m_msgType; }

    // Whether a further page may exist.
    bool hasMore() const { return m_results->hasMore(); }
    // The next page number to ask for.
    int page() const { return m_results->nextPage(); }
    SearchChatHistoryModel *results() const { return m_results; }
    // Requests that reached the searcher (tests and diagnostics).
    int requestCount() const { return m_requests; }

    // Searches `text` with the current filter: a new text starts over from page 1, the same text loads
    // the next page (nothing once paging ended).
    void onSearch(const QString &text);
    // The next page of the current search, while there is one.
    void onLoadMore();
    // The current search again from page 1; the list is replaced when the page arrives.
    void onRefresh();
    // The filter of a category tab (1 text, 2 image, 3 video, 4 file; others keep the filter), then the
    // current keyword from page 1.
    void setSelect(int tab);
    // Empties the list without a request; the keyword stays (use setKeyword to forget it).
    void clearResults();

    // The filter a category tab selects; none for other tabs.
    static std::optional<int> msgTypeOfTab(int tab);

signals:
    void changed();

private:
    QCoro::Task<ListPage<SearchChatHistoryEntity>> load(int page);
    void startOver();

    Searcher m_searcher;
    SearchChatHistoryModel *m_results = nullptr;
    QString m_fromId;
    QString m_keyword;
    int m_msgType = 0;
    int m_requests = 0;
};
