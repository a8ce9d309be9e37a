/*
 * Keeps the state behind a search page: the typed text, the edit mode and a keyword history stored
 * in a database table. Adding, deleting and clearing change the table first and then read it again
 * through loadSearchHistory(), the only place that replaces m_history, so the shown list follows
 * the table instead of being edited in place. onInit() stores the kind by which search() later
 * picks the results page. The database steps are coroutines that hold a QPointer to the object,
 * which may be destroyed while they wait.
 */
#include "app/dynamics/vm/dynamic_search_vm.h"

#include <QDebug>
#include <QPointer>

#include <exception>

#include "app/dynamics/mapper/search_history_mapper.h"
#include "app/dynamics/utils/db_manager.h"
#include "app/dynamics/views/dynamics_search_circle_result.h"
#include "app/dynamics/views/dynamics_search_result.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"

namespace {

// Debug console only: the lines carry what the user typed.
void dynamicSearchTrace(const QString &line)
{
    qDebug().noquote() << line;
}

QString dynamicSearchError(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

DynamicSearchVm::DynamicSearchVm(QObject *parent) : QObject(parent) {}

// Walks the UTF-16 units and steps over a high surrogate with its low one as one character; a lone
// surrogate counts by itself. The cut therefore falls where a character starts. For 14 letters, an
// emoji and one more letter (17 units), the count reaches 15 at i = 16, and left(16) keeps the
// emoji whole.
QString DynamicSearchVm::limited(const QString &text)
{
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (characters == kMaxLength)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++characters;
    }
    return text;
}

QCoro::Task<void> DynamicSearchVm::onInit(int articleType)
{
    // Stored before the first wait, so a search started while the table is still being created
    // already uses the right kind.
    m_searchKind = articleType;
    dynamicSearchTrace(QStringLiteral("Initializing search with articleType: %1").arg(articleType));
    QPointer<DynamicSearchVm> guard(this);
    try {
        co_await DBManager::instance().createSearchHistoryTable();
    } catch (const std::exception &e) {
        dynamicSearchTrace(QStringLiteral("Error occurred while loading search history: ") +
                           dynamicSearchError(e));
        co_return;
    }
    if (guard)
        co_await loadSearchHistory();
}

void DynamicSearchVm::setCurrentText(const QString &text)
{
    // An unchanged text emits nothing, which also ends the loop when a listener of changed()
    // writes the same text back.
    if (text == m_currentText)
        return;
    m_currentText = text;
    dynamicSearchTrace(QStringLiteral("Search field updated: ") + text);
    emit changed();
}

void DynamicSearchVm::setEditMode(bool on)
{
    dynamicSearchTrace(on ? QStringLiteral("Showing clear button") : QStringLiteral("Hiding clear button"));
    if (on == m_editMode)
        return;
    m_editMode = on;
    emit changed();
}

bool DynamicSearchVm::search(QWidget *context, const QString &text, const QString &scope)
{
    dynamicSearchTrace(QStringLiteral("Current search keyword: ") + text);
    if (text.isEmpty()) {
        dynamicSearchTrace(QStringLiteral("Search keyword is empty, no search performed."));
        return false;
    }
    dynamicSearchTrace(QStringLiteral("Search triggered with keyword: ") + text);
    // addSearchHistory() catches its own database errors, so a failure there does not keep the
    // results page below from opening.
    startDetached(addSearchHistory(text), "search history");
    QWidget *page = nullptr;
    // Only kind 2 has a page of its own. The other kinds share DynamicsSearchResult and are told
    // apart there by the kind passed on.
    if (m_searchKind == 2) {
        dynamicSearchTrace(QStringLiteral("Navigating to DynamicsSearchCircleResult with keyword: ") + text);
        page = new DynamicsSearchCircleResult(text, m_searchKind, scope);
    } else {
        dynamicSearchTrace(QStringLiteral("Navigating to DynamicsSearchResult with keyword: ") + text);
        page = new DynamicsSearchResult(text, m_searchKind, scope);
    }
    startDetached(RouterManager::navigateTo(context, page), "open search results");
    return true;
}

QCoro::Task<void> DynamicSearchVm::addSearchHistory(QString text)
{
    dynamicSearchTrace(QStringLiteral("Adding search history: ") + text);
    QPointer<DynamicSearchVm> guard(this);
    try {
        co_await SearchHistoryMapper::insertOrReplace(text);
        // Read after the insert so that the new keyword is counted: ten rows and one added make 11
        // > 10, and the last row, the oldest in this newest-first order, is removed.
        const std::vector<SearchHistoryMapper::Row> rows = co_await SearchHistoryMapper::all();
        // One row at most leaves per addition, so a full history stays full.
        if (rows.size() > size_t(kMaxHistory))
            co_await SearchHistoryMapper::remove(rows.back().content);
    } catch (const std::exception &e) {
        dynamicSearchTrace(QStringLiteral("Error occurred while updating or querying search history: ") +
                           dynamicSearchError(e));
        co_return;
    }
    // The table work above does not use the object and runs to its end even if it is destroyed
    // meanwhile; only the reload needs it alive.
    if (guard)
        co_await loadSearchHistory();
}

QCoro::Task<void> DynamicSearchVm::loadSearchHistory()
{
    dynamicSearchTrace(QStringLiteral("Loading search history..."));
    QPointer<DynamicSearchVm> guard(this);
    std::vector<SearchHistoryMapper::Row> rows;
    try {
        rows = co_await SearchHistoryMapper::all();
    } catch (const std::exception &e) {
        dynamicSearchTrace(QStringLiteral("Error occurred while loading search history: ") +
                           dynamicSearchError(e));
        co_return;
    }
    if (!guard)
        co_return;
    QStringList history;
    for (const SearchHistoryMapper::Row &row : rows)
        history << row.content;
    dynamicSearchTrace(QStringLiteral("Loaded search history: [") + history.join(QStringLiteral(", ")) +
                       QLatin1Char(']'));
    // The list is replaced whole and changed() follows even when the same keywords were read, so
    // the signal does not prove a difference.
    m_history = std::move(history);
    emit changed();
}

// The keyword is taken by value: it may come from an entry of history(), which a reload can
// replace while this coroutine waits.
QCoro::Task<void> DynamicSearchVm::deleteSearchHistory(QString text)
{
    dynamicSearchTrace(QStringLiteral("Deleting search history: ") + text);
    QPointer<DynamicSearchVm> guard(this);
    try {
        co_await SearchHistoryMapper::remove(text);
    } catch (const std::exception &e) {
        dynamicSearchTrace(QStringLiteral("Error occurred while deleting search history: ") +
                           dynamicSearchError(e));
        co_return;
    }
    if (guard)
        co_await loadSearchHistory();
}

QCoro::Task<void> DynamicSearchVm::clearSearchHistory()
{
    dynamicSearchTrace(QStringLiteral("Clearing all search history..."));
    QPointer<DynamicSearchVm> guard(this);
    try {
        co_await SearchHistoryMapper::clear();
    } catch (const std::exception &e) {
        dynamicSearchTrace(QStringLiteral("Error occurred while clearing search history: ") +
                           dynamicSearchError(e));
        co_return;
    }
    // Reading again, rather than emptying m_history here, also picks up a keyword that was added
    // after the clear.
    if (guard)
        co_await loadSearchHistory();
}
