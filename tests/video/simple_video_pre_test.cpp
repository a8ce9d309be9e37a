/*
 * Tests the video preview page first against a fake player that records what it is told, then
 * against the real playback plugin with generated clips. The fixture registers a factory for fake
 * players and installs the registrar as the app's host, so a page built afterwards gets its player
 * from there. Tests then drive loading and position by hand through the factory's last player, and
 * read the outcome from the page and a shared log. The log outlives the player, so release can be
 * checked too. The last two tests wait on real decoding, and the final one also checks pixels in
 * both themes.
 */
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/components/spin_kit_circle.h"
#include "app/dynamics/views/simple_video_pre.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_playback_service.h"
#include "plugins/video_playback_plugin.h"
#include "tests/support/wait_until.h"
#include "tests/video/video_test_support.h"

namespace {

// What the page did to its player, kept after the player is gone.
struct PlayerLog {
    // Stays empty when the page declines a source, which is how the address test tells the two
    // outcomes apart.
    std::vector<QUrl> opened;
    std::vector<qint64> seeks;
    int plays = 0;
    int pauses = 0;
    bool looping = false;
    bool destroyed = false;
    // Taken from the playing state at destruction. It is also true for a player that never played,
    // so it says something only once playback has started.
    bool pausedBeforeRelease = false;
};

class FakePlayer : public VideoPlaybackService {
public:
    explicit FakePlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}
    // The playing state is copied into the log here because this is the last moment it can be
    // read.
    ~FakePlayer() override
    {
        m_log->pausedBeforeRelease = !m_playing;
        m_log->destroyed = true;
    }

    void open(const QUrl &source) override { m_log->opened.push_back(source); }
    void play() override
    {
        ++m_log->plays;
        m_playing = true;
        emit changed();
    }
    void pause() override
    {
        ++m_log->pauses;
        m_playing = false;
        emit changed();
    }
    void seek(qint64 positionMs) override
    {
        m_log->seeks.push_back(positionMs);
        m_position = positionMs;
        emit changed();
    }
    // Kept in the log instead of a member, so isLooping() and the test read the same flag.
    void setLooping(bool looping) override { m_log->looping = looping; }
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override { return m_playing; }
    bool isLooping() const override { return m_log->looping; }
    qint64 positionMs() const override { return m_position; }
    qint64 durationMs() const override { return m_duration; }
    QImage currentFrame() const override { return m_frame; }

    // Stands in for the end of loading. Duration, frame and the initialized flag are set before
    // the signal goes out, because a slot that runs during the emit reads them through the
    // getters.
    void finishLoading(qint64 durationMs, QImage frame)
    {
        m_duration = durationMs;
        m_frame = std::move(frame);
        m_initialized = true;
        emit initialized();
    }
    // Moves the position as playback would. Unlike seek(), it leaves no entry in the log, so the
    // seeks there come from the page alone.
    void moveTo(qint64 positionMs)
    {
        m_position = positionMs;
        emit changed();
    }

private:
    // Shared with the factory, so the record is still readable after the page has destroyed this
    // player.
    std::shared_ptr<PlayerLog> m_log;
    bool m_initialized = false;
    bool m_playing = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    QImage m_frame;
};

class FakePlayers : public VideoPlayerFactory {
public:
    // Ownership goes to the caller and only a raw pointer stays behind. That pointer dangles once
    // the page releases the player, so after closing a page tests must look at the log instead.
    std::unique_ptr<VideoPlaybackService> createPlayer() override
    {
        auto player = std::make_unique<FakePlayer>(log);
        last = player.get();
        return player;
    }
    // One log serves all players this factory makes. A test that builds several pages has to clear
    // what it compares between them.
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    FakePlayer *last = nullptr;
};

class SimpleVideoPreTest : public ::testing::Test {
protected:
    SimpleVideoPreTest()
    {
        // Must happen before a page is built: the page has its player by the time its constructor
        // returns, as the first test checks.
        registrar.registerService<VideoPlayerFactory>(players);
        app_state::setHost(nullptr, &registrar);
    }
    // The host holds a plain pointer to the registrar member. The destructor body runs before
    // members are destroyed, so the pointer is cleared while its target still exists.
    ~SimpleVideoPreTest() override { app_state::setHost(nullptr, nullptr); }

