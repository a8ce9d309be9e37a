// The episode pager over the stand-in service with players that tests control: the player window, the pool's
// limit, the files fetched ahead, the watch records, gone episodes, visibility and the app's lifecycle.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "app/components/cached_network_image.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/spin_kit_circle.h"
#include "app/components/vertical_pager.h"
#include "app/components/video_player.h"
#include "app/dynamics/comments/comment_composer_sheet.h"
#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "app/event/dynamics_del_event.h"
#include "app/generated/toolkit_locale.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/aes_util.h"
#include "app/utils/app_state.h"
#include "app/utils/media_file_cache.h"
#include "app/video_feed/widgets/interaction_button.h"
#include "app/video_feed/widgets/video_author_block.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/short/api_short.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/play/short_play_view.h"
#include "app/views/short/play/short_player_pool.h"
#include "app/views/short/widgets/dialog_share_short_view.h"
#include "app/views/short/widgets/dialog_short_more_view.h"
#include "app/views/short/widgets/short_home_item.h"
#include "app/views/short/widgets/short_play_item.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "devservice/short_play_endpoints.h"
#include "engine/plugin_registrar.h"
#include "l10n/s.h"
#include "plugins/video_playback_plugin.h"
#include "tests/short/fake_video_players.h"
#include "tests/short/real_player_probe.h"
#include "tests/support/diagnostics_log.h"
#include "tests/support/http_test_support.h"
#include "tests/support/video_clips.h"

namespace short_play_view_test {

namespace {

const QString kUser = QStringLiteral("30007");
// The seeded drama's id as a number. The control requests and the comment calls spell it as the
// text "42", so a new value has to be changed in those places too.
constexpr std::int64_t kDrama = 42;

class ShortPlayViewTest : public HttpTestBase {
protected:
    // Prepares the player factory, the static timings, the signed-in user and a root page, in that
    // order. A fatal failure here skips the test body but not TearDown, so TearDown has to cope
    // with a pager that was never opened.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        registrar.registerService<VideoPlayerFactory>(players);
        app_state::setHost(nullptr, &registrar);
        // This delay and the two animation times are static settings shared by the whole process.
        // At 0 a test needn't wait for them. The first of them and the pager's time are put back
        // in TearDown.
        ShortPlayView::reinitializeDelay = std::chrono::milliseconds(0);
        Navigator::setTransitionDurationMs(0);
        VerticalPager::animationMs = 0;
        const QString token = AccountEndpoints::of(dev()).addUser(
            kUser, QStringLiteral("13800000027"), QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        Json record = Json{{"user_uid", kUser}, {"nickname", "Ann"}, {"phone", "13800000027"}};
        record["token"] = token;
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
        navigator.setRoot(true);
        // Tests depend on this size: they click at (180, 200), swipe from y 560 to y 160 and
        // expect a 3:4 clip at exactly (0, 80) with 360 x 480.
        navigator.resize(360, 640);
        // The page under the pager. It makes the navigator's depth 1, so an opened pager stands at
        // depth 2, and tests recognise a closed pager by this page being on top again.
        home = new QWidget;
        navigator.pushPage(home, Navigator::Transition::none);
        navigator.show();
        // Taken before a pager exists, as the baseline for the closing test: one listener more
        // while the pager is open, this number again once it is gone.
        listeners = app_main::eventBus().listenerCount();
    }

    // Takes things down in dependency order: the page first, then the players it leaves behind,
    // then the host that supplied them, and last the static settings and the signed-in user.
    void TearDown() override
    {
        // Null when the test closed the page itself, or when the page was replaced by another one,
        // so a route is removed just for a pager that still exists.
        if (view)
            navigator.removeRoute(view);
        // Releasing goes on after the page is deleted, so the players get up to 5 seconds to end
        // while the host is still set. The result isn't checked: a player left over doesn't fail
        // the test at this point.
        test_wait::until([&] { return players->log->liveCount == 0; }, 5000);
        // The host was given the address of this fixture's registrar, which is destroyed with the
        // fixture, so the pointer has to be dropped first.
        app_state::setHost(nullptr, nullptr);
        // The signed-out test installs a builder that refers to a counter on its own stack. Left
        // in place, it would be called with a dead reference by a later test.
        LoginRouter::setDialogBuilder(nullptr);
        VerticalPager::animationMs = VerticalPager::kAnimationMs;
        ShortPlayView::reinitializeDelay = std::chrono::milliseconds(50);
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    // Seeds the drama with `count` episodes, ids 101, 102, ...; each one's video is a small file in the
    // bucket.
    void seed(int count, const std::function<QString(int)> &videoOf = {},
              const Json &otherDramas = Json::array(),
              const std::function<void(int, Json &)> &episodeExtra = {})
    {
        // Everything about an episode follows from its index. Index 1 gives id 102, episodesId
        // "e1", title 第2集, comment total 11 and the file ep1.mp4. The tests compare these numbers
        // directly, so a change here reaches most of them.
        Json episodes = Json::array();
        for (int i = 0; i < count; ++i) {
            const QString object = QStringLiteral("short/ep%1.mp4").arg(i);
            // The object is 2048 copies of one letter, not a clip. That is enough for the fake
            // players and for the files fetched ahead; the tests with the real player pass videoOf
            // to point at a written clip instead.
            OssBucket::of(dev()).putObject(object, {"video/mp4", QByteArray(2048, char('a' + i)), "", ""});
            episodes.push_back(Json{{"id", 101 + i},
                                    {"shortId", "42"},
                                    {"episodesId", "e" + std::to_string(i)},
                                    {"title", "第" + std::to_string(i + 1) + "集"},
                                    {"commentTotal", 10 + i},
                                    {"fileUrls", videoOf ? videoOf(i) : urlOf(i)}});
            // Runs after the default fields are stored and gets the stored object itself, so it
            // can add keys as well as replace the defaults.
            if (episodeExtra)
                episodeExtra(i, episodes.back());
        }
        Json dramas = Json::array({Json{{"id", kDrama}, {"name", "逆袭人生"}, {"commentTotal", 7}}});
        // The other dramas follow the seeded one, and the more sheet's test relies on that order
        // when it reads the names and details of its cards by position.
        for (const Json &other : otherDramas)
            dramas.push_back(other);
        // The control request goes straight into the endpoint object rather than over HTTP, so it
        // takes effect before the next line and isn't a request the app made.
        DevService::Request request;
        request.method = "POST";
        request.path = QStringLiteral("devservice/shortplay");
        request.json = Json{{"dramas", dramas}, {"episodes", episodes}};
        // A failed ASSERT in a helper leaves the helper but not the test that called it. The test
        // then goes on with whatever was seeded before, and its later failures are a consequence
        // of this one.
        ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(request).has_value());
    }

    // Has to build the same path under which seed stores the object. The result also serves as the
    // key by which tests find a file fetched ahead or a fake player's events.
    QString urlOf(int episode) { return dev().baseUrl() + QStringLiteral("/short/ep%1.mp4").arg(episode); }

    void removeOnService(int episode)
    {
        DevService::Request control;
        control.method = "POST";
        control.path = QStringLiteral("devservice/shortplay/remove");
        control.json = Json{{"shortId", "42"}, {"episodesId", "e" + std::to_string(episode)}};
        ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(control).has_value());
    }

