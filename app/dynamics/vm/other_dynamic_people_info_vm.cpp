#include "app/dynamics/vm/other_dynamic_people_info_vm.h"

#include <QPointer>

#include <utility>

#include "app/api/api_contact.h"
#include "app/dynamics/api_dynamics.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/event_bus.h"
#include "app/http/base_response.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"

namespace {

// The posts of a reply: a plain list, or a page's "lists"/"records". None when the reply holds neither.
std::optional<QList<DynamicsDetailEntity>> readPosts(const BaseResponse &response)
{
    const auto data = response.read<Json>();
    if (!data)
        return std::nullopt;
    const Json *list = &*data;
    if (data->is_object()) {
        if (data->contains("lists"))
            list = &(*data)["lists"];
        else if (data->contains("records"))
            list = &(*data)["records"];
    }
    QList<DynamicsDetailEntity> posts;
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
    : QObject(parent), m_userId(std::move(userId)), m_counters(std::move(counters))
{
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
    return !own.isEmpty() && own == m_person->uid();
}

QCoro::Task<void> OtherDynamicPeopleInfoVm::init()
{
    QPointer<OtherDynamicPeopleInfoVm> self(this);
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
        co_await getNotesList();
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

QCoro::Task<void> OtherDynamicPeopleInfoVm::getNotesList()
{
    if (m_loading)
        co_return;
    if (m_kind == collects && !m_collectMore)
        co_return;
    QPointer<OtherDynamicPeopleInfoVm> self(this);
    m_loading = true;
    const Kind kind = m_kind;
    const BaseResponse response =
        kind == collects ? co_await ApiDynamics::instance().getCollectList(m_collectPage, userId())
                         : co_await ApiDynamics::instance().getMyDynamicsList(1, userId());
    if (!self)
        co_return;
    m_loading = false;
    const auto posts = readPosts(response);
    if (!posts)
        co_return;
    if (kind == collects) {
        m_collects << *posts;
        if (posts->size() < kCollectPageSize)
            m_collectMore = false;
        ++m_collectPage;
        emit collectsChanged();
    } else {
        m_posts = *posts;
        emit postsChanged();
    }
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
    m_counters.isSub = m_counters.isSub == 1 ? 0 : 1;
    app_main::eventBus().fire(DynamicsFollowEvent{});
    emit countersChanged();
}
