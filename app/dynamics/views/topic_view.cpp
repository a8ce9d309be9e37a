/*
 * Builds a topic picker with a side bar and a card list, and the search page that opens over it.
 * The view-model's changed signal redraws the side bar through sync(), a click there starts
 * loading the cards beside it, and a tap on a card pops the picker with that topic as its result.
 * openSearch() pushes a second page and waits for it; a topic chosen there goes through the same
 * pick(). Edits and submits of the query raise one shared ticket, so a reply overtaken by a later
 * edit or submit is dropped.
 */
#include "app/dynamics/views/topic_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/components/category_side_bar.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/paged_record_model.h"
#include "app/components/search_page.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/vm/topic_vm.h"
#include "app/dynamics/widgets/topic_card_delegate.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

TopicView::TopicView(int type, QWidget *parent) : QWidget(parent), m_type(type)
{
    setObjectName(QStringLiteral("TopicView"));
    m_vm = new TopicVm(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new FNavBar(S::current()->dynamics_topic_square(), this);
    m_bar->setCenterTitle(true);
    m_bar->setLeading(FNavBar::backButton());
    column->addWidget(m_bar);

    // Read-only: a tap opens the search page.
    m_searchField = category_side_bar::searchBox(S::current()->dynamics_topic_square_search_hint(),
                                                 QStringLiteral("topicSearchField"), this,
                                                 [this] { startDetached(openSearch(), "topic search"); });
    column->addWidget(m_searchField);
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_side = category_side_bar::create(QStringLiteral("topicSideBar"), this);
    row->addWidget(m_side);
    m_cards = new TopicCardDelegate(this);
    m_list = category_side_bar::recordList(m_cards, this);
    m_list->setModel(m_vm->children());
    row->addWidget(m_list, 1);
    column->addLayout(row, 1);

    connect(m_side, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        startDetached(m_vm->setCurrentValue(item->data(Qt::UserRole).toLongLong()), "topic children");
    });
    connect(m_cards, &RowDelegate::regionClicked, this, [this](const QModelIndex &index, const QString &) {
        if (const TopicEntity *topic = TopicVm::Model::recordAt(index))
            pick(*topic);
    });
    // Connected before init() is started, because a coroutine runs up to its first suspension at
    // once and a change signalled that early must already reach sync().
    connect(m_vm, &TopicVm::changed, this, &TopicView::sync);
    startDetached(m_vm->init(type), "topic picker");
}

// The cast is unchecked. It holds because openSearch() is the only place that stores a page here
// and it stores a SearchPage; the result is null while no search is open. The two accessors below
// rest on the same rule.
SearchPage *TopicView::searchPage() const
{
    return static_cast<SearchPage *>(m_searchPage.data());
}

PagedRecordModel<TopicEntity> *TopicView::searchResults() const
{
    return static_cast<PagedRecordModel<TopicEntity> *>(m_searchResults.data());
}

QListView *TopicView::searchList() const
{
    return static_cast<QListView *>(m_searchList.data());
}

void TopicView::sync()
{
    const auto &entries = m_vm->sideEntries();
    QList<std::pair<QString, std::int64_t>> items;
    int chosenRow = -1;
    // Takes only the first entry with the current value, so duplicates highlight one row: with
    // values 5, 7, 7 and current value 7, chosenRow is 1. It stays -1 when no entry matches, and
    // then no row is chosen.
    for (const TopicVm::SideEntry &entry : entries) {
        if (chosenRow < 0 && entry.value == m_vm->currentValue())
            chosenRow = int(items.size());
        items.append({entry.label, entry.value});
    }
    category_side_bar::sync(m_side, items, [chosenRow](int row) { return row == chosenRow; });
}

void TopicView::pick(const TopicEntity &topic)
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pop(QVariant::fromValue(topic));
}

QCoro::Task<void> TopicView::openSearch()
{
    Navigator *navigator = Navigator::maybeOf(this);
    // Allows one search page at a time: while m_searchPage is set, another tap on the search box
    // ends here.
    if (!navigator || m_searchPage)
        co_return;
    auto *page = new SearchPage(QStringLiteral("   ") + S::current()->cancel() + QStringLiteral("    "));
    page->field()->setPlaceholderText(S::current()->search());
    auto *results = new PagedRecordModel<TopicEntity>({}, page);
    auto *cards = new TopicCardDelegate;
    QListView *list = category_side_bar::recordList(cards, page);
    list->setModel(results);
    page->setBody(list);
    m_searchPage = page;
    m_searchResults = results;
    m_searchList = list;
    // Raising the ticket makes a reply that is still on its way stale; without it, old results
    // would appear under a half-typed query.
    connect(page, &SearchPage::edited, this, [this, results] {
        // Suggestions are not offered: the body is empty while the query is typed.
        ++m_searchTicket;
        results->setRecords({});
    });
    connect(page, &SearchPage::submitted, this,
            [this](const QString &query) { startDetached(searchTopics(query), "topic search"); });
    // Pops without a topic, so openSearch() finds nothing to convert and leaves the picker open.
    connect(page, &SearchPage::actionTapped, page, [page] {
        if (Navigator *nav = Navigator::maybeOf(page))
            nav->pop();
    });
    connect(cards, &RowDelegate::regionClicked, page, [page](const QModelIndex &index, const QString &) {
        const TopicEntity *topic = TopicVm::Model::recordAt(index);
        Navigator *nav = Navigator::maybeOf(page);
        if (topic && nav)
            nav->pop(QVariant::fromValue(*topic));
    });
    // The picker can be destroyed while the search page is open, so no member may be touched after
    // the wait until this pointer has been tested.
    QPointer<TopicView> self(this);
    const std::optional<QVariant> result = co_await navigator->push(page);
    if (!self)
        co_return;
    // Cleared by hand, since a QPointer empties itself only when the page object is destroyed;
    // this way the next tap on the search box is accepted at once.
    m_searchPage.clear();
    m_searchResults.clear();
    m_searchList.clear();
    if (!result || !result->canConvert<TopicEntity>())
        co_return;
    pick(result->value<TopicEntity>());
}

// Takes the query by value because the coroutine outlives the signal that delivered the string.
QCoro::Task<void> TopicView::searchTopics(QString query)
{
    if (!searchResults())
        co_return;
    // If one submit holds ticket 4 and the next takes 5, the reply to the first finds 4 != 5 and
    // is ignored, whichever arrives first.
    const quint64 ticket = ++m_searchTicket;
    // Empty while the request runs and when it fails.
    searchResults()->setRecords({});
    QPointer<TopicView> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getTopicList(m_type, query, Json(2));
    if (!self || !searchResults() || ticket != m_searchTicket)
        co_return;
    const std::optional<QList<TopicEntity>> topics = TopicVm::topicsOf(response);
    if (topics)
        searchResults()->setRecords(std::vector<TopicEntity>(topics->begin(), topics->end()));
}
