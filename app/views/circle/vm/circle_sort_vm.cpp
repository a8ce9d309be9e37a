/*
 * Loads a circle's home posts page by page and keeps them in step with likes, and with deletions
 * and pin changes from the event bus. Reloads meet in reloadKeepingList, which rewinds to page 1;
 * callers that must not leave old posts on screen empty the records first. startLoad then runs the
 * request detached, and its answer is applied only if the object lives and the ticket is current.
 */
#include "app/views/circle/vm/circle_sort_vm.h"

#include <QDebug>
#include <QPointer>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_list_entity.h"
#include "app/dynamics/vm/post_like_follower.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/event_bus.h"
#include "app/event/refresh_event.h"
#include "app/main.h"
#include "app/utils/detached_task.h"

CircleSortVM::CircleSortVM(QObject *parent) : CirclePostModel({}, parent)
{
    setPageSize(kPageSize);
    listenToEvents();
}

void CircleSortVM::listenToEvents()
{
    EventBus &bus = app_main::eventBus();
    post_like_follower::follow(nullptr, this);
    bus.on<DynamicsDelEvent>(this, [this](const DynamicsDelEvent &e) {
        const int row = rowOfId(e.id);
        // The deleted post may not be loaded here; rowOfId is then negative.
        if (row >= 0)
            removeAt(row);
    });
    bus.on<RefreshEvent>(this, [this](const RefreshEvent &e) {
        if (e.text != QLatin1String("CircleSortHomeRefresh"))
            return;
        qDebug().noquote() << QStringLiteral("CircleSortHomeRefresh");
        // Pins only change the order of the comprehensive sort.
        if (m_searchType == 0)
            reloadKeepingList();
    });
}

void CircleSortVM::init(const QString &circleId)
{
    m_circleId = circleId;
    setRecords({});
    reloadKeepingList();
}

void CircleSortVM::setSearchType(int searchType)
{
    // Stored before the reload because runPage reads it when it builds the request.
    m_searchType = searchType;
    onRefresh();
}

void CircleSortVM::onRefresh()
{
    setRecords({});
    reloadKeepingList();
}

void CircleSortVM::reloadKeepingList()
{
    resetPaging();
    refresh();
}

bool CircleSortVM::getAttentionNotesList()
{
    return loadMore();
}

void CircleSortVM::startLoad(quint64 ticket, int page, int pageSize)
{
    Q_UNUSED(pageSize);
    startDetached(runPage(ticket, page), "circle home page");
}

QCoro::Task<void> CircleSortVM::runPage(quint64 ticket, int page)
{
    QPointer<CircleSortVM> guard(this);
    BaseResponse response;
    try {
        response = co_await ApiDynamics::instance().apiPostGetCirclePageList(
            page, Json(m_circleId.toStdString()), Json(std::to_string(m_searchType)));
    } catch (const std::exception &e) {
        // A thrown error becomes a failed response, so it takes the same way through applyPostPage
        // as a refusal by the server.
        response = BaseResponse(-101, QString::fromUtf8(e.what()));
    }
    if (!guard || !isCurrentLoad(ticket))
        co_return;
    applyPostPage(ticket, response);
}
