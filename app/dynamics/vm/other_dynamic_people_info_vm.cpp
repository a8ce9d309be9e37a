/*
 * Loads and keeps what one person's page shows: the record, the counters, the posts, the collected
 * posts and the fan groups. init runs its loads one after another, the record first, because
 * userId then answers with the id found in it and the later requests ask for that id. onTap and
 * onRefresh start list loads that run on their own, and getNotesList lets one through at a time by
 * m_loading. The coroutines test a QPointer after a wait before they touch the object again, since
 * the page may have closed meanwhile.
 */
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "app/api/api_contact.h"
#include "app/dynamics/api_dynamics.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/event_bus.h"
#include "app/http/base_response.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"

namespace {

// The posts of a reply: a plain list, or a page's "lists"/"records". None when the reply holds neither.
std::optional<QList<DynamicsDetailEntity>> readPosts(const BaseResponse &response)
{
    const auto data = response.read<Json>();
    if (!data)
        return std::nullopt;
    // An object with neither key stays selected itself, and the array check below then turns it
    // away.
    const Json *list = &*data;
    if (data->is_object()) {
        if (data->contains("lists"))
            list = &(*data)["lists"];
        else if (data->contains("records"))
            list = &(*data)["records"];
    }
    QList<DynamicsDetailEntity> posts;
    // A null list is an empty result, not a failure: getNotesList then replaces the posts with
    // nothing, whereas none keeps what is shown.
    if (list->is_null())
        return posts;
    if (!list->is_array())
        return std::nullopt;
    for (const Json &element : *list) {
        if (auto post = DynamicsDetailEntity::fromJson(element))
            posts << std::move(*post);
    }
    return posts;
}

} // namespace

OtherDynamicPeopleInfoVm::OtherDynamicPeopleInfoVm(QString userId, DynamicsUserHomeInfo counters,
                                                   QObject *parent)
    : QObject(parent), m_userId(std::move(userId)), m_counters(std::move(counters)),
      m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_lastTabTime = m_nowMs();
}

QString OtherDynamicPeopleInfoVm::userId() const
{
    if (m_person && !m_person->uid().isEmpty())
        return m_person->uid();
    return m_userId;
}

QString OtherDynamicPeopleInfoVm::displayName() const
{
    return m_person ? m_person->nickname.value_or(QString()) : QString();
}

bool OtherDynamicPeopleInfoVm::isOwn() const
{
    if (!m_person)
        return false;
    const QString own = UserInfoVm::instance().currentUser().uid();
    // Two empty ids would compare equal, so an unknown signed-in user must be ruled out first.
    return !own.isEmpty() && own == m_person->uid();
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::init()
{
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    // Emptied before the first wait, so a second init does not show the old groups while it runs.
    m_fanGroups.clear();
    emit fanGroupsChanged();
    const BaseResponse response = co_await ApiContact::instance().searchUserByUserId(m_userId);
    if (!self)
        co_return;
    if (auto person = response.read<AuthedInfo>()) {
        m_person = std::move(*person);
        emit personChanged();
        co_await loadCounters();
        if (!self)
            co_return;
    }
    if (m_posts.isEmpty())
        co_await getNotesList(notes);
    if (!self)
        co_return;
    co_await loadGroupList();
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::loadCounters()
{
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getUserHomePage(userId());
    if (!self)
        co_return;
    if (auto counters = response.read<DynamicsUserHomeInfo>(ReadMode::strict, Decrypt::no)) {
        m_counters = std::move(*counters);
        emit countersChanged();
    }
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::getNotesList(Kind kind)
{
    if (m_loading || kind == fans)
        co_return;
    if (kind == collects && !m_collectMore)
        co_return;
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    // Set before the wait, so that a call arriving while the request runs is dropped at the top.
    m_loading = true;
    const BaseResponse response =
        kind == collects ? co_await ApiDynamics::instance().getCollectList(m_collectPage, userId())
                         : co_await ApiDynamics::instance().getMyDynamicsList(1, userId());
    if (!self)
        co_return;
    // Cleared before the reply is read; otherwise an unreadable reply would block later loads.
    m_loading = false;
    const auto posts = readPosts(response);
    if (!posts)
        co_return;
    if (kind == collects) {
        m_collects << *posts;
        // A short page is the last one: 10 posts leave m_collectMore set, 7 clear it, and further
        // collects calls then return at once.
        if (posts->size() < kCollectPageSize)
            m_collectMore = false;
        ++m_collectPage;
        emit collectsChanged();
    } else {
        m_posts = *posts;
        emit postsChanged();
    }
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::onRefresh()
{
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    if (m_kind == notes) {
        m_posts.clear();
        emit postsChanged();
        startDetached(getNotesList(notes), "people: refresh posts");
    } else if (m_kind == collects) {
        resetCollects();
        startDetached(getNotesList(collects), "people: refresh collects");
    }
    // The signals and the detached start can run other code at once, and that code may have
    // deleted the page.
    if (!self)
        co_return;
    co_await loadCounters();
}

bool OtherDynamicPeopleInfoVm::judgeDoubleTap(const QString &name)
{
    const qint64 now = m_nowMs();
    // A repeat does not move the stored time, so the window counts from the first report: taps on
    // one tab at 0, 300 and 600 ms read as new, repeat, new.
    if (now - m_lastTabTime < kDoubleTapMs && name == m_lastTabName)
        return true;
    m_lastTabTime = now;
    m_lastTabName = name;
    return false;
}

void OtherDynamicPeopleInfoVm::onTap(const QString &name)
{
    const bool repeat = judgeDoubleTap(name);
    if (name == QLatin1String("notes")) {
        if (repeat) {
            m_posts.clear();
            emit postsChanged();
            startDetached(getNotesList(notes), "people: posts again");
        }
    } else if (name == QLatin1String("collects")) {
        if (repeat) {
            resetCollects();
            startDetached(getNotesList(collects), "people: collects again");
        } else if (m_collects.isEmpty()) {
            // A first visit has nothing to clear, so only the paging state is set back, without
            // the signal resetCollects sends.
            m_collectMore = true;
            m_collectPage = 1;
            startDetached(getNotesList(collects), "people: collects");
        }
    }
}

void OtherDynamicPeopleInfoVm::onScroll(double offset)
{
    // An offset of 30 gives 0.3, 80 stops at 0.5 and a negative overscroll gives 0. Past 50 the
    // value no longer changes, so the comparison below ends the stream of signals.
    const double opacity = std::clamp(offset / 100.0, 0.0, 0.5);
    if (opacity == m_appBarOpacity)
        return;
    m_appBarOpacity = opacity;
    emit appBarOpacityChanged();
}

void OtherDynamicPeopleInfoVm::resetCollects()
{
    m_collectMore = true;
    m_collectPage = 1;
    m_collects.clear();
    emit collectsChanged();
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::loadGroupList()
{
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getFansGroupList(userId());
    if (!self)
        co_return;
    const auto data = response.read<Json>();
    if (!data || !data->is_array())
        co_return;
    m_fanGroups = QList<Json>(data->begin(), data->end());
    emit fanGroupsChanged();
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::subscribe()
{
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().userFollow(userId());
    if (!self || !response.isSuccess())
        co_return;
    // Flipped locally instead of read from the reply; a value other than 1 counts as not following
    // and becomes 1.
    m_counters.isSub = m_counters.isSub == 1 ? 0 : 1;
    app_main::eventBus().fire(DynamicsFollowEvent{});
    emit countersChanged();
}
