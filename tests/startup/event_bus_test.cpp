/*
 * Checks that the event bus queues each fired event and hands it, by type, to the matching
 * listeners. The listeners write into captured local lists and counters. Since fire() returns
 * before delivery, a test first looks at the untouched locals and then lets test_wait::until run
 * the event loop until they change. A listener ends by its id or with its context object, and both
 * ways are tried on events already queued.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"

#include <memory>

#include "app/event/close_group_info_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"

namespace event_bus_test {

TEST(EventBus, DeliveryIsQueuedTypedAndInFiringOrder)
{
    EventBus bus;
    QList<qint64> deleted;
    QList<QString> closed;
    bus.on<DynamicsDelEvent>(nullptr, [&](const DynamicsDelEvent &e) { deleted << e.id; });
    // Joins id and reason into one string, so "g1" with reason 2 is recorded as "g12".
    bus.on<CloseGroupInfoEvent>(
        nullptr, [&](const CloseGroupInfoEvent &e) { closed << e.groupId + QString::number(e.reason); });

    bus.fire(DynamicsDelEvent{7});
    bus.fire(CloseGroupInfoEvent{QStringLiteral("g1"), 2});
    bus.fire(DynamicsDelEvent{8});
    EXPECT_TRUE(deleted.isEmpty()) << "fire never delivers synchronously";
    EXPECT_TRUE(closed.isEmpty());

    ASSERT_TRUE(test_wait::until([&] { return deleted.size() == 2 && closed.size() == 1; }, 2000));
    EXPECT_EQ(deleted, (QList<qint64>{7, 8}));
    EXPECT_EQ(closed, QList<QString>{QStringLiteral("g12")});
}

TEST(EventBus, BroadcastsToEveryListenerAndStopsAtCancelOrContextEnd)
{
    EventBus bus;
    int first = 0, second = 0, third = 0;
    auto context = std::make_unique<QObject>();
    const auto firstId = bus.on<DynamicsLikeEvent>(nullptr, [&](const DynamicsLikeEvent &) { ++first; });
    bus.on<DynamicsLikeEvent>(context.get(), [&](const DynamicsLikeEvent &) { ++second; });
    // Adds up the totals, counting an absent one as 0: 4, then 0, then 5 makes 9.
    bus.on<DynamicsLikeEvent>(
        nullptr, [&](const DynamicsLikeEvent &e) { third += static_cast<int>(e.likeTotal.value_or(0)); });

    bus.fire(DynamicsLikeEvent{1, 1, 4});
    ASSERT_TRUE(test_wait::until([&] { return third == 4; }, 2000));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Cancelled and destroyed listeners miss even an event fired before they went away.
    bus.fire(DynamicsLikeEvent{1, 0, std::nullopt});
    bus.cancel(firstId);
    context.reset();
    bus.fire(DynamicsLikeEvent{1, 1, 5});
    // Reaching 9 shows that the last event was delivered, so the unchanged counters below are not
    // just read too early.
    ASSERT_TRUE(test_wait::until([&] { return third == 9; }, 2000));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(bus.listenerCount(), 1);
}

TEST(EventBus, AppHasOneBusForTheProcess)
{
    EventBus &bus = app_main::eventBus();
    EXPECT_EQ(&bus, &app_main::eventBus());
    bool heard = false;
    // This bus outlives the test. The context is declared after `heard`, so it is destroyed first
    // and ends the listener before its captured variable goes away.
    QObject context;
    bus.on<DynamicsDelEvent>(&context, [&](const DynamicsDelEvent &) { heard = true; });
    app_main::eventBus().fire(DynamicsDelEvent{1});
    EXPECT_TRUE(test_wait::until([&] { return heard; }, 2000));
}

} // namespace event_bus_test
