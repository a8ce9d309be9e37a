/*
 * Loads topics in two levels: init fetches the level-one list and hands its first entry to
 * loadChildren, and setCurrentValue reuses loadChildren for a later choice. Both replies pass
 * through topicsOf, and children reach the view through the model.
 */
#include "app/dynamics/vm/topic_vm.h"

#include <QPointer>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/api_dynamics.h"

TopicVm::TopicVm(QObject *parent) : QObject(parent), m_children(new Model({}, this)) {}

TopicVm::~TopicVm() = default;

std::optional<QList<TopicEntity>> TopicVm::topicsOf(const BaseResponse &response)
{
    const auto read = response.read<Json>(ReadMode::strict, Decrypt::no);
    if (!read || !read->is_array())
        return std::nullopt;
    QList<TopicEntity> topics;
    for (const Json &item : *read.value) {
        auto topic = TopicEntity::fromJson(item);
        // One topic that does not read discards the whole reply: two good topics and a bad one
        // give none, not two. An empty array still gives an empty list.
        if (!topic)
            return std::nullopt;
        topics << *topic;
    }
    return topics;
}

QCoro::Task<void> TopicVm::init(int kind)
{
    m_kind = kind;
    QPointer<TopicVm> guard(this);
    const BaseResponse response = co_await ApiDynamics::instance().getTopicList(kind);
    // The object may be deleted while the request is suspended, so members are touched only after
    // this check.
    if (!guard)
        co_return;
    const std::optional<QList<TopicEntity>> levelOne = topicsOf(response);
    if (!levelOne || levelOne->isEmpty())
        co_return;
    QList<SideEntry> side;
    for (int i = 0; i < levelOne->size(); ++i)
        side << SideEntry{levelOne->at(i).id.value_or(0), i, levelOne->at(i).name.value_or(QString())};
    m_side = std::move(side);
    // The highlight starts on the entry whose children are shown: the first.
    m_current = m_side.first().value;
    // Called directly because setCurrentValue returns early on an equal value: a first topic with
    // id 0 would match the initial 0 and load nothing.
    co_await loadChildren(m_current);
}

QCoro::Task<void> TopicVm::setCurrentValue(std::int64_t value)
{
    if (value == m_current)
        co_return;
    m_current = value;
    emit changed();
    co_await loadChildren(value);
}

QCoro::Task<bool> TopicVm::loadChildren(std::int64_t parentId)
{
    QPointer<TopicVm> guard(this);
    const BaseResponse response =
        co_await ApiDynamics::instance().getTopicList(m_kind, QString(), nullptr, Json(parentId));
    if (!guard)
        co_return false;
    const std::optional<QList<TopicEntity>> children = topicsOf(response);
    if (!children)
        co_return false;
    m_children->setRecords(std::vector<TopicEntity>(children->begin(), children->end()));
    emit changed();
    co_return true;
}
