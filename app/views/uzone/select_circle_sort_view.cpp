/*
 * Shows circles by category next to a side bar and searches them by name on a pushed page.
 * Categories, circles and search results live in the shared SelectCircleSortVm; clicks call into
 * it, and its changed signal refreshes the side bar. Taps from both lists meet in onRegion, which
 * either returns the circle to the opener or follows or opens it. A pick on the search page
 * travels back in two steps: that page pops with the circle, then openSearch receives it and pops
 * the square with the same value.
 */
#include "app/views/uzone/select_circle_sort_view.h"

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
#include "app/dynamics/views/topic_view.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/debouncer.h"
#include "app/utils/detached_task.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/uzone/vm/select_circle_sort_vm.h"
#include "app/views/uzone/widget/circle_square_row_delegate.h"
#include "l10n/s.h"

SelectCircleSortView::SelectCircleSortView(bool isSelect, QWidget *parent)
    : QWidget(parent), m_isSelect(isSelect)
{
    setObjectName(QStringLiteral("SelectCircleSortView"));
    SelectCircleSortVm &vm = SelectCircleSortVm::instance();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new FNavBar(S::current()->dynamics_circle_square(), this);
    m_bar->setCenterTitle(true);
    m_bar->setLeading(FNavBar::backButton());
    column->addWidget(m_bar);

    // Read-only: a tap opens the search page.
    m_searchField =
        category_side_bar::searchBox(S::current()->dynamics_circle_square_search_hint(), QStringLiteral("circleSquareSearchField"),
                                     this, [this] { startDetached(openSearch(), "circle square search"); });
    column->addWidget(m_searchField);
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_side = category_side_bar::create(QStringLiteral("circleSquareSideBar"), this);
    row->addWidget(m_side);
    m_rows = new CircleSquareRowDelegate(isSelect, this);
    m_list = category_side_bar::recordList(m_rows, this);
    m_list->setModel(vm.squareCircles());
    row->addWidget(m_list, 1);
    column->addLayout(row, 1);

    // The item's UserRole holds the category value, which goes straight to the view model; sync
    // marks the row from currentValue.
    connect(m_side, &QListWidget::itemClicked, this, [](QListWidgetItem *item) {
        startDetached(SelectCircleSortVm::instance().setCurrentValue(item->data(Qt::UserRole).toLongLong()),
                      "circle square category");
    });
    connect(m_rows, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                // A click whose index yields no record is ignored.
                if (const TopicEntity *circle = SelectCircleSortVm::Model::recordAt(index))
                    onRegion(*circle, region, this);
            });
    connect(&vm, &SelectCircleSortVm::changed, this, &SelectCircleSortView::sync);
    // Started after the connection above, so that no change signalled during loading is missed.
    startDetached(vm.init(), "circle square");
}

SearchPage *SelectCircleSortView::searchPage() const
{
    return m_searchPage.data();
}

QListView *SelectCircleSortView::searchList() const
{
    return m_searchList.data();
}

void SelectCircleSortView::sync()
{
    QList<std::pair<QString, std::int64_t>> items;
    for (const SelectCircleSortVm::SideItem &entry : SelectCircleSortVm::instance().sideItems())
        items.append({entry.label, entry.value});
    const std::int64_t current = SelectCircleSortVm::instance().currentValue();
    // The test refers to the local list, so it must not be kept beyond this call.
    category_side_bar::sync(m_side, items,
                            [&items, current](int row) { return items.at(row).second == current; });
}

void SelectCircleSortView::onRegion(const TopicEntity &circle, const QString &region, QWidget *from)
{
    // As a picker the region does not matter: a pill tap picks the circle just like a row tap.
    if (m_isSelect) {
        // The search page closes with the pick, and the square after it.
        if (Navigator *nav = Navigator::maybeOf(from))
            nav->pop(QVariant::fromValue(circle));
        return;
    }
    // Follows only when the record says plainly false and has an id. With isSubscribe missing,
    // value_or(true) counts as subscribed, so the pill opens the home instead.
    if (region == QLatin1String("pill") && !circle.isSubscribe.value_or(true) && circle.id) {
        startDetached(SelectCircleSortVm::instance().followCircle(*circle.id), "circle square follow");
        return;
    }
    openHome(circle);
}

void SelectCircleSortView::openHome(const TopicEntity &circle)
{
    startDetached(RouterManager::navigateTo(this, new CircleSortHome(circle)), "circle square home");
}

void SelectCircleSortView::searchFor(const QString &query)
{
    // Enter after the typed text has already been searched ends here, so the same query is not
    // sent twice in a row.
    if (query == m_lastQuery)
        return;
    m_lastQuery = query;
    startDetached(SelectCircleSortVm::instance().search(query), "circle square search");
}

QCoro::Task<void> SelectCircleSortView::openSearch()
{
    Navigator *navigator = Navigator::maybeOf(this);
    // A second tap while a search page is open does nothing; the guarded pointer turns null when
    // that page is destroyed.
    if (!navigator || m_searchPage)
        co_return;
    auto *page = new SearchPage(S::current()->cancel());
    auto *rows = new CircleSquareRowDelegate(m_isSelect);
    QListView *list = category_side_bar::recordList(rows, page);
    // The results of the last search show until a new one is asked.
    list->setModel(SelectCircleSortVm::instance().searchResults());
    page->setBody(list);
    m_searchPage = page;
    m_searchList = list;
    // Forgets the query of the previous page, so typing it again searches again. An untouched
    // empty field equals this value and starts no search.
    m_lastQuery.clear();
    // The query is searched as it changes, once it rests for searchDelay; Enter searches it at once.
    auto *typing = new Debouncer(
        searchDelay,
        [this, field = QPointer<QLineEdit>(page->field())] {
            if (field)
                searchFor(field->text());
        },
        page);
    connect(page, &SearchPage::edited, typing, &Debouncer::poke);
    connect(page, &SearchPage::submitted, this, [this, typing](const QString &query) {
        // Stops the waiting timer, so the text is not handed over once more after Enter.
        typing->cancel();
        searchFor(query);
    });
    connect(page, &SearchPage::actionTapped, page, [page] {
        if (Navigator *nav = Navigator::maybeOf(page))
            nav->pop();
    });
    connect(rows, &RowDelegate::regionClicked, page,
            [this, page](const QModelIndex &index, const QString &region) {
                if (const TopicEntity *circle = SelectCircleSortVm::Model::recordAt(index))
                    onRegion(*circle, region, page);
            });
    QPointer<SelectCircleSortView> self(this);
    const std::optional<QVariant> result = co_await navigator->push(page);
    // Closing without a pick gives no TopicEntity, so the square stays open.
    if (!self || !result || !result->canConvert<TopicEntity>())
        co_return;
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->pop(*result);
}
