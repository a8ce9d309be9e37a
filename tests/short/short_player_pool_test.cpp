// The pool on its own: the limit of three, the use order, joined creations and releases.
#include <gtest/gtest.h>

#include "app/components/video_player.h"
#include "app/utils/app_state.h"
#include "app/utils/memory_return.h"
#include "app/views/short/play/short_player_pool.h"
#include "engine/plugin_registrar.h"
#include "tests/short/fake_video_players.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace short_player_pool_test {

namespace {

// The fixture puts the fake players behind the app-wide host, where a pool built without arguments
// finds its factory. What the pool asked for is then read from players->log: how many players were
// made, how many are alive now and the highest number alive so far.
class ShortPlayerPoolTest : public ::testing::Test {
protected:
    ShortPlayerPoolTest()
    {
        registrar.registerService<VideoPlayerFactory>(players);
        app_state::setHost(nullptr, &registrar);
    }
    // This body runs before the members are destroyed, so the host lets go of registrar while it
    // still exists.
    ~ShortPlayerPoolTest() override { app_state::setHost(nullptr, nullptr); }

    // The address follows from the id, so two episodes with one id also share one video: 7 gives
    // /v/7.mp4, and a missing id gives /v/0.mp4.
    static ShortEpisodeDetailEntity episode(std::optional<std::int64_t> id)
    {
        ShortEpisodeDetailEntity e;
        e.id = id;
        e.fileUrls = QStringLiteral("https://cdn.example.com/v/%1.mp4").arg(id.value_or(0));
        return e;
    }
    // Runs one getOrCreate to its end. Tests that need a creation left pending call getOrCreate
    // themselves and keep the task.
    VideoPlayer *create(ShortPlayerPool &pool, std::optional<std::int64_t> id)
    {
        return foundations_test::run(pool.getOrCreate(episode(id)));
    }