    // Opens the pager and waits until its episodes are there and the first one has its player (when any).
    void open(int expectedEpisodes, const std::function<void(ShortHomeListDetailEntity &)> &more = {})
    {
        ShortHomeListDetailEntity drama;
        drama.id = kDrama;
        drama.name = QStringLiteral("逆袭人生");
        drama.commentTotal = 7;
        // Applied after the defaults and before the page is made, so a test can override any
        // field, including setting the episode count to none.
        if (more)
            more(drama);
        view = new ShortPlayView(drama);
        // The spy is attached before the page is pushed, so the report of the very first page is
        // counted too. Each open makes a new spy whose count starts at zero.
        handled = std::make_unique<QSignalSpy>(view.data(), &ShortPlayView::pageChangeHandled);
        navigator.pushPage(view, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] { return view->isActive(); })) << "the shown pager counts as active";
        // Zero means "don't wait for a player", not just "no episodes". Tests whose list is
        // refused or whose player creation is held pass 0 as well, and then this waits merely
        // until no request is in flight.
        if (expectedEpisodes == 0) {
            ASSERT_TRUE(test_wait::until([&] { return http_request::_requestingList().isEmpty(); }));
            return;
        }
        // Exactly one player is expected here: opening makes the current episode's player alone,
        // and the neighbours' players come with the first page change. A second player at this
        // point would keep the wait from ending.
        ASSERT_TRUE(test_wait::until([&] {
            return int(view->controller()->episodes.size()) == expectedEpisodes &&
                   view->pool()->size() == 1 && view->currentPlayer() && view->currentPlayer()->isPlaying();
        }));
    }

    // Moves the pager and waits until that page change has run all its steps.
    void pageTo(int index, bool animate = false)
    {
        // Read before the move, so that a report sent during the call itself still counts as new.
        // Reading it afterwards could leave the wait below without anything to wait for.
        const int before = int(handled->count());
        // Two ways to the same page change: the controller's changeVideo, which the more sheet's
        // rows also stand for, or a direct jump of the pager. Both are expected to end in one
        // report with the target index.
        if (animate)
            view->controller()->changeVideo(index);
        else
            view->pager()->jumpToPage(index);
        ASSERT_TRUE(test_wait::until([&] { return int(handled->count()) > before; }));
        EXPECT_EQ(handled->last().at(0).toInt(), index);
    }

    // Waits for the moment when the queue of files to fetch is empty and no request is in flight.
    // File maps and watch records fill asynchronously, so comparing them without this call depends
    // on timing.
    void settle()
    {
        ASSERT_TRUE(test_wait::until([&] {
            return view->controller()->preloadQueue.isEmpty() && http_request::_requestingList().isEmpty();
        }));
    }

    // The keys of the pooled players, which are the episode ids as text: "101" for the first
    // episode. They are sorted because the tests ask which players are pooled, not in what order
    // the pool lists them.
    QStringList poolKeys() const
    {
        QStringList keys = view->pool()->keys();
        keys.sort();
        return keys;
    }
    // The addresses of the files fetched ahead. fileMap leads from an episode's address to the
    // local file, and sorting makes its keys comparable with urls().
    QStringList preloaded() const
    {
        QStringList urls = view->controller()->fileMap.keys();
        urls.sort();
        return urls;
    }
    // Sorts as text just as preloaded() does. Both sides must use the same order; that "ep10"
    // would come before "ep2" does no harm then.
    QStringList urls(std::initializer_list<int> episodes)
    {
        QStringList out;
        for (int i : episodes)
            out << urlOf(i);
        out.sort();
        return out;
    }
    // Not sorted, because the order of the list is part of what is tested. An episode without an
    // id appears as 0 and so can't be mistaken for a seeded one, whose ids start at 101.
    QList<std::int64_t> episodeIds() const
    {
        QList<std::int64_t> ids;
        for (const auto &e : view->controller()->episodes)
            ids << e.id.value_or(0);
        return ids;
    }
    // The episodes recorded as watched, in the order the service keeps them and with repeats:
    // returning to an episode gives "e1" twice. The const_cast is needed because dev() isn't a
    // const method.
    QStringList watched() const
    {
        QStringList out;
        for (const Json &record :
             ShortPlayEndpoints::of(const_cast<ShortPlayViewTest *>(this)->dev()).watchRecords(kUser))
            out << QString::fromStdString(record.at("episodesId").get<std::string>());
        return out;
    }
    // `bursts` bursts of three page moves with no wait between the moves (one or two pages up or down, so the
    // page changes of a burst overlap); after each burst, as soon as the current episode's player plays, the
    // next burst starts (so it also overlaps the opening of the last move's neighbours). Every page change
    // reports once in the end. `alive` answers the players that exist now (pooled, opening or being
    // released); it is read after every move and every insertion, and the most seen is answered. The pool
    // never holds a player outside the current window, and the current episode's player is never removed.
    int quickBursts(int bursts, int boundMs, const std::function<int()> &alive)
    {
        // The count is read once, so the bursts need a list from which no episode disappears on
        // the way. The window and the range of the moves are both computed from it.
        const int count = int(view->controller()->episodes.size());
        const int start = int(handled->count());
        // A fixed seed: mt19937 gives the same sequence on every platform, so a failing burst
        // comes again with the same moves on the next run.
        std::mt19937 random(131);
        int most = alive();
        int evicted = 0;
        int outside = 0;
        // Compares the pool with the current page and its direct neighbours, cut at the ends of
        // the list: page 0 of 10 allows pages 0 and 1, page 4 allows 3 to 5. It adds up the strays
        // instead of failing at once, and the sum is checked after the last burst.
        const auto windowHolds = [&] {
            const int at = view->currentIndex();
            QSet<QString> window;
            for (int i = std::max(0, at - 1); i <= std::min(count - 1, at + 1); ++i)
                window.insert(ShortPlayerPool::keyOf(view->controller()->episodes[size_t(i)]));
            for (const QString &key : view->pool()->keys())
                outside += window.contains(key) ? 0 : 1;
        };
        // Answers an empty key when the index lies past the list. The bounds check matters because
        // this is called from a pool signal, which may come at any moment of a page change.
        const auto currentKey = [this] {
            const auto &episodes = view->controller()->episodes;
            const int at = view->currentIndex();
            return at < int(episodes.size()) ? ShortPlayerPool::keyOf(episodes[size_t(at)]) : QString();
        };
        // The watchers end with this function (the pool outlives the page while it releases).
        QObject watching;
        // The key is compared at the moment of the signal. A player of a page left earlier in the
        // burst may go; the player of the page now shown may not, and a check after the burst
        // couldn't tell the two apart.
        QObject::connect(view->pool(), &ShortPlayerPool::removed, &watching,
                         [&](const QString &key) { evicted += key == currentKey() ? 1 : 0; });
        // An insertion can happen while the event loop runs, between the samples taken in the loop
        // below, so the number of players and the window are read here as well.
        QObject::connect(view->pool(), &ShortPlayerPool::inserted, &watching, [&] {
            most = std::max(most, alive());
            windowHolds();
        });
        for (int burst = 0; burst < bursts; ++burst) {
            SCOPED_TRACE(burst);
            int at = view->currentIndex();
            for (int move = 0; move < 3; ++move) {
                // Draws -2, -1, 1 or 2 and clamps the target. At page 9 of 10 a step of 2 gives
                // 11, clamped to 9, which is no move, so the next line takes page 8 instead. At
                // page 0 a step of -2 becomes page 1. Each move therefore changes the page, and
                // the expected total of three reports per burst depends on that.
                const int steps[] = {-2, -1, 1, 2};
                int to = std::clamp(at + steps[random() % 4], 0, count - 1);
                if (to == at)
                    to = at == 0 ? 1 : at - 1;
                view->pager()->jumpToPage(to);
                at = to;
                most = std::max(most, alive());
                windowHolds();
            }
            // The wait samples the number of players each time it polls, so a surplus that exists
            // just while the last neighbours open still raises the maximum. The time limit applies
            // to each burst separately.
            const bool playing = test_wait::until(
                [&] {
                    most = std::max(most, alive());
                    VideoPlayer *current = view->currentPlayer();
                    return current && current->isPlaying();
                },
                boundMs);
            EXPECT_TRUE(playing) << "the current episode " << at << " has no playing player";
            // Going on would let each remaining burst wait out its full limit. After this break
            // the total of page changes below is missed as well, so that second failure is a
            // consequence of the first.
            if (!playing)
                break;
            EXPECT_EQ(view->currentIndex(), at);
            // The page on screen has to show the very player that the pool holds as current. A
            // page left with an older player would look right in the pool but not to the reader.
            EXPECT_EQ(view->itemAt(at)->player(), view->currentPlayer());
        }
        // An overtaken page change stops its work but still reports, so the count must be reached
        // exactly: 50 bursts give 150 reports. The wait is needed because the last reports may
        // come after the current player already plays.
        EXPECT_TRUE(test_wait::until([&] { return int(handled->count()) == start + 3 * bursts; }, boundMs))
            << int(handled->count()) - start << " of " << 3 * bursts << " page changes reported";
        settle();
        EXPECT_EQ(evicted, 0) << "the current episode's player was pushed out";
        EXPECT_EQ(outside, 0) << "players outside the window";
        EXPECT_TRUE(view->currentPlayer() && view->currentPlayer()->isPlaying());
        expectOnlyCurrentPlays();
        // The caller compares the maximum with the pool's limit. It is returned rather than
        // checked here because each caller counts its players in its own way.
        return most;
    }

    // Only the current episode's player plays, and only while the pager is active and the app resumed.
    void expectOnlyCurrentPlays()
    {
        // This is the highest number seen since the test began, so it also catches two players
        // that overlapped between two calls of this method. With the real player the fakes' log
        // stays at zero, and the loop below does the checking.
        EXPECT_LE(players->log->mostPlayingAtOnce, 1);
        // Holds in both directions: the current player has to play while the pager is active and
        // the app resumed, and has to be silent when either isn't so. Tests therefore call this
        // after pausing as well.
        for (VideoPlayer *player : view->pool()->players())
            EXPECT_EQ(player->isPlaying(),
                      player == view->currentPlayer() && view->isActive() && view->isAppResumed())
                << player->url().toString().toStdString();
    }

    // Declared before the navigator on purpose of order: members are destroyed in reverse, so the
    // navigator and its pages go before the factory and the registrar they were served by.
    PluginRegistrar registrar;
    // Shared with the registrar, so the log can still be read after a page and its players are
    // gone, as the closing tests do.
    std::shared_ptr<fake_video::Players> players = std::make_shared<fake_video::Players>();
    Navigator navigator;
    QWidget *home = nullptr;
    // Becomes null when the page is deleted, which is how tests wait for a page that closes
    // itself. Tests that don't use open() must set it themselves if TearDown is to remove their
    // page.
    QPointer<ShortPlayView> view;
    // Counts page changes that have run through all their steps. It belongs to the pager that
    // open() made last; a test that makes its page by hand has to create it before it calls pageTo
    // or quickBursts.
    std::unique_ptr<QSignalSpy> handled;
    int listeners = 0;
};

// Wraps a factory and counts the players it made that still live.
class CountedPlayers : public VideoPlayerFactory {
public:
    // The inner factory may be null, as when a host offers no player service. createPlayer then
    // answers null and counts nothing.
    explicit CountedPlayers(std::shared_ptr<VideoPlayerFactory> inner) : m_inner(std::move(inner)) {}
    std::unique_ptr<VideoPlaybackService> createPlayer() override
    {
        std::unique_ptr<VideoPlaybackService> player = m_inner ? m_inner->createPlayer() : nullptr;
        if (player) {
            // The count goes up before the maximum is taken, so the peak includes the new player.
            // A peak above the pool's limit is thus noticed even if the surplus player lasts for
            // an instant.
            peak = std::max(peak, ++live);
            // A player counts until its object is destroyed, not merely until it is released. The
            // lambda keeps a bare pointer to this factory, so the factory has to outlive each
            // player it made; the burst test waits for zero before its factory goes out of scope.
            QObject::connect(player.get(), &QObject::destroyed, [this] { --live; });
        }
        return player;
    }
    int live = 0;
    // Public so that a test can set it back to zero after a warm-up and then measure just the part
    // it is about.
    int peak = 0;

private:
    std::shared_ptr<VideoPlayerFactory> m_inner;
};

const QString kDramaAuthor = QStringLiteral("30008");

// Passed to open() as its extra step. The count label is taken from the text "3" set here and not
// from the number of seeded episodes, so it reads 全3集 even where a test seeds fewer.
void withAuthor(ShortHomeListDetailEntity &drama)
{
    drama.authorUserId = kDramaAuthor;
    drama.userNickName = QStringLiteral("导演小王");
    drama.intro = QStringLiteral("一个小镇青年的逆袭故事");
    drama.episodes = QStringLiteral("3");
}

