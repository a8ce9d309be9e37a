/*
 * Keeps one process-wide list of the signed-in user's posts, which pages fill and a successful
 * service delete shortens. The list changes before the event and the signal go out, so listeners
 * and the callback already find the post gone.
 */
#include "app/dynamics/vm/my_dynamic_people_info_vm.h"

#include <QDebug>

#include <exception>

#include "app/dynamics/api_dynamics.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "engine/process_state.h"

PROCESS_STATE_RESET("MyDynamicPeopleInfoVm", [] { MyDynamicPeopleInfoVm::instance().clearAll(); });

MyDynamicPeopleInfoVm &MyDynamicPeopleInfoVm::instance()
{
    // Allocated once and never deleted, which is why deleteDynamics can use its members after the
    // wait without a lifetime guard.
    static MyDynamicPeopleInfoVm *vm = new MyDynamicPeopleInfoVm();
    return *vm;
}

void MyDynamicPeopleInfoVm::setPosts(QList<DynamicsDetailEntity> posts)
{
    m_posts = std::move(posts);
    emit changed();
}

void MyDynamicPeopleInfoVm::clearAll()
{
    if (m_posts.isEmpty())
        return;
    m_posts.clear();
    emit changed();
}

QCoro::Task<void> MyDynamicPeopleInfoVm::deleteDynamics(std::int64_t id, std::function<void()> onDone)
{
    // The block spans the callback too, so an exception thrown by onDone also ends in the log.
    try {
        const BaseResponse response = co_await ApiDynamics::instance().deleteDynamics(id);
        if (!response.isSuccess())
            co_return;
        m_posts.removeIf([id](const DynamicsDetailEntity &post) { return post.id == id; });
        app_main::eventBus().fire(DynamicsDelEvent{id});
        emit changed();
        if (onDone)
            onDone();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("删除动态失败: ") + QString::fromUtf8(e.what());
    }
}