    std::unique_ptr<SimpleVideoPre> page(const QString &source)
    {
        // The page is sized but not shown. The fixed 400 by 600 gives the video rectangle known
        // numbers.
        auto made = std::make_unique<SimpleVideoPre>(source);
        made->resize(400, 600);
        return made;
    }

    static QImage frame(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }

    PluginRegistrar registrar;
    std::shared_ptr<FakePlayers> players = std::make_shared<FakePlayers>();
};

TEST_F(SimpleVideoPreTest, LoadsWithASpinnerThenPlaysInALoopWithItsBar)
{
    const auto preview = page(QStringLiteral("/videos/clip.mp4"));
    ASSERT_NE(players->last, nullptr);
    EXPECT_EQ(players->log->opened,
              std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/videos/clip.mp4"))});
    EXPECT_FALSE(preview->isInitialized());
    // isHidden() is used because the page itself was never shown: isVisible() would be false for
    // every child, while isHidden() tells whether the child was hidden on its own account.
    EXPECT_FALSE(preview->spinner()->isHidden());
    EXPECT_TRUE(preview->bottomBar()->isHidden());
    EXPECT_EQ(players->log->plays, 0);
    EXPECT_FALSE(preview->backButton()->icon().isNull());

    // The 320 by 240 frame is 4:3. On this page the square's side is min(400, 544) = 400, so the
    // picture becomes 400 by 300 and starts at (600 - 300) / 2 = 150 from the top.
    players->last->finishLoading(8000, frame(320, 240));
    EXPECT_TRUE(preview->isInitialized());
    EXPECT_TRUE(preview->spinner()->isHidden());
    EXPECT_FALSE(preview->bottomBar()->isHidden());
    EXPECT_EQ(players->log->plays, 1);
    EXPECT_TRUE(players->log->looping);
    EXPECT_FALSE(preview->isPaused());
    EXPECT_FALSE(preview->playButton()->showsPlay());
    EXPECT_EQ(preview->seekBar()->total(), 8000);

    players->last->moveTo(2500);
    EXPECT_EQ(preview->position(), 2500);
    EXPECT_EQ(preview->seekBar()->position(), 2500);

    // The video sits in the centred square of side min(width, height - 56), its aspect kept.
    EXPECT_EQ(preview->videoRect(), QRect(0, 150, 400, 300));
}

TEST_F(SimpleVideoPreTest, PlayPauseFlipsTheIconAndThePlayer)
{
    const auto preview = page(QStringLiteral("/videos/clip.mp4"));
    players->last->finishLoading(8000, frame(320, 240));
    QTest::mouseClick(preview->playButton(), Qt::LeftButton);
    EXPECT_TRUE(preview->isPaused());
    EXPECT_FALSE(players->last->isPlaying());
    EXPECT_TRUE(preview->playButton()->showsPlay());
    QTest::mouseClick(preview->playButton(), Qt::LeftButton);
    EXPECT_FALSE(preview->isPaused());
    EXPECT_TRUE(players->last->isPlaying());
    EXPECT_FALSE(preview->playButton()->showsPlay());
    // One play comes from the automatic start after loading and one from the second click.
    EXPECT_EQ(players->log->plays, 2);
    EXPECT_EQ(players->log->pauses, 1);
}

TEST_F(SimpleVideoPreTest, ADragSeeksToTheDroppedShareOfTheDuration)
{
    const auto preview = page(QStringLiteral("/videos/clip.mp4"));
    // Shown so that the layout gives the seek bar a real width, which the pixel positions below
    // are computed from.
    preview->show();
    players->last->finishLoading(8000, frame(320, 240));
    VideoSeekBar *bar = preview->seekBar();
    // Guards the arithmetic: on a bar without a proper width the press, quarter and half points
    // would fall together and the tolerance would grow too wide to prove anything.
    ASSERT_GT(bar->width(), 40);
    const int y = bar->height() / 2;
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseMove(bar, QPoint(bar->width() / 4, y));
    EXPECT_TRUE(bar->isDragging());
    // Moving only drags the handle. The player is asked to seek once, on release, and not for each
    // move in between.
    EXPECT_TRUE(players->log->seeks.empty());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, y));
    ASSERT_EQ(players->log->seeks.size(), 1u);
    // Half of 8000 ms is 4000 ms. The tolerance is the time one pixel stands for, for example 40
    // ms on a bar 200 pixels wide.
    EXPECT_NEAR(double(players->log->seeks[0]), 4000.0, 8000.0 / bar->width());
}