    PluginRegistrar registrar;
    std::shared_ptr<fake_video::Players> players = std::make_shared<fake_video::Players>();
};

TEST_F(ShortPlayerPoolTest, AFourthPlayerEvictsTheLeastRecentAndATouchedOneMovesToTheEnd)
{
    ShortPlayerPool pool;
    VideoPlayer *first = create(pool, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isInitialized());
    create(pool, 2);
    create(pool, 3);
    // The use order runs from the least to the most recently asked key, so the first entry is the
    // next to be evicted.
    EXPECT_EQ(pool.useOrder(), QStringList({"1", "2", "3"}));
    // Asking again gives the pooled player and makes it the most recent.
    EXPECT_EQ(create(pool, 1), first);
    EXPECT_EQ(pool.useOrder(), QStringList({"2", "3", "1"}));
    EXPECT_EQ(players->log->created, 3);

    // The order is now 2, 3, 1, so key 2 goes although player 1 was made earlier. Evicting by age
    // of creation would fail here.
    create(pool, 4);
    EXPECT_EQ(pool.useOrder(), QStringList({"3", "1", "4"}));
    EXPECT_EQ(pool.keys(), QStringList({"1", "3", "4"}));
    // The evicted player may be destroyed on a later turn, so the live count is waited for, while
    // the keys must be right at once.
    EXPECT_TRUE(test_wait::until([&] { return players->log->liveCount == 3; }));
    EXPECT_EQ(pool.peakSize(), 3) << "the key leaves before anything else can be inserted";
}

TEST_F(ShortPlayerPoolTest, KeysAreTheDecimalIdOrNull)
{
    // This id does not fit in 32 bits, so a narrowing conversion on the way to the key would show.
    EXPECT_EQ(ShortPlayerPool::keyOf(episode(1234567890123)), QStringLiteral("1234567890123"));
    EXPECT_EQ(ShortPlayerPool::keyOf(episode(std::nullopt)), QStringLiteral("null"));
    ShortPlayerPool pool;
    create(pool, std::nullopt);
    EXPECT_EQ(pool.keys(), QStringList({"null"}));
}

TEST_F(ShortPlayerPoolTest, ASecondCreationForTheSameKeyJoinsTheFirst)
{
    ShortPlayerPool pool;
    // With hold set a creation stays open, so the second request arrives while the first is still
    // under way.
    players->log->hold = true;
    auto a = pool.getOrCreate(episode(7));
    auto b = pool.getOrCreate(episode(7));
    players->finishHeld();
    VideoPlayer *fromA = foundations_test::run(std::move(a));
    VideoPlayer *fromB = foundations_test::run(std::move(b));
    EXPECT_NE(fromA, nullptr);
    EXPECT_EQ(fromA, fromB);
    // One creation serves both waiters; two would leave a player that no key holds.
    EXPECT_EQ(players->log->created, 1);
    EXPECT_EQ(pool.size(), 1);
}

TEST_F(ShortPlayerPoolTest, RemovalsAreOncePerKeyAndACreationAfterClosingIsReleased)
{
    ShortPlayerPool pool;
    create(pool, 1);
    create(pool, 2);
    // Both removals are started before either is awaited, so the second one comes before the first
    // was seen through.
    auto first = pool.remove(QStringLiteral("1"));
    auto second = pool.remove(QStringLiteral("1"));
    foundations_test::run(std::move(first));
    foundations_test::run(std::move(second));
    EXPECT_EQ(pool.keys(), QStringList({"2"}));
    EXPECT_EQ(pool.useOrder(), QStringList({"2"}));
    // Removing a key the pool does not hold changes nothing.
    foundations_test::run(pool.remove(QStringLiteral("9")));
    EXPECT_EQ(pool.size(), 1);

    // The opening of 3 is held across releaseAll. When it finishes, its player must not enter the
    // emptied pool: the waiter gets null and the live count returns to 0.
    players->log->hold = true;
    auto late = pool.getOrCreate(episode(3));
    foundations_test::run(pool.releaseAll());
    EXPECT_EQ(pool.size(), 0);
    players->finishHeld();
    EXPECT_EQ(foundations_test::run(std::move(late)), nullptr);
    EXPECT_TRUE(test_wait::until([&] { return players->log->liveCount == 0; }));
}

// The window: pooled players outside it go, openings outside it are cancelled at once (their player gone,
// nothing inserted, their waiters let go), no creation starts outside it, and a key that comes back into it
// gets a fresh creation rather than the cancelled one.
TEST_F(ShortPlayerPoolTest, AWindowReleasesWhatItLeavesOutAndCancelsItsOpenings)
{
    ShortPlayerPool pool;
    QStringList removed;
    QObject::connect(&pool, &ShortPlayerPool::removed, &pool, [&](const QString &key) { removed << key; });
    create(pool, 1);
    create(pool, 2);
    create(pool, 3);
    // The new window drops 1 and names 4. Naming a key creates nothing, so only 2 and 3 are pooled
    // afterwards.
    pool.setWindow({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    EXPECT_EQ(pool.keys(), QStringList({"2", "3"}));
    EXPECT_EQ(removed, QStringList({"1"}));
    EXPECT_EQ(players->log->liveCount, 2) << "released before setWindow returns";

    const int made = players->log->created;
    EXPECT_EQ(create(pool, 5), nullptr) << "outside the window";
    EXPECT_EQ(players->log->created, made);

    players->log->hold = true;
    auto four = pool.getOrCreate(episode(4));
    auto joined = pool.getOrCreate(episode(4));
    EXPECT_EQ(pool.openingCount(), 1);
    // An opening already counts as a live player: 2 and 3 are pooled and 4 is opening, which makes
    // three.
    EXPECT_EQ(players->log->liveCount, 3);
    pool.setWindow({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")});
    EXPECT_EQ(pool.openingCount(), 0);
    EXPECT_EQ(players->log->liveCount, 2) << "the opening of 4 is gone at once";

    // 4 comes back before its cancelled creation has seen its end: a new one opens.
    pool.setWindow({QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    // Key 2 has left, so one pooled player (3) and two openings (4 and 5) again make three.
    auto again = pool.getOrCreate(episode(4));
    auto five = pool.getOrCreate(episode(5));
    EXPECT_EQ(pool.openingCount(), 2);
    EXPECT_EQ(players->log->liveCount, 3);
    // The creations are still held here, so these two waiters end because of the cancellation and
    // not because a player arrived.
    EXPECT_EQ(foundations_test::run(std::move(four)), nullptr);
    EXPECT_EQ(foundations_test::run(std::move(joined)), nullptr);
    EXPECT_EQ(pool.openingCount(), 2) << "the cancelled creation's end leaves the new one alone";
    players->finishHeld();
    VideoPlayer *fourAgain = foundations_test::run(std::move(again));
    EXPECT_NE(fourAgain, nullptr);
    EXPECT_NE(foundations_test::run(std::move(five)), nullptr);
    EXPECT_EQ(pool.keys(), QStringList({"3", "4", "5"}));
    EXPECT_EQ(pool.get(QStringLiteral("4")), fourAgain);
    // Openings count against the limit too, so a cancelled player has to be gone before its
    // replacement is made.
    EXPECT_LE(players->log->peakLive, ShortPlayerPool::kLimit);
    EXPECT_EQ(players->log->mostAliveForOneUrl, 1);
}

// A creation that fails marks its key until the key leaves the window; it tells at once.
TEST_F(ShortPlayerPoolTest, AFailedCreationMarksItsKeyUntilItLeavesTheWindow)
{
    ShortPlayerPool pool;
    QStringList failed;
    QObject::connect(&pool, &ShortPlayerPool::creationFailed, &pool, [&](const QString &key) { failed << key; });
    // Both keys have to be in the window first, since no creation starts outside it and so none
    // could fail.
    pool.setWindow({QStringLiteral("6"), QStringLiteral("7")});
    players->log->failAll = true;
    EXPECT_EQ(create(pool, 6), nullptr);
    EXPECT_TRUE(pool.hasFailed(QStringLiteral("6")));
    EXPECT_EQ(failed, QStringList({"6"}));
    players->log->failAll = false;
    EXPECT_NE(create(pool, 6), nullptr) << "tried again, it opens";
    EXPECT_FALSE(pool.hasFailed(QStringLiteral("6")));
    players->log->failAll = true;
    create(pool, 7);
    EXPECT_TRUE(pool.hasFailed(QStringLiteral("7")));
    // Key 7 leaves the window and its mark goes with it, so a later return would start without the
    // old failure.
    pool.setWindow({QStringLiteral("6")});
    EXPECT_FALSE(pool.hasFailed(QStringLiteral("7")));
}

// What the released players' decoders freed is asked back from the allocator once they are gone.
TEST_F(ShortPlayerPoolTest, ReleasedPlayersAreGoneBeforeTheirMemoryIsAskedBack)
{
    ShortPlayerPool pool;
    create(pool, 1);
    create(pool, 2);
    // The counter may already have moved before this point, so only its growth is looked at.
    const int before = memory_return::trimCount();
    int liveAtTrim = -1;
    foundations_test::run(pool.releaseAll());
    ASSERT_TRUE(test_wait::until([&] {
        // The live count is sampled once, at the first poll that sees the trim; -1 means not
        // sampled yet. Reading it after the wait would not tell which of the two came first.
        if (memory_return::trimCount() > before && liveAtTrim < 0)
            liveAtTrim = players->log->liveCount;
        return memory_return::trimCount() > before;
    }));
    EXPECT_EQ(liveAtTrim, 0);
}

TEST_F(ShortPlayerPoolTest, WithoutAVideoServiceThereIsNoPlayer)
{
    // This takes away the host the fixture set, so the pool finds no factory and answers null
    // instead of waiting.
    app_state::setHost(nullptr, nullptr);
    ShortPlayerPool pool;
    EXPECT_EQ(create(pool, 1), nullptr);
    EXPECT_EQ(pool.size(), 0);
    // Nor for an address that may not be fetched (plain http off this machine).
    app_state::setHost(nullptr, &registrar);
    ShortEpisodeDetailEntity insecure = episode(2);
    insecure.fileUrls = QStringLiteral("http://cdn.example.com/v/2.mp4");
    EXPECT_EQ(foundations_test::run(pool.getOrCreate(insecure)), nullptr);
    // The refused address never reached the factory, since not even one creation was counted.
    EXPECT_EQ(players->log->created, 0);
}

} // namespace

} // namespace short_player_pool_test
