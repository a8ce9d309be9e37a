/*
 * Keeps the circle square's data in one process-wide object and fills it from the dynamics
 * service. init loads the categories and then hands over to loadSquare, which setCurrentValue also
 * uses; search fills a list of its own. Each of these requests takes a new number from its counter
 * before it waits and drops its reply if the counter has moved on meanwhile. One signal, changed,
 * covers the side bar, the selection and both lists.
 */
#include "app/views/uzone/vm/select_circle_sort_vm.h"

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/vm/topic_vm.h"
#include "engine/process_state.h"
#include "l10n/s.h"

PROCESS_STATE_RESET("SelectCircleSortVm", [] { SelectCircleSortVm::instance().clearAll(); });

SelectCircleSortVm &SelectCircleSortVm::instance()
{
    // Created on first use and never deleted here, so the reference stays valid until the process
    // ends.
    static auto *vm = new SelectCircleSortVm();
    return *vm;
}

SelectCircleSortVm::SelectCircleSortVm(QObject *parent)
    : QObject(parent), m_square(new Model({}, this)), m_search(new Model({}, this))
{
}

void SelectCircleSortVm::clearAll()
{
    // Raising a counter without sending a request is enough to make the replies still on their way
    // stale.
    ++m_squareTicket;
    ++m_searchTicket;
    ++m_sideTicket;
    m_search->setRecords({});
    emit changed();
}

QCoro::Task<void> SelectCircleSortVm::init()
{
    const quint64 sideTicket = ++m_sideTicket;
    // A circles reply from the previous opening could otherwise refill the list emptied below
    // while the categories are still loading.
    ++m_squareTicket;
    m_side.clear();
    m_current = kRecommendValue;
    m_square->setRecords({});
    emit changed();
    const BaseResponse response = co_await ApiDynamics::instance().getCircleSortList(1);
    if (sideTicket != m_sideTicket)
        co_return;
    // A failed list leaves the side bar out; the recommended circles come all the same.
    if (const std::optional<QList<TopicEntity>> categories = TopicVm::topicsOf(response)) {
        QList<SideItem> side{{S::current()->dynamics_recommend(), kRecommendValue}};
        for (const TopicEntity &category : *categories)
            side << SideItem{category.name.value_or(QString()), category.id.value_or(0)};
        m_side = std::move(side);
        emit changed();
    }
    co_await loadSquare(kRecommendValue);
}

QCoro::Task<void> SelectCircleSortVm::setCurrentValue(std::int64_t value)
{
    // The chosen entry is announced before its circles arrive; the square keeps the previous ones
    // until then.
    m_current = value;
    emit changed();
    co_await loadSquare(value);
}

QCoro::Task<void> SelectCircleSortVm::loadSquare(std::int64_t value)
{
    const quint64 ticket = ++m_squareTicket;
    ApiDynamics &api = ApiDynamics::instance();
    const BaseResponse response =
        co_await (value == kRecommendValue ? api.getCircleRecommendList()
                                           : api.getCircleSortList(2, QString(), Json(value)));
    if (ticket != m_squareTicket)
        co_return;
    if (const std::optional<QList<TopicEntity>> circles = TopicVm::topicsOf(response)) {
        m_square->setRecords(std::vector<TopicEntity>(circles->begin(), circles->end()));
        emit changed();
    }
}

QCoro::Task<void> SelectCircleSortVm::search(QString query)
{
    const quint64 ticket = ++m_searchTicket;
    const BaseResponse response = co_await ApiDynamics::instance().getCircleSortList(2, query);
    if (ticket != m_searchTicket)
        co_return;
    if (const std::optional<QList<TopicEntity>> circles = TopicVm::topicsOf(response)) {
        m_search->setRecords(std::vector<TopicEntity>(circles->begin(), circles->end()));
        emit changed();
    }
}

QCoro::Task<bool> SelectCircleSortVm::followCircle(std::int64_t id)
{
    const BaseResponse response = co_await ApiDynamics::instance().followCircle(Json(id));
    if (!response.isSuccess())
        co_return false;
    for (Model *list : {m_square, m_search}) {
        // Changes at most one row per list. An unset isSubscribe reads as true and so becomes
        // false; false becomes true.
        const int row = list->findRow([id](const TopicEntity &circle) { return circle.id == id; });
        // A card that never said counts as followed.
        if (row >= 0)
            list->modifyAt(
                row, [](TopicEntity &circle) { circle.isSubscribe = !circle.isSubscribe.value_or(true); });
    }
    emit changed();
    co_return true;
}