TEST_F(ShortPlayViewTest, ThePageShowsItsEpisodeAndTheDramaAndItsButtonsActOnThem)
{
    AccountEndpoints::of(dev()).addUser(kDramaAuthor, QStringLiteral("13800000028"),
                                        QStringLiteral("pw-123456"), QStringLiteral("导演小王"));
    seed(3);
    open(3, withAuthor);
    settle();
    ShortPlayItem *first = view->itemAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->authorBlock()->nickname()->text(), QStringLiteral("导演小王"));
    EXPECT_EQ(first->authorBlock()->content()->text(), QStringLiteral("一个小镇青年的逆袭故事"));
    EXPECT_EQ(first->bottomBarName()->text(), QStringLiteral("逆袭人生"));
    EXPECT_EQ(first->bottomBarCount()->text(), QStringLiteral("全3集"));
    // The episode's own total, 10 + 0 for the first one, and not the drama's total of 7.
    EXPECT_EQ(first->commentButton()->label(), QStringLiteral("10"));
    EXPECT_FALSE(first->bottomBar()->isHidden());

    // Like: 5 -> 6 filled -> 5 outlined; liked at 0 -> 0 outlined. Each tap toggles the page's own episode.
    const QString filled = QStringLiteral("assets/dynamics/icon_video_like.png");
    const QString outlined = QStringLiteral("assets/dynamics/icon_video_like_border.png");
    ShortPlayController *controller = view->controller();
    struct Step {
        std::optional<bool> likedBefore;
        std::int64_t totalBefore;
        QString label;
        QString icon;
    };
    // An unset flag counts as not liked, so 6 becomes 7. The last step starts from liked with a
    // total of 0 and has to stay at 0 instead of falling to -1. The expected labels follow from
    // the totals set by hand; the seeded episodes carry no like total.
    const Step steps[] = {{false, 5, "6", filled}, {std::nullopt, 6, "7", filled}, {true, 0, "0", outlined}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label.toStdString());
        // The flag and the total are written straight into the controller's list, so the page has
        // to be handed the episode again before the tap to show them.
        controller->episodes[0].isLike = step.likedBefore;
        controller->episodes[0].likeTotal = step.totalBefore;
        first->setEpisode(controller->episodes[0]);
        QTest::mouseClick(first->likeButton(), Qt::LeftButton);
        // The flag turns once the service agreed (the label above was set by hand).
        ASSERT_TRUE(test_wait::until(
            [&] { return controller->episodes[0].isLike == std::optional<bool>(step.icon == filled); }));
        EXPECT_EQ(first->likeButton()->label(), step.label);
        EXPECT_EQ(first->likeButton()->icon(), step.icon);
        EXPECT_EQ(controller->episodes[0].likeTotal, step.label.toLongLong());
    }
    // The next page's like while the first is current: only the next page's episode turns over.
    ShortPlayItem *second = view->itemAt(1);
    // The neighbour's page is already built while the first one is current, which makes its button
    // tappable. The like must go by the page's own episode id and not by the controller's current
    // episode.
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second->likeButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return controller->episodes[1].isLike == true; }));
    EXPECT_EQ(controller->episodes[1].likeTotal, 1);
    EXPECT_EQ(second->likeButton()->label(), QStringLiteral("1"));
    EXPECT_EQ(controller->episodes[0].isLike, false);

    // Collect: the drama's, so every episode takes the current one's flag and total; the next page shows it.
    QTest::mouseClick(first->collectButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return first->collectButton()->label() == QStringLiteral("1"); }));
    for (const ShortEpisodeDetailEntity &episode : controller->episodes) {
        EXPECT_EQ(episode.isCollect, true);
        EXPECT_EQ(episode.collectTotal, 1);
    }
    // The second page showed its episode before the collect, so this also covers that a page
    // already built takes over the new flag and total.
    pageTo(1);
    EXPECT_EQ(view->itemAt(1)->collectButton()->label(), QStringLiteral("1"));
    EXPECT_EQ(view->itemAt(1)->collectButton()->icon(),
              QStringLiteral("assets/dynamics/icon_video_collect.png"));

    // Follow: every page says so, and the service keeps it.
    QTest::mouseClick(view->itemAt(1)->authorBlock()->followButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until(
        [&] { return view->itemAt(1)->authorBlock()->followButton()->text() == QStringLiteral("已关注"); }));
    // Pages far from the current one may not be built at all, so the loop asks the pager which
    // ones exist instead of running over the episode indices.
    for (const int page : view->pager()->builtPages())
        EXPECT_EQ(view->itemAt(page)->authorBlock()->followButton()->text(), QStringLiteral("已关注"))
            << page;
    EXPECT_TRUE(NotesEndpoints::of(dev()).follows(kUser, kDramaAuthor));
    EXPECT_EQ(controller->drama.isFollowerAuthor, true);

    // A refused like changes nothing.
    dev().setHandler(QStringLiteral("io-note/api/shortplay/likes"),
                     [](const DevService::Request &) -> std::optional<DevService::Reply> {
                         return DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试"));
                     });
    // A copy of the entire episode, compared as a whole after the refusal. A flag or total turned
    // over in advance and not put back would show up, whichever field it was.
    const ShortEpisodeDetailEntity before = controller->episodes[1];
    run(controller->favorite(*before.id));
    EXPECT_EQ(controller->episodes[1], before);

    // The avatar pauses the page and opens the author's page.
    QTest::mouseClick(view->itemAt(1)->authorBlock()->avatar(), Qt::LeftButton);
    // The wait assigns this pointer while it polls, so after the wait it points to the author's
    // page on top.
    OtherDynamicsPeopleInfo *person = nullptr;
    ASSERT_TRUE(test_wait::until(
        [&] { return (person = qobject_cast<OtherDynamicsPeopleInfo *>(navigator.topPage())) != nullptr; }));
    EXPECT_EQ(person->userId(), kDramaAuthor);
    EXPECT_TRUE(view->isPausedByTap());
    EXPECT_FALSE(view->currentPlayer()->isPlaying());
    // TearDown removes the pager's route alone, so the page opened above it is closed here.
    navigator.removeRoute(person);
}

TEST_F(ShortPlayViewTest, SignedOutEveryTapOnThePageOnlyOpensTheLoginDialog)
{
    seed(2);
    open(2, withAuthor);
    settle();
    int prompts = 0;
    LoginRouter::setDialogBuilder([&prompts] {
        ++prompts;
        return new QLabel(QStringLiteral("请先登录"));
    });
    UserInfoVm::instance().logout();
    ShortPlayItem *item = view->itemAt(0);
    // Counted after the page has settled and the user has logged out, so whatever raises it from
    // here on was sent by a tap.
    const auto requestsBefore = dev().requests().size();
    const QList<QWidget *> taps = {
        item->likeButton(),  item->commentButton(),         item->collectButton(),
        item->shareButton(), item->authorBlock()->avatar(), item->authorBlock()->followButton(),
        item->bottomBar()};
    for (QWidget *tap : taps) {
        SCOPED_TRACE(tap->objectName().toStdString());
        // Counting from the value before the tap asks for exactly one dialog per tap. A button
        // that prompted twice would leave the count past the expected number.
        const int before = prompts;
        QTest::mouseClick(tap, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return prompts == before + 1; }));
    }
    // A request might be sent from a queued call, so pending events run before the number of
    // requests is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(dev().requests().size(), requestsBefore);
    EXPECT_EQ(item->likeButton()->label(), QStringLiteral("0"));
    EXPECT_EQ(item->authorBlock()->followButton()->text(), QStringLiteral("关注"));
    // For a signed-in reader the avatar pauses the video before it opens the author's page. Signed
    // out, the tap must stop at the login dialog, so the video isn't paused either.
    EXPECT_FALSE(view->isPausedByTap());
}

TEST_F(ShortPlayViewTest, APausedPageShowsThePlayersTimesAndTheLoadingPageOnlyItsSpinnerAndBack)
{
    // Minutes wrap at the hour and hours aren't shown: 3725 seconds are 62 minutes and 5 seconds,
    // and 62 modulo 60 gives "02:05".
    const struct {
        qint64 seconds;
        const char *text;
    } clocks[] = {{0, "00:00"}, {65, "01:05"}, {3725, "02:05"}, {59, "00:59"}};
    for (const auto &c : clocks)
        EXPECT_EQ(ShortPlayItem::clockText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;

    seed(2);
    // Set before the page opens, so that its first player stays unfinished and the loading state
    // lasts. For the same reason open() gets 0 below: with 2 it would wait for a playing player
    // that can't come yet.
    players->log->hold = true;
    open(0, withAuthor);
    ASSERT_TRUE(test_wait::until([&] { return view->itemAt(0) != nullptr; }));
    ShortPlayItem *item = view->itemAt(0);
    // Loading: the spinner and the way back, nothing else.
    EXPECT_FALSE(item->spinner()->isHidden());
    EXPECT_FALSE(item->backButton()->isHidden());
    EXPECT_TRUE(item->authorBlock()->isHidden());
    EXPECT_TRUE(item->bottomBar()->isHidden());
    // Lets the held creation finish. From here the same page object has to change from its loading
    // look to its playing look, which is why `item` isn't fetched again.
    players->finishHeld();
    ASSERT_TRUE(
        test_wait::until([&] { return view->currentPlayer() && view->currentPlayer()->isPlaying(); }));
    EXPECT_FALSE(item->authorBlock()->isHidden());
    EXPECT_FALSE(item->bottomBar()->isHidden());
    EXPECT_TRUE(item->timeRow()->isHidden());
    // Playing, the spinner goes even before a frame is drawn.
    EXPECT_TRUE(item->spinner()->isHidden());

    // A tap on the video pauses it and shows where it stands; the player's times follow.
    QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 200));
    EXPECT_TRUE(view->isPausedByTap());
    EXPECT_FALSE(view->currentPlayer()->isPlaying());
    EXPECT_FALSE(item->timeRow()->isHidden());
    fake_video::Player *fake = players->playerFor(urlOf(0));
    // Falls back to the address the current player itself reports when no fake is known under the
    // service's address.
    if (!fake)
        fake = players->playerFor(view->currentPlayer()->url().toString());
    ASSERT_NE(fake, nullptr);
    // The times are milliseconds: 65,400 ms are 65 whole seconds, shown as 01:05, and 3,725,000 ms
    // are 3725 seconds, shown as 02:05 because the hour is dropped.
    fake->setTimes(65'400, 3'725'000);
    EXPECT_EQ(item->positionText()->text(), QStringLiteral("01:05"));
    EXPECT_EQ(item->durationText()->text(), QStringLiteral("02:05"));
    // Tapped again it plays on without the row.
    QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 200));
    EXPECT_TRUE(view->currentPlayer()->isPlaying());
    EXPECT_TRUE(item->timeRow()->isHidden());
}

TEST_F(ShortPlayViewTest, TheShareSheetListsTheFriendsAndStaysOpenWhenTheCardIsNotSent)
{
    ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kUser.toStdString()}, {"nickname", "Ann"}});
    ContactEndpoints::of(dev()).setRawFriendList(
        kUser, Json::array({Json{{"user_uid", "f1"}, {"nickname", "一二三四五六"}},
                            Json{{"user_uid", "f2"}, {"nickname", "小李"}}}));
    // Loads the list into the shared FriendVm before the sheet opens, since the sheet takes its
    // cells from there. The size check keeps a failed load from looking like a fault of the sheet.
    run(FriendVm::instance().getFriendList());
    ASSERT_EQ(FriendVm::instance().friendList().size(), 2);
    seed(1);
    open(1, withAuthor);
    settle();
    QTest::mouseClick(view->itemAt(0)->shareButton(), Qt::LeftButton);
    QPointer<DialogShareShortView> sheet;
    // The sheet is found as a descendant of the navigator, because the tap on the share button
    // gives no pointer to it. The assignment inside the wait sets the guarded pointer as soon as
    // the sheet exists.
    ASSERT_TRUE(test_wait::until([&] { return (sheet = navigator.findChild<DialogShareShortView *>()); }));
    ASSERT_EQ(sheet->friendCells().size(), 2);
    // In the friend list's order (by index letter), a long name cut to four characters.
    EXPECT_EQ(sheet->nameOf(0)->text(), QStringLiteral("小李"));
    EXPECT_EQ(sheet->nameOf(1)->text(), QStringLiteral("一二三四..."));
    // Without the IM connection the card is not sent: no "操作成功", the sheet stays for another try.
    QSignalSpy finished(sheet.data(), &DialogShareShortView::shareFinished);
    QTest::mouseClick(sheet->friendCells().at(1), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
    // Queued events get a turn first, so a message or a close that came a little after the signal
    // would be seen by the two checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet);
    EXPECT_NE(toastText(), QStringLiteral("操作成功"));
    sheet->closeButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return !sheet; }));

    // No friends: the title row alone.
    FriendVm::instance().clearAll();
    sheet = view->openShareSheet();
    EXPECT_TRUE(sheet->friendCells().isEmpty());
    sheet->closeSheet();
}