TEST_F(SimpleVideoPreTest, NothingSeeksBeforeTheDurationIsKnown)
{
    const auto preview = page(QStringLiteral("/videos/clip.mp4"));
    preview->show();
    // Loading succeeds but reports a duration of 0, so a click halfway along has no length to take
    // a share of. The log must stay empty and not hold a seek to 0.
    players->last->finishLoading(0, frame(320, 240));
    VideoSeekBar *bar = preview->seekBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    EXPECT_TRUE(players->log->seeks.empty());
}

TEST_F(SimpleVideoPreTest, APlayerThatNeverLoadsKeepsTheSpinner)
{
    const auto preview = page(QStringLiteral("/videos/broken.mp4"));
    // The click is sent straight to the button although its bar is hidden, to show that play is
    // ignored until the player is initialized.
    QTest::mouseClick(preview->playButton(), Qt::LeftButton);
    EXPECT_FALSE(preview->spinner()->isHidden());
    EXPECT_TRUE(preview->bottomBar()->isHidden());
    EXPECT_EQ(players->log->plays, 0);
    // A position change that arrives before loading has finished must not reach the page either.
    players->last->moveTo(1000);
    EXPECT_EQ(preview->position(), 0);
}

TEST_F(SimpleVideoPreTest, ClosingPausesAndReleasesThePlayer)
{
    auto preview = page(QStringLiteral("/videos/clip.mp4"));
    players->last->finishLoading(8000, frame(320, 240));
    // Without this, the pause check after closing would pass even for a player that had never
    // started.
    ASSERT_TRUE(players->last->isPlaying());
    preview.reset();
    // From here on only the log may be read, since the player went away with the page.
    EXPECT_TRUE(players->log->destroyed);
    EXPECT_TRUE(players->log->pausedBeforeRelease);
    EXPECT_GE(players->log->pauses, 1);
}

TEST_F(SimpleVideoPreTest, RemoteAddressesStreamOnlyWhenAllowed)
{
    // An https address is opened, plain http is opened for the loopback address, and plain http to
    // another host is not.
    const struct {
        const char *source;
        bool opened;
    } cases[] = {{"https://cdn.example.com/v/clip.mp4", true},
                 {"http://127.0.0.1:8080/clip.mp4", true},
                 {"http://cdn.example.com/v/clip.mp4", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        players->log->opened.clear();
        const auto preview = page(QString::fromUtf8(c.source));
        if (c.opened)
            EXPECT_EQ(players->log->opened, std::vector<QUrl>{QUrl(QString::fromUtf8(c.source))});
        else
            EXPECT_TRUE(players->log->opened.empty());
        // Holds for all three cases: no player finishes loading here, so an accepted source looks
        // the same as a declined one.
        EXPECT_FALSE(preview->spinner()->isHidden());
    }
}

TEST_F(SimpleVideoPreTest, TheBackIconClosesThePageAndReleasesThePlayer)
{
    Navigator navigator;
    navigator.resize(400, 600);
    auto *home = new QWidget;
    navigator.pushPage(home, Navigator::Transition::none);
    // A guarded pointer, because closing the page through the navigator may delete it. It then
    // turns null instead of dangling.
    QPointer<SimpleVideoPre> preview = new SimpleVideoPre(QStringLiteral("/videos/clip.mp4"));
    auto opened = RouterManager::navigateTo(home, preview); // docs/coroutines.md
    ASSERT_TRUE(test_wait::until([&] { return navigator.topPage() == preview.data(); }));
    players->last->finishLoading(8000, frame(320, 240));
    QTest::mouseClick(preview->backButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return navigator.topPage() == home; }));
    // Polled separately from the page change, as the release may come in a later turn of the event
    // loop.
    EXPECT_TRUE(test_wait::until([&] { return players->log->destroyed; }));
    EXPECT_TRUE(players->log->pausedBeforeRelease);
}

