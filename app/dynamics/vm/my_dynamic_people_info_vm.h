#pragma once

#include <QList>
#include <QObject>

#include <cstdint>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/dynamics_detail_entity.h"

// The signed-in user's own posts, process-wide, and the one post delete that circle and video pages share:
// a successful delete drops the post here and tells every open list through DynamicsDelEvent.
class MyDynamicPeopleInfoVm : public QObject {
    Q_OBJECT
public:
    static MyDynamicPeopleInfoVm &instance();

    // Empty until a page shows the own posts.
    const QList<DynamicsDetailEntity> &posts() const { return m_posts; }
    // The own posts a page has read; notifies.
    void setPosts(QList<DynamicsDetailEntity> posts);
    // Forgets the posts (the account's sign-out); notifies when there were any.
    void clearAll();

    // Asks the service to remove post `id` (error toast and loading overlay on). On success: the posts with
    // that id leave the list, DynamicsDelEvent{id} goes out, listeners are notified, then `onDone` runs.
    // On a refusal nothing more happens (the pipeline has shown the message); an exception on the way only
    // reaches the debug log.
    QCoro::Task<void> deleteDynamics(std::int64_t id, std::function<void()> onDone = {});

signals:
    void changed();

private:
    MyDynamicPeopleInfoVm() = default;

    QList<DynamicsDetailEntity> m_posts;
};