TEST_F(ShortPlayViewTest, TheMoreSheetListsTheEpisodesMovesThePagerAndShowsOtherDramasAtOnce)
{
    // The gaps are deliberate test data: 43 has no tags, 44 has neither an episode count nor a
    // play count. The card text of 44 therefore shows 0 in both places.
    const Json others =
        Json::array({Json{{"id", 43}, {"name", "重生之路"}, {"episodes", "12"}, {"playedCount", "900"}},
                     Json{{"id", 44}, {"name", "豪门千金"}, {"tags", "都市 甜宠"}}});
    // Gives a cover to episode 0 alone, so rows 1 and 2 have to fall back to the drama's cover.
    // The cover addresses are compared as text and needn't lead anywhere.
    seed(3, {}, others, [](int i, Json &episode) {
        if (i == 0)
            episode["coverUrl"] = "https://cdn.example.com/ep0.jpg";
        episode["duration"] = "01:3" + std::to_string(i);
    });
    open(3, [](ShortHomeListDetailEntity &drama) {
        withAuthor(drama);
        drama.coverUrl = QStringLiteral("https://cdn.example.com/drama.jpg");
        drama.tags = QStringLiteral("逆袭");
        drama.playedCount = QStringLiteral("1500");
    });
    settle();
    // Moves off the first page so that the mark for the current episode has to be in row 1. On
    // page 0 a mark stuck to the first row would pass unnoticed.
    pageTo(1);
    QTest::mouseClick(view->itemAt(1)->bottomBar(), Qt::LeftButton);
    QPointer<DialogShortMoreView> sheet;
    ASSERT_TRUE(test_wait::until([&] { return (sheet = navigator.findChild<DialogShortMoreView *>()); }));
    EXPECT_EQ(sheet->metaLabel()->text(), QStringLiteral("全3集 | 逆袭 | 1500播放"));
    // Three rows, the second marked; a coverless episode shows the drama's cover.
    ASSERT_EQ(sheet->episodeModel()->rowCount(), 3);
    QListView *list = sheet->episodeList();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Asks the delegate for its layout by part name instead of reading pixels, so the part
        // "watching" can be checked for presence and the other parts for their text.
        const RowLayout layout =
            sheet->episodeDelegate()->layoutInView(list, sheet->episodeModel()->index(row));
        EXPECT_EQ(layout.contains(QStringLiteral("watching")), row == 1);
        EXPECT_EQ(layout.text(QStringLiteral("cover")),
                  row == 0 ? QStringLiteral("https://cdn.example.com/ep0.jpg")
                           : QStringLiteral("https://cdn.example.com/drama.jpg"));
        EXPECT_EQ(layout.text(QStringLiteral("title")), QStringLiteral("第%1集").arg(row + 1));
        EXPECT_EQ(layout.text(QStringLiteral("comments")), QString::number(10 + row));
    }
    // Other dramas arrive without a tab change; this drama's id is left out of the request.
    ASSERT_TRUE(test_wait::until([&] { return sheet->recommendationsLoaded(); }));
    EXPECT_EQ(sheet->tabBar()->currentIndex(), 0);
    EXPECT_EQ(sheet->recommendations().size(), 3);
    // The request for this drama's own episodes has the same prefix and ending, so the loop skips
    // paths containing "episodes". Without a break, the latest matching request is the one kept.
    const DevService::Request *asked = nullptr;
    for (const DevService::Request &r : dev().requests())
        if (r.path.startsWith(QStringLiteral("io-note/api/shortplay/")) &&
            r.path.endsWith(QStringLiteral("list")) && !r.path.contains(QStringLiteral("episodes")))
            asked = &r;
    ASSERT_NE(asked, nullptr);
    // The fallback is a null value, so a missing parameter makes the comparison fail instead of
    // throwing.
    EXPECT_EQ(asked->params().value("excludeShortId", Json()), Json("42"));
    EXPECT_EQ(sheet->recommendations().at(1)->nameLabel()->text(), QStringLiteral("重生之路"));
    EXPECT_EQ(ShortHomeItem::metaText(sheet->recommendations().at(2)->drama()),
              QStringLiteral("全0集 | 都市 甜宠 | 0播放"));

    // "追剧" collects the drama: every episode one more.
    QTest::mouseClick(sheet->followButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return view->controller()->currentVideoBean->isCollect == true; }));
    for (const ShortEpisodeDetailEntity &episode : view->controller()->episodes)
        EXPECT_EQ(episode.collectTotal, 1);

    // The third row: the sheet goes and the pager moves there in one page change.
    const int changes = int(handled->count());
    // A real animation time is set so that a page change reported both at its start and at its end
    // would show up as two. The wait of 60 ms further down is twice this time and gives a second
    // report room to arrive.
    VerticalPager::animationMs = 30;
    const QRect third = list->visualRect(sheet->episodeModel()->index(2));
    // visualRect answers in the viewport's coordinates, and an item view takes its mouse events
    // there, so the click goes to the viewport and not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_TRUE(test_wait::until([&] { return !sheet; }));
    ASSERT_TRUE(test_wait::until([&] { return int(handled->count()) > changes; }));
    QTest::qWait(60);
    EXPECT_EQ(int(handled->count()), changes + 1);
    EXPECT_EQ(handled->last().at(0).toInt(), 2);
    VerticalPager::animationMs = 0;
}

TEST_F(ShortPlayViewTest, AMoreSheetWithoutEpisodeCountOrListsShowsNoneAndACardOpensItsDrama)
{
    dev().setHandler(QStringLiteral("io-note/api/shortplay/list"),
                     [](const DevService::Request &) -> std::optional<DevService::Reply> {
                         // The answer has a count but no `lists` key. The sheet still has to reach
                         // its loaded state, with no cards, or the wait for recommendationsLoaded
                         // would run out.
                         return DevService::plainReply(10000, Json{{"count", 0}}, QString());
                     });
    seed(1);
    // One episode is seeded while the drama names no count, and the labels are expected to say
    // 全0集. They follow the drama's field, not the length of the loaded list.
    open(1, [](ShortHomeListDetailEntity &drama) { drama.episodes = std::nullopt; });
    settle();
    QPointer<DialogShortMoreView> sheet = view->openMoreSheet();
    ASSERT_TRUE(test_wait::until([&] { return sheet->recommendationsLoaded(); }));
    EXPECT_TRUE(sheet->recommendations().isEmpty());
    EXPECT_TRUE(sheet->metaLabel()->text().startsWith(QStringLiteral("全0集")));
    EXPECT_EQ(view->itemAt(0)->bottomBarCount()->text(), QStringLiteral("全0集"));
    sheet->closeSheet();
    ASSERT_TRUE(test_wait::until([&] { return !sheet; }));

    // A card with replace closes the sheet above it and puts its drama's pager in place of this one: back
    // returns to the page below the first pager. Without replace it is pushed.
    ShortHomeListDetailEntity other;
    other.id = 43;
    other.name = QStringLiteral("重生之路");
    // A cover that cannot load says so in the card.
    {
        // Without the fade the error picture is fully drawn as soon as the state is `failed`, so a
        // grab taken then doesn't catch a half-transparent one.
        CachedNetworkImage::fadeDurationMs = 0;
        ShortHomeListDetailEntity broken = other;
        broken.coverUrl = dev().baseUrl() + QStringLiteral("/short/missing.jpg");
        ShortHomeItem failing(broken, std::nullopt);
        ShortHomeItem blank(other, std::nullopt);
        for (ShortHomeItem *card : {&failing, &blank}) {
            card->resize(160, card->heightForWidth(160));
            card->show();
        }
        ASSERT_TRUE(
            test_wait::until([&] { return failing.cover()->state() == CachedNetworkImage::State::failed; }));
        // The words under the error picture are drawn where the blank card shows nothing.
        const QRect words(0, failing.cover()->height() / 2 + 8, failing.cover()->width(), 20);
        // The band is given in logical units, but a grabbed image has device pixels, so both
        // corner and size are multiplied by the ratio. With a cover 200 high the band begins at y
        // 108; at a ratio of 2 that is row 216 of the image.
        const qreal ratio = failing.devicePixelRatioF();
        const QRect band(words.topLeft() * ratio, words.size() * ratio);
        // Shows that something is drawn in the band, not which words: the two cards differ merely
        // in whether they have a cover address.
        EXPECT_NE(failing.cover()->grab().toImage().copy(band), blank.cover()->grab().toImage().copy(band));
    }
    sheet = view->openMoreSheet();
    // The card acts on the page stack, so the sheet must really be on top before it opens;
    // otherwise the closing of the sheet above the pager wouldn't be tested.
    ASSERT_TRUE(test_wait::until([&] { return navigator.topWidget() == sheet.data(); }));
    auto *card = new ShortHomeItem(other, true, sheet);
    // A second guarded pointer to the first pager, so the wait below sees both the page and its
    // sheet go.
    QPointer<ShortPlayView> first = view.data();
    card->open();
    ASSERT_TRUE(test_wait::until([&] { return !first && !sheet; }));
    auto *replaced = qobject_cast<ShortPlayView *>(navigator.topPage());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->drama().id, 43);
    // Home and the new pager: the replacement took the first pager's place. The push without the
    // flag then makes it 3, with the replaced pager still underneath.
    EXPECT_EQ(navigator.depth(), 2);
    auto *pushed = new ShortHomeItem(other, std::nullopt, replaced);
    pushed->open();
    ASSERT_TRUE(test_wait::until([&] { return navigator.depth() == 3; }));
    EXPECT_NE(qobject_cast<ShortPlayView *>(navigator.topPage()), replaced);
    // Both pagers here were opened by cards and the fixture's pointer went null with the first
    // one, so TearDown wouldn't remove them.
    navigator.removeRoute(navigator.topPage());
    navigator.removeRoute(replaced);
}