TEST(VideoPlaybackPluginTest, PlaysAGeneratedClipAndReportsItsDuration)
{
    video_clips::Spec spec;
    spec.seconds = 2.0;
    const QString path = video_test::clip(QStringLiteral("play.mp4"), spec);
    VideoPlaybackPlugin player;
    bool initialized = false;
    // Connected before open() so the signal cannot be missed, however early it comes.
    QObject::connect(&player, &VideoPlaybackService::initialized, [&] { initialized = true; });
    player.open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(test_wait::until([&] { return initialized; }, 20000));
    // Looping also keeps the two-second clip from running out during the wait below, which could
    // end playback before isPlaying() is checked.
    player.setLooping(true);
    player.play();
    EXPECT_TRUE(player.isLooping());
    ASSERT_TRUE(
        test_wait::until([&] { return !player.currentFrame().isNull() && player.durationMs() > 0; }, 20000));
    EXPECT_NEAR(double(player.durationMs()), 2000.0, 150.0);
    EXPECT_EQ(player.currentFrame().size(), QSize(320, 240));
    EXPECT_TRUE(player.isPlaying());
    player.pause();
    // Polled because the real player may report the paused state some time after the call.
    EXPECT_TRUE(test_wait::until([&] { return !player.isPlaying(); }));
}

} // namespace

namespace {

// The preview on the real player, light and dark: a generated clip's frame in the centred square, the bar
// below it, black around. Set VIDEO_SHOT_DIR to keep the pictures.
TEST(SimpleVideoPreShotTest, ShowsTheClipsFrameWithItsBarInBothThemes)
{
    video_clips::Spec spec;
    spec.seconds = 2.0;
    const QString path = video_test::clip(QStringLiteral("shot.mp4"), spec);
    PluginRegistrar registrar;
    RegisterVideoPluginsWith(registrar);
    app_state::setHost(nullptr, &registrar);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is set before the page is built, so the page starts in it.
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        SimpleVideoPre preview(path);
        preview.resize(360, 640);
        preview.show();
        ASSERT_TRUE(test_wait::until(
            [&] {
                return preview.isInitialized() && preview.player() &&
                       !preview.player()->currentFrame().isNull();
            },
            20000));
        // Pausing holds the picture still for the grab and switches the button to the play icon
        // that is sampled below.
        QTest::mouseClick(preview.playButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return preview.isPaused(); }));
        const QImage shot = preview.grab().toImage();
        if (const QByteArray dir = qgetenv("VIDEO_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(dark ? QStringLiteral("video_pre_dark.png")
                                         : QStringLiteral("video_pre_light.png")));
        // The grabbed image is in device pixels while the points are in widget coordinates. At a
        // ratio of 2, the point (180, 100) is read at pixel (360, 200).
        const qreal ratio = shot.devicePixelRatio();
        const auto at = [&](QPoint p) { return shot.pixelColor(QPointF(p * ratio).toPoint()); };
        const QRect video = preview.videoRect();
        // The square's side is min(360, 640 - 56) = 360. A 4:3 clip fills it as 360 by 270, with
        // its top at (640 - 270) / 2 = 185.
        EXPECT_EQ(video, QRect(0, 185, 360, 270));
        // The clip's picture is painted (most of it far from black), the page around it is black.
        int lit = 0, samples = 0;
        // A step of 9 gives 40 columns and 30 rows, 1200 samples, so more than 600 must be lit.
        for (int y = video.top(); y <= video.bottom(); y += 9)
            for (int x = video.left(); x <= video.right(); x += 9, ++samples)
                lit += at(QPoint(x, y)).lightness() > 20;
        EXPECT_GT(lit, samples / 2);
        // Lies above the video, which begins at y 185.
        EXPECT_EQ(at(QPoint(180, 100)), QColor(Qt::black));
        EXPECT_EQ(at(QPoint(350, 630)), QColor(Qt::black)) << "the bar leaves the page black behind it";
        // The play icon (paused) in white inside the round button.
        const QPoint button = preview.playButton()->mapTo(&preview, preview.playButton()->rect().center());
        EXPECT_GT(at(button).lightness(), 200);
        preview.close();
    }
    // The registrar is a local of this test, so the host must let go of it before the function
    // ends.
    app_state::setHost(nullptr, nullptr);
}

} // namespace
