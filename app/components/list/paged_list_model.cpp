/*
 * Tracks which page to ask for and which load is current, while the derived model fetches and
 * stores the records. refresh() and loadMore() both go through start(), which issues a ticket and
 * calls startLoad(); the derived model applies the records and then reports to finishLoad() with
 * that ticket.
 */
#include "app/components/list/paged_list_model.h"

#include <algorithm>

PagedListModel::PagedListModel(QObject *parent) : QAbstractListModel(parent) {}

PagedListModel::~PagedListModel() = default;

void PagedListModel::setPageSize(int pageSize)
{
    m_pageSize = std::max(1, pageSize);
}

void PagedListModel::setFirstPage(int firstPage)
{
    // The next page follows only while nothing has been loaded; later a new first page takes
    // effect at the next refresh.
    if (!m_hasLoaded && m_nextPage == m_firstPage)
        m_nextPage = firstPage;
    m_firstPage = firstPage;
}

bool PagedListModel::refresh()
{
    if (m_loading == Loading::refresh)
        return false;
    return start(Loading::refresh, m_firstPage);
}

bool PagedListModel::loadMore()
{
    if (m_loading != Loading::none || !m_hasMore)
        return false;
    return start(Loading::more, m_nextPage);
}

bool PagedListModel::start(Loading kind, int page)
{
    // A new ticket makes the answer of a superseded load stale.
    const quint64 ticket = ++m_ticket;
    // Set before startLoad(), which may deliver its answer before it returns.
    m_loading = kind;
    m_loadingPage = page;
    emit loadingChanged(m_loading);
    startLoad(ticket, page, m_pageSize);
    return true;
}

void PagedListModel::finishLoad(quint64 ticket, int received, std::optional<ListLoadError> error)
{
    if (!isCurrentLoad(ticket))
        return;
    const Loading kind = m_loading;
    const bool ok = !error.has_value();
    const bool errorChanges = m_error.has_value() || error.has_value();
    const bool hadMore = m_hasMore;

    m_loading = Loading::none;
    m_error = std::move(error);
    if (ok) {
        m_hasLoaded = true;
        // Counted from the page that was loaded, so a refresh also restarts the sequence.
        m_nextPage = m_loadingPage + 1;
        // With a page size of 20, 20 received records keep paging open and 19 end it.
        m_hasMore = received >= m_pageSize;
    }

    // Signals follow once all fields are updated, so slots read a consistent state.
    emit loadingChanged(m_loading);
    if (errorChanges)
        emit errorChanged();
    if (hadMore != m_hasMore)
        emit hasMoreChanged(m_hasMore);
    if (kind == Loading::refresh)
        emit refreshFinished(ok);
    else
        emit loadMoreFinished(ok);
}

void PagedListModel::resetPaging()
{
    // A running load now holds an old ticket, so its answer fails isCurrentLoad().
    ++m_ticket;
    const bool wasLoading = m_loading != Loading::none;
    const bool hadError = m_error.has_value();
    const bool hadMore = m_hasMore;
    m_loading = Loading::none;
    m_error.reset();
    m_hasLoaded = false;
    m_hasMore = true;
    m_nextPage = m_firstPage;
    if (wasLoading)
        emit loadingChanged(m_loading);
    if (hadError)
        emit errorChanged();
    if (!hadMore)
        emit hasMoreChanged(m_hasMore);
}