// The episode page, the more sheet's two tabs and the share sheet as a reader sees them, light and dark.
// VIDEO_SHOT_DIR keeps the shots.
TEST_F(ShortPlayViewTest, TheEpisodePageAndItsSheetsInLightAndDark)
{
    ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kUser.toStdString()}, {"nickname", "Ann"}});
    ContactEndpoints::of(dev()).setRawFriendList(
        kUser, Json::array({Json{{"user_uid", "f1"}, {"nickname", "一二三四五六"}},
                            Json{{"user_uid", "f2"}, {"nickname", "小李"}}}));
    run(FriendVm::instance().getFriendList());
    const Json others =
        Json::array({Json{{"id", 43}, {"name", "重生之路"}, {"episodes", "12"}, {"playedCount", "900"}},
                     Json{{"id", 44}, {"name", "豪门千金"}, {"tags", "都市"}}});
    seed(3, {}, others, [](int i, Json &episode) { episode["duration"] = "01:3" + std::to_string(i); });
    // Made before the page opens, so the page is built under a theme that the loop can switch. The
    // page stays open through both rounds, which tests the change of a live page and not just two
    // fresh ones.
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    open(3, [](ShortHomeListDetailEntity &drama) {
        withAuthor(drama);
        drama.tags = QStringLiteral("逆袭");
        drama.playedCount = QStringLiteral("1500");
    });
    settle();
    // Writes a picture only when VIDEO_SHOT_DIR is set, so an ordinary run leaves no files behind.
    const auto save = [](const QImage &shot, const QString &name) {
        if (const QByteArray dir = qgetenv("VIDEO_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    };
    // Indexed by the loop's flag: 0 is light and 1 is dark. The last check of the test compares
    // the two rounds.
    QColor sheetColour[2];
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QCoreApplication::processEvents();
        ShortPlayItem *item = view->itemAt(0);
        QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 200)); // paused: the time row shows
        ASSERT_FALSE(item->timeRow()->isHidden());
        save(navigator.grab().toImage(), QStringLiteral("episode_page_%1.png").arg(mode));
        QTest::mouseClick(view->pager(), Qt::LeftButton, {}, QPoint(180, 200));

        QPointer<DialogShortMoreView> more = view->openMoreSheet();
        // The cards have to be loaded and the sheet visible before the first grab, or the picture
        // would show a sheet still on its way.
        ASSERT_TRUE(test_wait::until([&] { return more->recommendationsLoaded() && more->isVisible(); }));
        settle();
        QCoreApplication::processEvents();
        const QImage episodes = navigator.grab().toImage();
        save(episodes, QStringLiteral("episode_more_sheet_episodes_%1.png").arg(mode));
        const qreal ratio = episodes.devicePixelRatio();
        // Samples the sheet near its left edge: the point is mapped from the sheet to the
        // navigator and then scaled to device pixels. This colour is the reference for the scroll
        // bar and the button pictures below.
        sheetColour[dark] =
            episodes.pixelColor(QPointF(more->mapTo(&navigator, QPoint(6, 200)) * ratio).toPoint());
        // Three episodes overflow the list: its bar shows, thin and without the platform's light groove.
        const QScrollBar *bar = more->findChild<QListView *>()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        EXPECT_LE(bar->width(), 6);
        const QRect barArea(QPointF(QPointF(bar->mapTo(&navigator, QPoint(0, 0))) * ratio).toPoint(),
                            (QSizeF(bar->size()) * ratio).toSize());
        int barDistance = 0; // the largest step from the sheet's colour inside the bar
        // Every second row and each column of the bar are compared with the sheet by lightness, on
        // a scale of 0 to 255. A light groove on the dark sheet would give a large difference even
        // if the handle itself were subtle.
        for (int y = barArea.top(); y <= barArea.bottom(); y += 2) {
            for (int x = barArea.left(); x <= barArea.right(); ++x)
                barDistance = std::max(barDistance, std::abs(episodes.pixelColor(x, y).lightness() -
                                                             sheetColour[dark].lightness()));
        }
        EXPECT_LT(barDistance, 90) << "a bar that stands out from the sheet";
        // The pills' pictures stand out from the sheet in either theme.
        for (QPushButton *pillButton : {more->shareButton(), more->followButton()}) {
            const QImage glyph = pillButton->icon().pixmap(QSize(16, 16)).toImage();
            int strongest = 0;
            for (int y = 0; y < glyph.height(); ++y) {
                for (int x = 0; x < glyph.width(); ++x) {
                    const QColor c = glyph.pixelColor(x, y);
                    // Skips pixels that are partly transparent: at the edges of a glyph the colour
                    // doesn't say how strongly it will stand out. The strongest of the nearly
                    // opaque ones must differ from the sheet by more than 120.
                    if (c.alpha() > 200)
                        strongest =
                            std::max(strongest, std::abs(c.lightness() - sheetColour[dark].lightness()));
                }
            }
            EXPECT_GT(strongest, 120) << qPrintable(pillButton->text());
        }
        more->tabBar()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        ASSERT_FALSE(more->recommendations().isEmpty());
        EXPECT_TRUE(more->recommendations().first()->isVisible());
        save(navigator.grab().toImage(), QStringLiteral("episode_more_sheet_dramas_%1.png").arg(mode));

        QPointer<DialogShareShortView> share = view->openShareSheet();
        ASSERT_TRUE(test_wait::until([&] { return share->isVisible(); }));
        QCoreApplication::processEvents();
        save(navigator.grab().toImage(), QStringLiteral("episode_share_sheet_%1.png").arg(mode));
        EXPECT_EQ(share->friendCells().size(), 2);
        // The share sheet lies above the more sheet, so it is closed first. Both have to be gone
        // before the next round clicks on the pager again.
        share->closeSheet();
        more->closeSheet();
        ASSERT_TRUE(test_wait::until([&] { return !share && !more; }));
    }
    EXPECT_GT(sheetColour[false].lightness(), sheetColour[true].lightness());
}

// The stand-in service's episode comments: pages of top-level comments with their first replies, reply
// pages, a comment and a reply sent enciphered and answered as ciphertext, and who may delete.
TEST_F(ShortPlayViewTest, TheServiceKeepsEpisodeCommentsRepliesAndTheirDeletion)
{
    AccountEndpoints &accounts = AccountEndpoints::of(dev());
    const QString ownerToken = accounts.addUser(kDramaAuthor, QStringLiteral("13800000028"),
                                                QStringLiteral("pw-123456"), QStringLiteral("导演小王"));
    // Makes the drama's author the owner of the episode. The last part of the test needs this, as
    // the owner may delete comments written by others.
    seed(1, {}, Json::array(), [](int, Json &episode) { episode["userId"] = kDramaAuthor.toStdString(); });
    Json seeded = Json::array();
    // Eleven top-level comments are one more than a page of ten: page 1 gives ids 11 down to 2,
    // page 2 the single id 1.
    for (int id = 1; id <= 11; ++id)
        seeded.push_back(Json{{"id", id}, {"userId", "30009"}, {"content", "评论" + std::to_string(id)}});
    // Five replies to comment 11. The list brings the first three with the comment and says that
    // two more exist (5 - 3 = 2); the reply page then starts after those three and gives 22 and
    // 21, newest first.
    for (int id = 21; id <= 25; ++id)
        seeded.push_back(Json{{"id", id}, {"parentId", 11}, {"userId", "30009"}, {"content", "回复"}});
    DevService::Request control;
    control.method = "POST";
    control.path = QStringLiteral("devservice/shortplay/comments");
    control.json = Json{{"shortId", "42"}, {"episodesId", "e0"}, {"comments", seeded}};
    ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(control).has_value());

    // Collects the ids of one answer in the order given. A missing list gives an empty result and
    // a missing id a 0, so a malformed answer fails the comparison instead of throwing.
    const auto ids = [](const BaseResponse &r) {
        QList<std::int64_t> out;
        for (const Json &c : r.data.value("lists", Json::array()))
            out << c.value("id", std::int64_t(0));
        return out;
    };
    const BaseResponse first =
        run(ApiShort::shortPlayEpisodeComment(1, QStringLiteral("42"), QStringLiteral("e0")));
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(ids(first), QList<std::int64_t>({11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    const Json newest = first.data["lists"][0];
    EXPECT_EQ(newest["replies"].size(), 3u);
    EXPECT_EQ(newest.value("hasMoreReplies", -1), 2);
    EXPECT_EQ(ids(run(ApiShort::shortPlayEpisodeComment(2, QStringLiteral("42"), QStringLiteral("e0")))),
              QList<std::int64_t>({1}));
    EXPECT_EQ(ids(run(ApiShort::shortPlayEpisodeComment(1, QStringLiteral("42"), QStringLiteral("e0"),
                                                        QStringLiteral("11")))),
              QList<std::int64_t>({22, 21}));

    // A comment and a reply: the request deciphers to exactly what was sent, the answer is ciphertext.
    const BaseResponse sent = run(ApiShort::comment(QStringLiteral("42"), QStringLiteral("e0"),
                                                    QStringLiteral("好看"), QString(), QString(), QString()));
    ASSERT_TRUE(sent.isSuccess());
    ASSERT_TRUE(sent.data.is_string());
    // Compares the deciphered body as text, so the order of the keys counts too. The picture, the
    // parent and the reply's target were passed empty and must be left out, not sent as empty
    // fields.
    EXPECT_EQ(dev().lastRequest()->newDataPlain,
              QStringLiteral(R"({"shortId":"42","episodesId":"e0","content":"好看"})"));
    // The answer's data is a string of ciphertext. It has to be decrypted before it can be parsed,
    // and the check that it is an object guards the reads that follow.
    const std::optional<Json> mine =
        json_util::parse(AesUtil::decrypt(QString::fromStdString(sent.data.get<std::string>())));
    ASSERT_TRUE(mine && mine->is_object());
    EXPECT_EQ(mine->value("userId", Json()), Json(kUser.toStdString()));
    EXPECT_EQ(mine->value("nickName", Json()), Json("Ann"));
    EXPECT_EQ(mine->value("parentId", Json()), Json(0));
    const BaseResponse replied =
        run(ApiShort::comment(QStringLiteral("42"), QStringLiteral("e0"), QStringLiteral("同意"), QString(),
                              QStringLiteral("11"), kDramaAuthor));
    ASSERT_TRUE(replied.isSuccess());
    const std::optional<Json> reply =
        json_util::parse(AesUtil::decrypt(QString::fromStdString(replied.data.get<std::string>())));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->value("parentId", Json()), Json(11));
    EXPECT_EQ(reply->value("targetReplyNickname", Json()), Json("导演小王"));
    // Content of spaces alone counts as empty and is refused, although the text itself has a
    // length of 2.
    EXPECT_FALSE(run(ApiShort::comment(QStringLiteral("42"), QStringLiteral("e0"), QStringLiteral("  "),
                                       QString(), QString(), QString()))
                     .isSuccess());
    EXPECT_FALSE(run(ApiShort::comment(QStringLiteral("42"), QStringLiteral("e0"), QStringLiteral("x"),
                                       QString(), QStringLiteral("21"), QString()))
                     .isSuccess())
        << "a reply to a reply is refused";

    // Someone else's comment: refused to a reader, granted to the episode's owner with its replies.
    EXPECT_FALSE(run(ApiShort::deleteComment(11)).isSuccess());
    Json ownerRecord = Json{{"user_uid", kDramaAuthor}, {"nickname", "导演小王"}, {"phone", "13800000028"}};
    ownerRecord["token"] = ownerToken;
    const auto owner = AuthedInfo::fromJson(ownerRecord);
    ASSERT_TRUE(owner.has_value());
    // Signs in as the owner in both places that SetUp fills. Changing one without the other would
    // leave the app's user and the user of the requests different, and the deletion would be
    // judged for the wrong person.
    UserInfoVm::instance().updateUserInfo(*owner);
    AppInitConfig::instance().updateBaseMap(owner->user_uid, owner->token);
    EXPECT_TRUE(run(ApiShort::deleteComment(11)).isSuccess());
    QList<std::int64_t> left;
    for (const Json &c : ShortPlayEndpoints::of(dev()).comments(QStringLiteral("42"), QStringLiteral("e0")))
        left << c.value("id", std::int64_t(0));
    EXPECT_FALSE(left.contains(11));
    EXPECT_FALSE(left.contains(21));
    EXPECT_FALSE(left.contains(reply->value("id", std::int64_t(0)))) << "the reply went with its comment";
    EXPECT_TRUE(left.contains(mine->value("id", std::int64_t(0))));
    // Eleven seeded comments, five seeded replies and the two sent here make 18. Deleting comment
    // 11 takes itself, its five replies and the sent reply, 7 in all, which leaves 11: ids 1 to 10
    // and the comment sent by Ann.
    EXPECT_EQ(left.size(), 11);
}

TEST_F(ShortPlayViewTest, ADramaWithoutEpisodesShowsAnEmptyPager)
{
    seed(0);
    open(0);
    EXPECT_EQ(view->pager()->pageCount(), 0);
    EXPECT_EQ(view->pager()->builtPageCount(), 0);
    // With no current episode nothing may start: no player, no file fetched ahead and no watch
    // record. The request for the list is the only thing the page needs before it can show itself
    // empty.
    EXPECT_EQ(players->log->created, 0);
    EXPECT_TRUE(view->controller()->fileMap.isEmpty());
    EXPECT_EQ(MediaFileCache::instance().fetchesInFlight(), 0);
    EXPECT_TRUE(watched().isEmpty());
}

// The walk of the edge cases over five episodes: the window, the files fetched ahead and the records.
TEST_F(ShortPlayViewTest, TheWindowFollowsThePagesAndTheNextTwoFilesAreFetchedAhead)
{
    seed(5);
    open(5);
    settle();
    // Opening: episode 0's player only, episodes 1 and 2 fetched, episode 0 recorded; the drama's count.
    EXPECT_EQ(poolKeys(), QStringList({"101"}));
    EXPECT_EQ(preloaded(), urls({1, 2}));
    EXPECT_TRUE(QFile::exists(view->controller()->fileMap.value(urlOf(1))));
    EXPECT_EQ(watched(), QStringList({"e0"}));
    // On opening, the comment panel takes the drama's total, 7. After a page change it takes the
    // episode's own total, so page 1 shows 10 + 1 = 11 further down.
    EXPECT_EQ(view->controller()->comments()->count(), 7);
    EXPECT_EQ(view->itemAt(0)->player(), view->currentPlayer());
    expectOnlyCurrentPlays();

    pageTo(1);
    settle();
    EXPECT_EQ(poolKeys(), QStringList({"101", "102", "103"}));
    // Page 1 asks for the files of pages 2 and 3. Page 2 was already fetched on opening, so only 3
    // is new; page 1's own file stays in the map.
    EXPECT_EQ(preloaded(), urls({1, 2, 3}));
    EXPECT_EQ(view->controller()->comments()->count(), 11);
    EXPECT_EQ(watched(), QStringList({"e0", "e1"}));
    expectOnlyCurrentPlays();

    // A jump releases every player but the target's before the new window is made (current first).
    players->log->events.clear();
    pageTo(4, true);
    settle();
    EXPECT_EQ(poolKeys(), QStringList({"104", "105"}));
    // The order is part of the rule. Releasing 0, 1 and 2 first keeps the number of players at
    // three or fewer, and making 4 before 3 gives the episode on screen its player before the
    // neighbour gets one.
    const std::vector<QString> expected{
        QStringLiteral("release ") + urlOf(0), QStringLiteral("release ") + urlOf(1),
        QStringLiteral("release ") + urlOf(2), QStringLiteral("create ") + urlOf(4),
        QStringLiteral("create ") + urlOf(3)};
    EXPECT_EQ(players->log->events, expected);
    // The last page fetches nothing more.
    EXPECT_EQ(preloaded(), urls({1, 2, 3}));
    EXPECT_EQ(watched(), QStringList({"e0", "e1", "e4"}));
    expectOnlyCurrentPlays();
    EXPECT_LE(players->log->peakLive, 3);
}

TEST_F(ShortPlayViewTest, EachNewCurrentEpisodeIsRecordedOnceAndARepeatedReportSendsNothing)
{
    seed(5);
    open(5);
    // Each record's reply is in before the next page (records are not serialised: the last reply wins).
    for (const int page : {1, 2, 1}) {
        settle();
        pageTo(page);
    }
    settle();
    EXPECT_EQ(watched(), QStringList({"e0", "e1", "e2", "e1"}));
    // Id 102 is the episode of page 1. It is what a new report is compared with, so a report for
    // the same episode right afterwards sends no record, while coming back to it after page 2 did.
    EXPECT_EQ(view->controller()->lastRecordedId, 102);
    // Calls the handler directly, because a jump to the page already shown might not produce a
    // page change at all.
    run(view->_handlePageChange(1));
    settle();
    EXPECT_EQ(watched(), QStringList({"e0", "e1", "e2", "e1"}));
    expectOnlyCurrentPlays();
}

TEST_F(ShortPlayViewTest, TheFirstEpisodeGoneClosesThePageWithADeletionNotice)
{
    seed(3);
    std::vector<std::int64_t> notices;
    app_main::eventBus().on<DynamicsDelEvent>(home,
                                              [&](const DynamicsDelEvent &e) { notices.push_back(e.id); });
    // The service forgets episode 0 between the list and its watch record.
    dev().setHandler(QStringLiteral("io-note/api/shortplay/save/watch/record"),
                     [](const DevService::Request &) -> std::optional<DevService::Reply> {
                         return DevService::plainReply(61002, nullptr, QStringLiteral("unknown episode"));
                     });
    // The page is made by hand: open() waits for a playing player, and this page closes itself as
    // soon as its first record is refused.
    ShortHomeListDetailEntity drama;
    drama.id = kDrama;
    view = new ShortPlayView(drama);
    navigator.pushPage(view, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return !view; }));
    EXPECT_EQ(navigator.topPage(), home);
    ASSERT_TRUE(test_wait::until([&] { return !notices.empty(); }));
    // The notice carries the id of the episode that was gone, 101, and is sent exactly once.
    EXPECT_EQ(notices, std::vector<std::int64_t>{101});
    EXPECT_TRUE(test_wait::until([&] { return players->log->liveCount == 0; }));
}

