// Gifts in the meeting room: the flights from the sender's seat to each receiver's on the one flight clock,
// and the full-screen effects, which play one at a time from the head of the queue.
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include <QSignalSpy>

#include "app/components/image_viewer.h"
#include "app/components/overlay_host.h"
#include "app/components/svga/svga_player_widget.h"
#include "app/router/navigator.h"
#include "app/views/voice_live/view/gift_flight_layer.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "app/views/voice_live/view/speaking_animation.h"
#include "tests/support/recording_screen_wake_lock.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/svga_writer.h"

namespace meeting_room_test {
namespace {

using voice_live::LiveAudioRoom;

QByteArray movieReply()
{
    // Four frames at 20 fps: an effect lasts 200 ms.
    const QByteArray body = svga_writer::write(svga_writer::sampleMovie(4));
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

class GiftEffectsTest : public MeetingRoomTest {
protected:
    void SetUp() override
    {
        MeetingRoomTest::SetUp();
        app_state::pluginRegistrar()->registerService<ScreenWakeLockService>(wakeLock);
        Navigator::setTransitionDurationMs(0);
        m_overlay = std::make_unique<OverlayHost>();
        m_host = new Navigator;
        m_overlay->setContent(m_host);
        m_host->setRoot(true);
        m_overlay->resize(400, 800);
        m_host->pushPage(new QWidget, Navigator::Transition::none);
        m_overlay->show();
        files.start();
        files.script(ScriptedTcpServer::Action::sendRaw, movieReply());
        files.scriptFor("/broken", ScriptedTcpServer::Action::sendRaw,
                        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 9\r\n\r\nnot zlib!");
    }
    void TearDown() override
    {
        m_overlay.reset();
        test_wait::drain();
        MeetingRoomTest::TearDown();
    }

    // Ann's room with Bob on seat "1" and Cat on seat "6", Ann's screen open.
    void openAnnsRoom()
    {
        annOpens();
        joins(bob, QStringLiteral("1"));
        joins(cat, QStringLiteral("6"));
        as(ann);
        screen = new LiveAudioRoom(true, roomNo, kCode);
        m_host->pushPage(screen, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] {
            LiveController *c = LiveController::instance();
            return c && room() && room()->state() == MediaRoom::State::connected && c->room() == room() &&
                   c->micList().size() >= 6;
        }));
        test_wait::drain();
        oneSecond();
        // Which effect starts, each time one starts.
        LiveController *controller = &c();
        QObject::connect(controller, &LiveController::changed, controller, [this, controller] {
            if (controller->isGiftPlaying() && !wasPlaying && !controller->giftQueue().empty())
                started << controller->giftQueue().front().giftGif.value_or(QString()).section('/', -1);
            wasPlaying = controller->isGiftPlaying();
        });
    }
    static LiveController &c() { return *LiveController::instance(); }
    QString effect(const char *name) const { return files.baseUrl() + "/" + name; }
    // Effect files asked for (the flights' pictures come from the same server).
    int effectRequests() const
    {
        int count = 0;
        for (const QByteArray &head : files.requestHeads())
            count += head.left(head.indexOf('\n')).toLower().contains(".svga") ? 1 : 0;
        return count;
    }

    // The service sends a gift from `from` to `to` (comma-separated ids and names).
    void gift(const QString &from, const QString &to, const QString &toNames, const QString &gif)
    {
        const Json record{{"giftName", "火箭"},
                          {"giftUrl", (files.baseUrl() + "/rocket.png").toStdString()},
                          {"giftGif", gif.toStdString()},
                          {"giftNum", "1"},
                          {"fromUserId", from.toStdString()},
                          {"toUserId", to.toStdString()},
                          {"fromUserName", "送礼人"},
                          {"toUserName", toNames.toStdString()}};
        const Json envelope{
            {"msgType", 4}, {"content", record.dump()}, {"userId", nullptr}, {"nickName", nullptr}};
        room()->sendData(std::nullopt, QByteArray::fromStdString(envelope.dump()), QString(), false);
        test_wait::drain();
    }
    static bool playingSoon()
    {
        return test_wait::until([] { return c().isGiftPlaying(); });
    }

    std::shared_ptr<RecordingScreenWakeLock> wakeLock = std::make_shared<RecordingScreenWakeLock>();
    ScriptedTcpServer files;
    QPointer<LiveAudioRoom> screen;
    QStringList started;
    bool wasPlaying = false;
    std::unique_ptr<OverlayHost> m_overlay;
    Navigator *m_host = nullptr;
};

} // namespace

// The owner's gift to seats "1" and "6": two flights from the owner's avatar to the first column of the first
// row and the second column of the second row; a second gift 1.5 s in joins the run three quarters along and
// every flight ends with the first gift's.
TEST_F(GiftEffectsTest, FlightsGoFromTheSenderToEachSeatOnOneClock)
{
    ASSERT_NO_FATAL_FAILURE(openAnnsRoom());
    const double w = screen->width(), h = screen->height();
    ASSERT_GT(w, 0);
    gift(ann.uid, bob.uid + "," + cat.uid, QStringLiteral("Bob,Cat"), effect("rocket.svga"));
    ASSERT_EQ(c().giftAnimations().size(), 2u);
    const QWidget *face = screen->hostAnimation();
    ASSERT_TRUE(face);
    const QPointF host = face->mapTo(screen.data(), QPointF(face->rect().center()));
    EXPECT_EQ(c().giftAnimations()[0].startPosition, host);
    EXPECT_EQ(c().giftAnimations()[0].endPosition, QPointF(w / 8, 0.4 * h - 100));
    EXPECT_EQ(c().giftAnimations()[1].endPosition, QPointF(3 * w / 8, 0.4 * h));
    EXPECT_DOUBLE_EQ(c().giftFlightClock(), 0);

    advance(1500ms);
    EXPECT_NEAR(c().giftFlightClock(), 0.75, 0.01);
    // Half-way through the ease: scaled up fully, opaque, past the middle of the way.
    const voice_live::GiftFlightLayer::Placement mid = screen->giftFlightLayer()->placement(0);
    EXPECT_DOUBLE_EQ(mid.scale, 1.2);
    EXPECT_DOUBLE_EQ(mid.opacity, 1.0);
    EXPECT_GT(mid.centre.y(), host.y());

    // Bob (seated) to the owner.
    gift(bob.uid, ann.uid, QStringLiteral("Ann"), effect("rocket.svga"));
    ASSERT_EQ(c().giftAnimations().size(), 3u);
    EXPECT_EQ(c().giftAnimations()[2].startPosition, QPointF(w / 8, 0.4 * h - 100));
    EXPECT_EQ(c().giftAnimations()[2].endPosition, host);
    EXPECT_NEAR(c().giftFlightClock(), 0.75, 0.01) << "the late flight joins the run";
    advance(490ms);
    EXPECT_EQ(c().giftAnimations().size(), 3u);
    advance(10ms);
    EXPECT_TRUE(c().giftAnimations().empty()) << "all flights end together, 2 s after the first";
    EXPECT_DOUBLE_EQ(c().giftFlightClock(), 0);

    // A sender without a seat, and unknown receivers: no flights.
    gift(QStringLiteral("stranger"), bob.uid, QStringLiteral("Bob"), effect("rocket.svga"));
    gift(ann.uid, QStringLiteral("nobody,also-nobody"), QStringLiteral("N,A"), effect("rocket.svga"));
    EXPECT_TRUE(c().giftAnimations().empty());
}

// Effects play one at a time from the head of the queue, each once, in arrival order; a file that cannot be
// had is skipped; only ".svga" in small letters is an effect.
TEST_F(GiftEffectsTest, EffectsPlayInTurnAndABrokenOneIsSkipped)
{
    ASSERT_NO_FATAL_FAILURE(openAnnsRoom());
    QSignalSpy completions(screen->svgaPlayer(), &SvgaPlayerWidget::completed);
    gift(ann.uid, bob.uid, QStringLiteral("Bob"), effect("a.svga"));
    gift(ann.uid, bob.uid, QStringLiteral("Bob"), effect("broken.svga"));
    gift(ann.uid, bob.uid, QStringLiteral("Bob"), effect("b.SVGA"));
    gift(ann.uid, bob.uid, QStringLiteral("Bob"), effect("c.svga"));
    gift(ann.uid, bob.uid, QStringLiteral("Bob"), effect("d.svga"));
    ASSERT_TRUE(playingSoon());
    EXPECT_EQ(c().giftQueue().size(), 4u) << "the capital-letter file is no effect";
    EXPECT_TRUE(screen->svgaPlayer()->isVisible());
    EXPECT_FALSE(screen->svgaPlayer()->isHidden());
    for (int i = 0; i < 3; ++i) {
        advance(200ms);
        if (i < 2)
            ASSERT_TRUE(playingSoon()) << "effect " << i + 1;
    }
    EXPECT_TRUE(test_wait::until([&] { return c().giftQueue().empty(); }));
    EXPECT_FALSE(c().isGiftPlaying());
    EXPECT_TRUE(screen->svgaPlayer()->isHidden());
    EXPECT_EQ(started, (QStringList{"a.svga", "c.svga", "d.svga"}));
    EXPECT_EQ(completions.count(), 3);
}

// Gift notices off: no lines and no effect, but the flights still run.
TEST_F(GiftEffectsTest, WithNoticesOffOnlyTheFlightsRun)
{
    ASSERT_NO_FATAL_FAILURE(openAnnsRoom());
    const Json off{{"msgType", 3}, {"content", "2"}, {"userId", nullptr}, {"nickName", nullptr}};
    room()->sendData(std::nullopt, QByteArray::fromStdString(off.dump()), QString(), false);
    ASSERT_TRUE(test_wait::until([&] { return c().roomInfo() && c().roomInfo()->giftNotic == 2; }));
    const std::size_t lines = c().chatList().size();
    gift(ann.uid, bob.uid, QStringLiteral("Bob"), effect("a.svga"));
    EXPECT_EQ(c().giftAnimations().size(), 1u);
    EXPECT_TRUE(c().giftQueue().empty());
    EXPECT_EQ(c().chatList().size(), lines);
    advance(300ms);
    EXPECT_FALSE(c().isGiftPlaying());
    EXPECT_EQ(effectRequests(), 0);
}

// Minimised, a gift adds its line (one for both receivers) and waits; restored, its effect plays from the
// head of the queue.
TEST_F(GiftEffectsTest, AMinimisedRoomKeepsItsEffectsForTheNextScreen)
{
    ASSERT_NO_FATAL_FAILURE(openAnnsRoom());
    screen->minimize();
    test_wait::drain();
    ASSERT_FALSE(screen);
    const std::size_t lines = c().chatList().size();
    gift(ann.uid, bob.uid + "," + cat.uid, QStringLiteral("Bob,Cat"), effect("a.svga"));
    ASSERT_EQ(c().chatList().size(), lines + 1);
    EXPECT_EQ(c().chatList().back().name, QStringLiteral("Bob、Cat"));
    EXPECT_TRUE(c().giftAnimations().empty()) << "no screen, no flights";
    EXPECT_EQ(c().giftQueue().size(), 1u);
    advance(500ms);
    EXPECT_FALSE(c().isGiftPlaying());
    EXPECT_EQ(effectRequests(), 0) << "nothing loads without a player";

    LiveAudioRoom::restore();
    test_wait::drain();
    screen = qobject_cast<LiveAudioRoom *>(m_host->topWidget());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(playingSoon());
    EXPECT_EQ(started, QStringList{"a.svga"});
    advance(200ms);
    EXPECT_FALSE(c().isGiftPlaying());
    EXPECT_TRUE(c().giftQueue().empty());
}

// A picture line a participant sent opens the viewer only for an https address, or plain http on this
// machine; plain http to another host, a file address or a local path opens nothing.
TEST_F(GiftEffectsTest, APictureLineOpensOnlyAnAddressUnderThePeerRule)
{
    ASSERT_NO_FATAL_FAILURE(openAnnsRoom());
    struct Case {
        QString address;
        bool opens;
    };
    const Case cases[] = {
        {files.baseUrl() + QStringLiteral("/p.png"), true},
        {QStringLiteral("http://evil.example/p.png"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("ftp://127.0.0.1/p.png"), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.address.toStdString());
        const Json line{{"name", "Bob"},
                        {"content", k.address.toStdString()},
                        {"userId", bob.uid.toStdString()},
                        {"msgType", 16}};
        const Json envelope{{"msgType", 16}, {"content", line.dump()}, {"userId", bob.uid.toStdString()},
                            {"nickName", "Bob"}};
        room()->sendData(bob.uid, QByteArray::fromStdString(envelope.dump()), QString(), false);
        test_wait::drain();
        ASSERT_FALSE(c().chatList().empty());
        ASSERT_EQ(c().chatList().back().content, k.address);
        screen->tapChatLine(int(c().chatList().size()) - 1, QStringLiteral("picture"));
        test_wait::drain();
        if (k.opens) {
            ASSERT_TRUE(test_wait::until([&] { return qobject_cast<ImageViewer *>(m_host->topWidget()); }));
            m_host->removeRoute(m_host->topWidget());
            ASSERT_TRUE(test_wait::until([&] { return m_host->topWidget() == screen.data(); }));
        } else {
            EXPECT_EQ(m_host->topWidget(), screen.data());
        }
    }
}

} // namespace meeting_room_test
