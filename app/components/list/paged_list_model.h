#pragma once

#include <QAbstractListModel>

#include <optional>

#include "app/components/list/list_load_error.h"

// The paging state every long list shares, independent of its record type: which page comes next,
// whether the end of the data was reached, the last load's error, and which load runs. Records live in
// the typed model above it (PagedRecordModel<Record>), which also runs the loader.
//
// Rules:
// - refresh() loads the first page and replaces the data; loadMore() loads the next page and appends it.
// - A page shorter than the page size (or empty) ends the data: hasMore() turns false and loadMore()
//   does nothing until the next successful refresh.
// - A failed load keeps the data and reports the error; the page is not counted, so loadMore() after a
//   failed load more asks for the same page again.
// - One load at a time: refresh() while a refresh runs and loadMore() while any load runs are ignored
//   (they answer false). refresh() while a load more runs supersedes it: the load more's answer, when it
//   comes, is dropped.
class PagedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Loading { none, refresh, more };
    Q_ENUM(Loading)

    static constexpr int defaultPageSize = 20;
    static constexpr int defaultFirstPage = 1;

    explicit PagedListModel(QObject *parent = nullptr);
    ~PagedListModel() override;

    int pageSize() const { return m_pageSize; }
    void setPageSize(int pageSize);
    int firstPage() const { return m_firstPage; }
    void setFirstPage(int firstPage);
    // The page the next loadMore() asks for.
    int nextPage() const { return m_nextPage; }

    // False once a page came back short or empty; true again after a refresh that fills its page.
    bool hasMore() const { return m_hasMore; }
    // Whether any page has been applied since construction or the last clearPaging().
    bool hasLoaded() const { return m_hasLoaded; }
    Loading loading() const { return m_loading; }
    bool isLoading() const { return m_loading != Loading::none; }
    bool isRefreshing() const { return m_loading == Loading::refresh; }
    bool isLoadingMore() const { return m_loading == Loading::more; }
    // The last load's error; cleared by the next successful load.
    const std::optional<ListLoadError> &error() const { return m_error; }
    bool hasError() const { return m_error.has_value(); }

public slots:
    // Both answer whether a load was started.
    bool refresh();
    bool loadMore();

signals:
    void loadingChanged(PagedListModel::Loading loading);
    void hasMoreChanged(bool hasMore);
    void errorChanged();
    // After the page was applied (or the error recorded) and the state above updated.
    void refreshFinished(bool ok);
    void loadMoreFinished(bool ok);

protected:
    // Starts loading `page`; the typed model answers through applyAnswer (possibly before returning).
    virtual void startLoad(quint64 ticket, int page, int pageSize) = 0;
    // Whether the answer of the load started with `ticket` is still wanted.
    bool isCurrentLoad(quint64 ticket) const { return ticket == m_ticket && m_loading != Loading::none; }
    // The load kind a current ticket belongs to.
    Loading currentLoad() const { return m_loading; }
    // Records the outcome of the current load: `received` records applied, or `error`.
    void finishLoad(quint64 ticket, int received, std::optional<ListLoadError> error);
    // Forgets pages, error and any running load (its answer will be dropped).
    void resetPaging();

private:
    bool start(Loading kind, int page);

    int m_pageSize = defaultPageSize;
    int m_firstPage = defaultFirstPage;
    int m_nextPage = defaultFirstPage;
    int m_loadingPage = defaultFirstPage;
    bool m_hasMore = true;
    bool m_hasLoaded = false;
    Loading m_loading = Loading::none;
    quint64 m_ticket = 0;
    std::optional<ListLoadError> m_error;
};