TEST_F(ShortPlayViewTest, ALaterEpisodeGoneLeavesTheListAndThePagerShowsTheNextOne)
{
    seed(5);
    open(5);
    pageTo(1);
    settle();
    removeOnService(2);
    const int before = int(handled->count());
    view->pager()->jumpToPage(2);
    // The record of episode 2 is refused: it leaves, and episode 3 takes its page.
    ASSERT_TRUE(test_wait::until([&] { return episodeIds().size() == 4 && handled->count() >= before + 2; }));
    settle();
    EXPECT_EQ(episodeIds(), QList<std::int64_t>({101, 102, 104, 105}));
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(view->controller()->currentVideoBean->id, 104);
    EXPECT_EQ(view->pager()->pageCount(), 4);
    // The window is rebuilt around the new list. Page 2 now holds 104, so its neighbours are 102
    // and 105, and no player of the removed 103 may be left in the pool.
    EXPECT_EQ(poolKeys(), QStringList({"102", "104", "105"}));
    // The refused record of "e2" isn't in the list, and the episode that took its page is recorded
    // as watched in its own right.
    EXPECT_EQ(watched(), QStringList({"e0", "e1", "e3"}));
    expectOnlyCurrentPlays();
}

TEST_F(ShortPlayViewTest, DeletionNoticesRemoveTheirEpisodeAndMoveOnePageOn)
{
    seed(5);
    open(5);
    pageTo(1);
    settle();
    app_main::eventBus().fire(DynamicsDelEvent{999});
    const int before = int(handled->count());
    // Episode 104 stands on page 3 while page 1 is shown. Its removal still moves the pager one
    // page on, from 1 to 2, where episode 103 is.
    app_main::eventBus().fire(DynamicsDelEvent{104});
    ASSERT_TRUE(test_wait::until([&] { return handled->count() > before; }));
    settle();
    EXPECT_EQ(episodeIds(), QList<std::int64_t>({101, 102, 103, 105}));
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(view->controller()->currentVideoBean->id, 103);
    // The count was read after the notice for the unknown id 999 had been fired, so a late page
    // change caused by it would make the total one too many.
    EXPECT_EQ(handled->count(), before + 1) << "the unknown id changed nothing";
    expectOnlyCurrentPlays();
}

TEST_F(ShortPlayViewTest, BackInTheForegroundTheActivePagerMakesAFreshPlayerAndAHiddenOneDoesNothing)
{
    seed(3);
    open(3);
    settle();
    // Guarded, so the test can tell a fresh player from the old one started again: on return to
    // the foreground the old object has to be destroyed.
    const QPointer<VideoPlayer> first = view->currentPlayer();
    // Going to the background pauses the player but keeps it. The exchange for a new one happens
    // on return, after reinitializeDelay, which SetUp put at 0.
    view->didChangeAppLifecycleState(AppLifecycleState::paused);
    EXPECT_FALSE(first->isPlaying());
    expectOnlyCurrentPlays();
    view->didChangeAppLifecycleState(AppLifecycleState::resumed);
    ASSERT_TRUE(test_wait::until([&] { return !first && view->currentPlayer(); }));
    EXPECT_TRUE(test_wait::until([&] { return view->currentPlayer()->isPlaying(); }));
    EXPECT_EQ(view->itemAt(0)->player(), view->currentPlayer());
    expectOnlyCurrentPlays();

    // Half hidden: not active, so neither the background nor the return touches the players.
    view->onVisibilityChanged(0.5);
    EXPECT_FALSE(view->isActive());
    EXPECT_FALSE(view->currentPlayer()->isPlaying());
    const QPointer<VideoPlayer> second = view->currentPlayer();
    // The same pointer alone wouldn't show that nothing was made and thrown away in between; the
    // number of creations does.
    const int created = players->log->created;
    view->didChangeAppLifecycleState(AppLifecycleState::paused);
    view->didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(view->currentPlayer(), second.data());
    EXPECT_EQ(players->log->created, created);
    expectOnlyCurrentPlays();
    // Showing nearly the whole page makes the pager active again, and the player it kept goes on
    // without a new one being made.
    view->onVisibilityChanged(0.9);
    EXPECT_TRUE(view->currentPlayer()->isPlaying());
}

// Creations held while the pager moves two pages on: never two players for one key, never more than three.
TEST_F(ShortPlayViewTest, HeldCreationsWhileThePagerMovesOnKeepThePoolWithinItsLimit)
{
    seed(6);
    open(6);
    // Held from here on, after the first episode already plays. The three jumps below then start
    // creations that can't finish before the pager has moved on.
    players->log->hold = true;
    int mostPooled = 0;
    // Read at each insertion, because the size at the end says nothing about a moment at which the
    // pool held too many.
    QObject::connect(view->pool(), &ShortPlayerPool::inserted, view,
                     [&] { mostPooled = std::max(mostPooled, view->pool()->size()); });
    view->pager()->jumpToPage(1);
    view->pager()->jumpToPage(2);
    view->pager()->jumpToPage(3);
    QCoreApplication::processEvents();
    players->finishHeld();
    // Page 3 is the target: its key is "104", and three players are the full window of pages 2 to
    // 4. The wait needs all three conditions, since the current player may play before its
    // neighbours are in.
    ASSERT_TRUE(test_wait::until([&] {
        return view->pool()->size() == 3 && view->pool()->get(QStringLiteral("104")) &&
               view->currentPlayer() && view->currentPlayer()->isPlaying();
    }));
    settle();
    EXPECT_LE(mostPooled, ShortPlayerPool::kLimit);
    EXPECT_EQ(players->log->mostAliveForOneUrl, 1);
    EXPECT_LE(players->log->liveCount, 3);
    EXPECT_EQ(view->currentIndex(), 3);
    expectOnlyCurrentPlays();
}

// Three quick page moves at a time, fifty times: a page change overtaken by the next one stops, what it was
// opening for pages already left is let go, so never more than three players exist and the current
// episode's player is never pushed out by a late creation.
TEST_F(ShortPlayViewTest, BurstsOfQuickMovesKeepThePlayerOfTheEpisodeOnScreen)
{
    seed(10);
    open(10);
    settle();
    // The log's live count is sampled at moves, insertions and polls, while peakLive is kept by
    // the log itself. The second check below thus covers instants that fall between two samples.
    const int mostAlive = quickBursts(50, 5000, [&] { return players->log->liveCount; });
    EXPECT_LE(mostAlive, ShortPlayerPool::kLimit);
    EXPECT_LE(players->log->peakLive, ShortPlayerPool::kLimit) << "players alive at one instant";
    EXPECT_EQ(players->log->mostAliveForOneUrl, 1);
}

