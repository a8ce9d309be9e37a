// Gifts sent in a live room play their effects one at a time from the head of the queue; with effects
// switched off nothing new waits, and a file that cannot be had is passed over.
#include "tests/live/live_room_fixture.h"

#include <QSignalSpy>

#include "app/components/svga/svga_loader.h"
#include "app/components/svga/svga_player_widget.h"
#include "tests/support/scripted_tcp_server.h"

namespace live_gift_playback_test {
namespace {

using namespace std::chrono_literals;
using live::LiveController;

class LiveGiftPlaybackTest : public LiveRoomFixture {
protected:
    void SetUp() override
    {
        LiveRoomFixture::SetUp();
        SvgaLoader::clearCache();
    }
    void TearDown() override
    {
        LiveRoomFixture::TearDown();
        SvgaLoader::clearCache();
    }

    // Opens the room and follows which effect starts, each time one starts.
    void open()
    {
        page = openPage();
        c = page->controller();
        ASSERT_TRUE(c && page->svgaPlayer());
        QObject::connect(page->svgaPlayer(), &SvgaPlayerWidget::frameShown, c, [this](int frame) {
            if (frame == 0 && !c->giftQueue().empty())
                started << c->giftQueue().front().giftGif.value_or(QString()).section('/', -1);
        });
    }
    // The server sends `viewer`'s gift whose effect is the file `name` of the gift files.
    void gift(const QString &name)
    {
        const QString record = QString::fromStdString(Json{
            {"giftName", "玫瑰"},
            {"giftUrl", ""},
            {"giftGif", (dev().baseUrl() + QStringLiteral("/live-gifts/") + name).toStdString()},
            {"giftNum", "1"}}.dump());
        room()->sendData(viewer.uid, envelope(4, record), QString(), false);
        test_wait::drain();
    }
    bool startedCount(int n)
    {
        return test_wait::until([&] { return started.size() == n; });
    }
    // One effect of the gift files lasts 2 s (40 frames at 20 fps).
    static void effectEnds()
    {
        for (int i = 0; i < 41; ++i)
            ui_clock::advance(50ms);
        test_wait::drain();
    }

    QPointer<LiveRoomPage> page;
    LiveController *c = nullptr;
    QStringList started;
};

} // namespace

// Three gifts within a second play one after another, each once, in arrival order; the layer shows while
// one plays and goes with the last.
TEST_F(LiveGiftPlaybackTest, GiftsPlayInTurnEachOnce)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QSignalSpy completions(page->svgaPlayer(), &SvgaPlayerWidget::completed);
    gift(QStringLiteral("1.svga"));
    ui_clock::advance(300ms);
    gift(QStringLiteral("2.svga"));
    ui_clock::advance(300ms);
    gift(QStringLiteral("3.svga"));
    ASSERT_TRUE(startedCount(1));
    EXPECT_EQ(c->giftQueue().size(), 3u);
    EXPECT_TRUE(c->isGiftPlaying());
    EXPECT_TRUE(page->svgaPlayer()->isVisible());
    for (int i = 2; i <= 3; ++i) {
        effectEnds();
        ASSERT_TRUE(startedCount(i)) << "effect " << i;
    }
    effectEnds();
    EXPECT_TRUE(test_wait::until([&] { return !c->isGiftPlaying(); }));
    EXPECT_TRUE(c->giftQueue().empty());
    EXPECT_FALSE(page->svgaPlayer()->isVisible());
    EXPECT_EQ(started, (QStringList{"1.svga", "2.svga", "3.svga"}));
    EXPECT_EQ(completions.count(), 3);
}

// Files that cannot be fetched (no such file) or decoded (a picture) are dropped from the head, and the
// gift behind them plays.
TEST_F(LiveGiftPlaybackTest, AnUnusableFileIsSkipped)
{
    ASSERT_NO_FATAL_FAILURE(open());
    gift(QStringLiteral("99.svga"));
    gift(QStringLiteral("1.png"));
    gift(QStringLiteral("2.svga"));
    ASSERT_TRUE(startedCount(1));
    EXPECT_EQ(started, QStringList{"2.svga"});
    EXPECT_EQ(c->giftQueue().size(), 1u);
    effectEnds();
    EXPECT_TRUE(test_wait::until([&] { return !c->isGiftPlaying(); }));
    EXPECT_TRUE(c->giftQueue().empty());
}

// Effects switched off: a running effect plays to its end, the ones waiting behind it and the ones sent
// later are not kept, so nothing plays when effects come back on until a new gift arrives.
TEST_F(LiveGiftPlaybackTest, BlockedEffectsStartNothingAndQueueNothing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    gift(QStringLiteral("1.svga"));
    gift(QStringLiteral("2.svga"));
    ASSERT_TRUE(startedCount(1));
    c->setGiftEffectBlocked(true);
    EXPECT_EQ(c->giftQueue().size(), 1u) << "only the running one stays";
    gift(QStringLiteral("3.svga"));
    EXPECT_EQ(c->giftQueue().size(), 1u) << "a gift while blocked is not queued";
    EXPECT_TRUE(c->isGiftPlaying()) << "the running effect goes on";
    effectEnds();
    EXPECT_FALSE(c->isGiftPlaying());
    EXPECT_TRUE(c->giftQueue().empty());

    gift(QStringLiteral("4.svga"));
    test_wait::drain();
    EXPECT_FALSE(c->isGiftPlaying()) << "none starts while blocked";
    c->setGiftEffectBlocked(false);
    test_wait::drain();
    EXPECT_FALSE(c->isGiftPlaying()) << "nothing piled up to replay";
    gift(QStringLiteral("5.svga"));
    ASSERT_TRUE(startedCount(2));
    EXPECT_EQ(started, (QStringList{"1.svga", "5.svga"}));
}

// Fifty gifts from one viewer, each naming another address: the queue keeps its bound, and the files are
// fetched one at a time, the next only once the one before is over (here the first is never answered).
TEST_F(LiveGiftPlaybackTest, FiftyGiftsWithDistinctAddressesKeepTheQueueBoundAndFetchOneAtATime)
{
    ScriptedTcpServer silent;
    ASSERT_NE(silent.start(), 0);
    silent.script(ScriptedTcpServer::Action::hold);
    ASSERT_NO_FATAL_FAILURE(open());
    for (int i = 0; i < 50; ++i) {
        const QString record = QString::fromStdString(
            Json{{"giftName", "玫瑰"},
                 {"giftGif", (silent.baseUrl() + QStringLiteral("/g%1.svga").arg(i)).toStdString()},
                 {"giftNum", "1"}}
                .dump());
        room()->sendData(viewer.uid, envelope(4, record), QString(), false);
    }
    test_wait::drain();
    EXPECT_EQ(c->giftQueue().size(), std::size_t(SvgaLoader::kMaxQueuedEffects));
    EXPECT_TRUE(c->giftQueue().back().giftGif->endsWith(QStringLiteral("/g19.svga")));
    EXPECT_TRUE(test_wait::until([&] { return silent.requestCount() == 1; }));
    test_wait::drain();
    EXPECT_EQ(silent.requestCount(), 1);
    EXPECT_TRUE(c->isGiftPlaying());
}

} // namespace live_gift_playback_test