// The same with the players opening slowly: every move comes while the previous ones' players are still
// opening, and those opened last arrive after the burst.
TEST_F(ShortPlayViewTest, QuickMovesWhilePlayersStillOpenCancelTheOpeningsLeftBehind)
{
    seed(10);
    open(10);
    settle();
    for (int burst = 0; burst < 20; ++burst) {
        SCOPED_TRACE(burst);
        players->log->hold = true;
        const int before = int(handled->count());
        const int from = view->currentIndex();
        // Always three pages away and within 0 to 9. From page 0 the targets are 3, 6 and 9; then
        // 9 + 3 would pass the end, so it goes back to 6, and after that the bursts swing between
        // 9 and 6 in both directions.
        const int target = from + 3 <= 9 ? from + 3 : from - 3;
        const int step = target > from ? 1 : -1;
        // Ends one step beyond the target, so the target itself is visited. That makes exactly
        // three jumps in each burst, which the wait for three more reports relies on.
        for (int at = from + step; at != target + step; at += step) {
            view->pager()->jumpToPage(at);
            // Lets each page change begin its openings before the next jump comes. Without it, the
            // jumps might be over before there was anything to cancel.
            QCoreApplication::processEvents();
            EXPECT_LE(players->log->liveCount, ShortPlayerPool::kLimit);
        }
        players->finishHeld();
        ASSERT_TRUE(test_wait::until([&] {
            return int(handled->count()) >= before + 3 && view->currentPlayer() &&
                   view->currentPlayer()->isPlaying();
        }));
        EXPECT_EQ(view->currentIndex(), target);
    }
    settle();
    EXPECT_LE(players->log->peakLive, ShortPlayerPool::kLimit);
    EXPECT_EQ(players->log->mostAliveForOneUrl, 1);
    expectOnlyCurrentPlays();
}

TEST_F(ShortPlayViewTest, ClosingReleasesEveryPlayerAndEndsTheSubscription)
{
    seed(4);
    open(4);
    pageTo(1);
    settle();
    // The middle of the list fills the window, so three players have to be released on closing,
    // including two that were never shown as current.
    EXPECT_EQ(players->log->liveCount, 3);
    EXPECT_EQ(app_main::eventBus().listenerCount(), listeners + 1);
    QTest::mouseClick(view->itemAt(1)->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return !view && players->log->liveCount == 0; }));
    EXPECT_EQ(navigator.topPage(), home);
    EXPECT_EQ(app_main::eventBus().listenerCount(), listeners);
}

// An episode whose player cannot open keeps its page: the author, the buttons and the bottom bar stay, so the
// reader can like, comment or pick another episode, and the page says that it failed instead of spinning.
// Light and dark; VIDEO_SHOT_DIR keeps the shots.
TEST_F(ShortPlayViewTest, AnEpisodeThatCannotPlayKeepsItsPageAndSaysSo)
{
    // Under 繁體中文, as a reader who chose it sees the page.
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    seed(3);
    players->log->failAll = true;
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    ShortHomeListDetailEntity drama;
    drama.id = kDrama;
    drama.name = QStringLiteral("逆袭人生");
    withAuthor(drama);
    // Made by hand because open() would wait for a player that plays, and here each creation
    // fails.
    view = new ShortPlayView(drama);
    handled = std::make_unique<QSignalSpy>(view.data(), &ShortPlayView::pageChangeHandled);
    navigator.pushPage(view, Navigator::Transition::none);
    // Waits for at least one attempt to make a player, so that the failure shown later follows a
    // real attempt and the page isn't merely still empty.
    ASSERT_TRUE(
        test_wait::until([&] { return view->controller()->episodes.size() == 3 && players->log->created; }));
    settle();
    ASSERT_TRUE(test_wait::until([&] { return view->itemAt(0) && view->itemAt(0)->showsFailure(); }));
    // A player that failed to open isn't kept in the pool, and the page isn't given it either. The
    // page therefore has to remember the failure itself to tell it from loading.
    EXPECT_EQ(view->pool()->size(), 0);
    ShortPlayItem *item = view->itemAt(0);
    EXPECT_EQ(item->player(), nullptr);
    EXPECT_TRUE(item->spinner()->isHidden());
    EXPECT_FALSE(item->failureText()->isHidden());
    EXPECT_EQ(item->failureText()->text(), QStringLiteral("加載失敗了"));
    // The casts give the list one element type; a braced list of different pointer types can't be
    // deduced. isVisibleTo asks about the part relative to its page, so the result doesn't depend
    // on the windows above.
    for (QWidget *part :
         {static_cast<QWidget *>(item->backButton()), static_cast<QWidget *>(item->authorBlock()),
          static_cast<QWidget *>(item->likeButton()), static_cast<QWidget *>(item->commentButton()),
          static_cast<QWidget *>(item->shareButton()), static_cast<QWidget *>(item->bottomBar()),
          static_cast<QWidget *>(item->authorBlock()->followButton())})
        EXPECT_TRUE(part->isVisibleTo(item)) << part->objectName().toStdString();

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        test_wait::drain();
        const QImage shot = navigator.grab().toImage();
        if (const QByteArray dir = qgetenv("VIDEO_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(dark ? QStringLiteral("episode_failed_zh_TW_dark.png")
                                         : QStringLiteral("episode_failed_zh_TW_light.png")));
        // The failure's words are drawn in light ink on the page's black.
        const qreal ratio = shot.devicePixelRatio();
        const QRect words(item->failureText()->mapTo(&navigator, QPoint(0, 0)), item->failureText()->size());
        int light = 0;
        // Samples every second pixel in both directions within the label's rectangle and adds one
        // for each light pixel. More than five are enough to show that letters are drawn, whatever
        // the font.
        for (int y = words.top(); y < words.bottom(); y += 2)
            for (int x = words.left(); x < words.right(); x += 2)
                light += shot.pixelColor(QPointF(QPoint(x, y) * ratio).toPoint()).lightness() > 150;
        EXPECT_GT(light, 5);
    }

    // The bottom bar still opens the more sheet, whose episodes lead on: the next one fails too and says so.
    item->bottomBar()->click();
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<DialogShortMoreView *>(navigator.topWidget()); }));
    auto *more = qobject_cast<DialogShortMoreView *>(navigator.topWidget());
    more->closeSheet();
    ASSERT_TRUE(
        test_wait::until([&] { return !qobject_cast<DialogShortMoreView *>(navigator.topWidget()); }));
    const int before = int(handled->count());
    // Jumps from page 0 past page 1, so the failure of the first episode must not keep the
    // controller from leading on to others.
    view->controller()->changeVideo(2);
    ASSERT_TRUE(test_wait::until([&] { return handled->count() > before; }));
    ASSERT_TRUE(test_wait::until([&] { return view->itemAt(2) && view->itemAt(2)->showsFailure(); }));
    EXPECT_FALSE(view->itemAt(2)->bottomBar()->isHidden());
    EXPECT_EQ(view->currentIndex(), 2);
}

TEST_F(ShortPlayViewTest, AFailedOrUnreadableListLeavesThePagerEmptyWithoutAMessage)
{
    seed(3);
    const struct {
        const char *what;
        std::int64_t status;
        Json data;
        // How many entries the case adds to the log. A refusal is an ordinary answer and adds
        // none; data that can't be read adds one.
        int diagnostics;
    } cases[] = {
        {"refused", 500, nullptr, 0},
        {"an episode count that is not a number", 10000,
         Json{{"lists", Json::array({Json{{"id", 1}, {"likeTotal", "many"}}})}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dev().setHandler(QStringLiteral("io-note/api/shortplay/episodes/list"),
                         [&c](const DevService::Request &) -> std::optional<DevService::Reply> {
                             return DevService::plainReply(c.status, c.data, QStringLiteral("down"));
                         });
        // The count is taken anew for each case, because entries from earlier cases stay in the
        // log.
        const int recorded = diagnostics_log::count(QStringLiteral("short.episodes.unreadable"));
        open(0);
        EXPECT_EQ(view->pager()->pageCount(), 0);
        EXPECT_EQ(players->log->created, 0);
        EXPECT_TRUE(toastText().isEmpty());
        EXPECT_EQ(diagnostics_log::count(QStringLiteral("short.episodes.unreadable")),
                  recorded + c.diagnostics);
        EXPECT_EQ(diagnostics_log::uncaughtErrors(), 0);
        // The page goes before the next handler is installed, so each case begins with a new pager
        // and its own request for the list.
        navigator.removeRoute(view);
        ASSERT_TRUE(test_wait::until([&] { return !view; }));
    }
}

// As a new user meets it: a drama card from a chat opens the pager; two swipes up record the two episodes
// reached; an episode the service no longer has leaves the list when it is reached.
TEST_F(ShortPlayViewTest, ADramaCardOpensThePagerAndSwipesRecordTheEpisodesReached)
{
    seed(5);
    removeOnService(3);
    const QString card = QStringLiteral(R"({"id":42,"name":"逆袭人生","episodes":"5","commentTotal":7})");
    ChatRowActions::standard().openDrama(home, card);
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<ShortPlayView *>(navigator.topPage()); }));
    // The card made the page, so the fixture's pointer and spy are set here by hand. TearDown
    // needs the pointer to remove the page, and the swipes below need the spy.
    view = qobject_cast<ShortPlayView *>(navigator.topPage());
    handled = std::make_unique<QSignalSpy>(view.data(), &ShortPlayView::pageChangeHandled);
    ASSERT_TRUE(
        test_wait::until([&] { return view->controller()->episodes.size() == 4 && view->currentPlayer(); }));
    settle();
    EXPECT_EQ(episodeIds(), QList<std::int64_t>({101, 102, 103, 105})) << "the removed one is not listed";

    // Drags from y 560 to y 160 in steps of 40, which is 400 of the window's 640 units and so more
    // than half a page. It then waits for the report and for the pager to come to rest, and
    // settles, so the next swipe starts from a still page.
    const auto swipeUp = [&] {
        VerticalPager *pager = view->pager();
        const int before = int(handled->count());
        const int x = pager->width() / 2;
        QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(x, 560));
        for (int y = 520; y >= 160; y -= 40)
            QTest::mouseMove(pager, QPoint(x, y));
        QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(x, 160));
        ASSERT_TRUE(test_wait::until([&] { return handled->count() > before && !pager->isAnimating(); }));
        settle();
    };
    swipeUp();
    swipeUp();
    EXPECT_EQ(view->currentIndex(), 2);
    const QList<Json> records = ShortPlayEndpoints::of(dev()).watchRecords(kUser);
    // One record for the opening and one for each swipe. The removed episode "e3" can't appear,
    // because the list came without it.
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[1], (Json{{"shortId", "42"}, {"episodesId", "e1"}}));
    EXPECT_EQ(records[2], (Json{{"shortId", "42"}, {"episodesId", "e2"}}));
    expectOnlyCurrentPlays();

    // Gone while the pager was open: reaching it drops it and shows the next one.
    removeOnService(4);
    swipeUp();
    ASSERT_TRUE(test_wait::until([&] { return episodeIds().size() == 3; }));
    settle();
    EXPECT_EQ(episodeIds(), QList<std::int64_t>({101, 102, 103}));
    // The episode removed now was the last of the list, so no later one can take its place, and
    // the pager ends on 103 again.
    EXPECT_EQ(view->controller()->currentVideoBean->id, 103);
}

// The real player over the stand-in service's clip: its frames are painted in the pager, and a paused
// player hands over no new ones while another keeps playing. Set VIDEO_SHOT_DIR to keep the pictures.
TEST_F(ShortPlayViewTest, TheRealPlayerPaintsTheClipAndPausingStopsItsFrames)
{
    video_clips::Spec spec;
    spec.seconds = 2.0;
    spec.width = 240;
    spec.height = 320;
    spec.indexFirst = true;
    const QString path = QDir::temp().filePath(QStringLiteral("episode.mp4"));
    ASSERT_EQ(video_clips::write(path, spec), QString());
    QFile clip(path);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    OssBucket::of(dev()).putObject(QStringLiteral("short/clip.mp4"), {"video/mp4", clip.readAll(), "", ""});
    const QString clipUrl = dev().baseUrl() + QStringLiteral("/short/clip.mp4");
    // The episodes share one address. Players are told apart by episode id in the pool, so the
    // common clip doesn't make the pages share a player.
    seed(3, [&](int) { return clipUrl; });

    PluginRegistrar real;
    RegisterVideoPluginsWith(real);
    app_state::setHost(nullptr, &real);
    // The probe answers with a reason when the real player can't work on this machine, and the
    // test is skipped with that reason instead of failing.
    if (const QString why = real_player_probe::whyNot(QUrl(clipUrl)); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    open(3);
    ShortPlayItem *item = view->itemAt(0);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(
        test_wait::until([&] { return view->itemAt(0) && view->itemAt(0)->surface()->hasFrame(); }, 20000));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        item = view->itemAt(0);
        ASSERT_TRUE(test_wait::until([&] { return item->surface()->hasFrame(); }, 20000));
        // The first frame may be painted while the player still says it is buffering at 0 ms (a slow
        // machine); the spinner goes once it plays.
        EXPECT_TRUE(test_wait::until([&] { return item->spinner()->isHidden(); }, 20000));
        const QImage shot = view->grab().toImage();
        if (const QByteArray dir = qgetenv("VIDEO_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(dark ? QStringLiteral("short_play_dark.png")
                                         : QStringLiteral("short_play_light.png")));
        const qreal ratio = shot.devicePixelRatio();
        // The clip is 240 x 320. At the page's width of 360 it becomes 480 high, and the remaining
        // 160 units are split evenly, so the frame starts at y 80.
        const QRect frame = item->surface()->frameRect();
        EXPECT_EQ(frame, QRect(0, 80, 360, 480)) << "the 3:4 clip whole inside the 360 x 640 page";
        int lit = 0, samples = 0;
        // A grid with a step of 12, starting 4 units inside the frame: 40 rows by 30 columns, 1200
        // samples. More than 600 of them have to be lighter than near-black, which a black picture
        // would not reach.
        for (int y = frame.top() + 4; y < frame.bottom(); y += 12)
            for (int x = frame.left() + 4; x < frame.right(); x += 12, ++samples)
                lit += shot.pixelColor(QPointF(QPoint(x, y) * ratio).toPoint()).lightness() > 20;
        EXPECT_GT(lit, samples / 2);
        // The point lies above the frame, whose top is at y 80. The strip beside the clip is black
        // under both themes.
        EXPECT_EQ(shot.pixelColor(QPointF(QPoint(180, 20) * ratio).toPoint()), QColor(Qt::black));
    }

    VideoPlayer *current = view->currentPlayer();
    ASSERT_NE(current, nullptr);
    int pausedFrames = 0;
    // Pauses by way of the app's lifecycle, the same path as in the background. The counter is
    // connected after the player says it no longer plays, so earlier frames aren't counted.
    view->didChangeAppLifecycleState(AppLifecycleState::paused);
    ASSERT_TRUE(test_wait::until([&] { return !current->isPlaying(); }));
    QObject::connect(current, &VideoPlayer::frameChanged, current, [&] { ++pausedFrames; });
    // Another player of the same clip plays on: twenty of its frames pass while the paused one hands over
    // none but the few already on their way when it paused (two have landed on a machine loaded with
    // sanitized runs); a pause that did not stop it would hand over about as many as the other.
    std::unique_ptr<VideoPlayer> other = VideoPlayer::create(QUrl(clipUrl));
    ASSERT_NE(other, nullptr);
    int otherFrames = 0;
    QObject::connect(other.get(), &VideoPlayer::frameChanged, other.get(), [&] { ++otherFrames; });
    auto starting = other->initialize();
    ASSERT_TRUE(test_wait::until([&] { return other->isInitialized(); }, 20000));
    other->play();
    ASSERT_TRUE(test_wait::until([&] { return otherFrames >= 20; }, 20000));
    EXPECT_LE(pausedFrames, 3);
    // This player doesn't belong to the pool, so the page's closing won't release it and the test
    // has to.
    run(other->release());
    navigator.removeRoute(view);
    ASSERT_TRUE(test_wait::until([&] { return !view; }));
    // `real` ends with this test, so the host is pointed back at the fixture's registrar, after
    // the page that used its players is gone.
    app_state::setHost(nullptr, &registrar);
}

// The quick bursts with the real player over the stand-in service's clip: the current episode always ends
// with a playing player, and never more than three players live at once.
TEST_F(ShortPlayViewTest, BurstsOfQuickMovesWithTheRealPlayer)
{
    video_clips::Spec spec;
    spec.seconds = 1.0;
    spec.width = 160;
    spec.height = 240;
    spec.indexFirst = true;
    const QString path = QDir::temp().filePath(QStringLiteral("burst.mp4"));
    ASSERT_EQ(video_clips::write(path, spec), QString());
    // Read from the disk: the pool and the pages are what is tested, not the fetching of the file.
    const QString clipUrl = QUrl::fromLocalFile(path).toString();
    seed(10, [&](int) { return clipUrl; });

    PluginRegistrar real;
    RegisterVideoPluginsWith(real);
    // The real factory is wrapped, and the wrapper is registered as the player service of a second
    // registrar. The pager then gets real players while the test can still count them, which the
    // fakes' log can't do here.
    auto counted = std::make_shared<CountedPlayers>(real.service<VideoPlayerFactory>());
    PluginRegistrar wrapped;
    wrapped.registerService<VideoPlayerFactory>(counted);
    app_state::setHost(nullptr, &wrapped);
    if (const QString why = real_player_probe::whyNot(QUrl(clipUrl)); !why.isEmpty()) {
        app_state::setHost(nullptr, &registrar);
        GTEST_SKIP() << why.toStdString();
    }
    // A player made for the probe goes through the counting factory as well. It has to be gone and
    // the peak set back before the pager opens, or the peak would measure more than the pager.
    ASSERT_TRUE(test_wait::until([&] { return counted->live == 0; }));
    counted->peak = 0;

    open(10);
    settle();
    // The same 50 bursts as with the fakes, but with up to 20 seconds for each wait, as real
    // players take their time to open.
    const int mostAlive = quickBursts(50, 20000, [&] { return counted->live; });
    EXPECT_LE(mostAlive, ShortPlayerPool::kLimit);
    EXPECT_LE(counted->peak, ShortPlayerPool::kLimit) << "players alive at one instant";
    navigator.removeRoute(view);
    // Waiting for zero does more than check for leaks: each player reports its end to the counting
    // factory, which is destroyed when this test returns.
    ASSERT_TRUE(test_wait::until([&] { return !view && counted->live == 0; }, 20000));
    app_state::setHost(nullptr, &registrar);
}

// The comment composer over the episode page with a reply hint, a mention, the emoji panel and a picture,
// light and dark. VIDEO_SHOT_DIR keeps the shots.
TEST_F(ShortPlayViewTest, TheCommentComposerOverTheEpisodePageInLightAndDark)
{
    seed(1);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    open(1);
    settle();
    // The folder and the picture in it are deleted with this object, so it is declared outside the
    // loop and lasts through both rounds.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("picked.png"));
    QImage sample(80, 60, QImage::Format_RGB32);
    sample.fill(QColor(0xE8, 0x6A, 0x3C));
    ASSERT_TRUE(sample.save(picture));
    // The engine belongs to the page's controller and is the same in both rounds, while a new
    // composer is opened in each.
    CommentEngine *engine = view->controller()->comments();
    QColor composerColour[2];
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QCoreApplication::processEvents();
        // Sets whom the next comment answers. It comes before the composer opens, because the
        // field's placeholder takes the name from it.
        view->controller()->judgeSameReply(QStringLiteral(R"({"id":"30009","name":"小明"})"),
                                           QStringLiteral("5"), QStringLiteral("5"));
        view->controller()->showBottomInput(view);
        QPointer<CommentComposer> composer = CommentComposerSheet::current(engine);
        ASSERT_TRUE(composer);
        ASSERT_TRUE(test_wait::until([&] { return composer->isVisible(); }));
        EXPECT_EQ(composer->field()->placeholderText(), QStringLiteral("回复 小明:"));
        composer->field()->insertText(QStringLiteral("这一集太好看了 "));
        composer->insertMentions({SelectUserReturnEntity{QStringLiteral("小李"), QStringLiteral("f2")}});
        composer->setPickedPicture(picture);
        QTest::mouseClick(composer->emojiButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(composer->emojiPanel()->isVisible());
        EXPECT_TRUE(composer->preview()->isVisible());
        // The field lies flat on the sheet and the text and tool glyphs stand out from it in either mode.
        const QColor sheet = composer->palette().color(QPalette::Window);
        EXPECT_EQ(composer->field()->palette().color(QPalette::Base), sheet);
        // Checks the colours in the palettes rather than drawn pixels. A lightness difference
        // above 100 out of 255 is asked for in either theme, so ink that stayed dark on the dark
        // sheet would be found.
        for (const QColor ink : {composer->field()->palette().color(QPalette::Text),
                                 composer->mentionButton()->palette().color(QPalette::ButtonText)})
            EXPECT_GT(std::abs(ink.lightness() - sheet.lightness()), 100) << ink.name().toStdString();
        // The sheet sits on the page's lower edge, over the episode.
        const QRect onPage(composer->mapTo(&navigator, QPoint(0, 0)), composer->size());
        // QRect::bottom() is the last row inside the rectangle, so for a window 640 high the
        // expected value is 639 and not 640.
        EXPECT_EQ(onPage.bottom(), navigator.height() - 1);
        EXPECT_GT(onPage.top(), 0);
        const QImage shot = navigator.grab().toImage();
        if (const QByteArray keep = qgetenv("VIDEO_SHOT_DIR"); !keep.isEmpty())
            shot.save(
                QDir(QString::fromLocal8Bit(keep))
                    .filePath(
                        QStringLiteral("episode_comment_composer_%1.png").arg(dark ? "dark" : "light")));
        const qreal ratio = shot.devicePixelRatio();
        // Taken 4 units inside the sheet's upper left corner from the finished picture, so it is
        // the colour as drawn and not the one in the palette.
        composerColour[dark] = shot.pixelColor((QPointF(onPage.topLeft() + QPoint(4, 4)) * ratio).toPoint());
        navigator.removeRoute(composer);
        ASSERT_TRUE(test_wait::until([&] { return !composer; }));
        // Clears the reply's target, and the next line the text, since both are kept beyond the
        // composer that was just closed. The dark round would otherwise begin with the light
        // round's input.
        view->controller()->judgeSameReply(QString(), QString(), QString());
        engine->setInputText(QString());
    }
    EXPECT_GT(composerColour[false].lightness(), composerColour[true].lightness());
}

} // namespace

} // namespace short_play_view_test
