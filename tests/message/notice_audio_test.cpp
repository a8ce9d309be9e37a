/*
 * Drives the process-wide AudioNotice with fake players on a manual clock, then turns to the
 * playback plugin and the bundled sound themselves. A fixture test starts a prompt detached and
 * drains the event loop until the prompt waits for its player; after that it finishes the prompt,
 * makes it fail or moves the clock. The kept player and the pending release carry over from one
 * step of a test to the next, so the order of prompt, finish and advance decides the outcome. The
 * tests without the fixture use the plugin directly and read the WAV file from the Qt resources.
 */
#include "app/im/notice/audio_notice.h"

#include <QDataStream>
#include <QFile>

#include <gtest/gtest.h>

#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "plugins/audio_playback_plugin.h"
#include "tests/message/notice_fakes.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace notice_audio_test {

namespace {

using namespace notice_test;
using std::chrono::milliseconds;

// The process-wide prompt on the fakes, with the real 5 s and 30 s, on the manual clock.
class AudioNoticeTest : public ::testing::Test {
protected:
    // The 5 s and 30 s waits pass when a test advances the clock, so the limits can be checked to
    // the millisecond without sleeping.
    void SetUp() override { ui_clock::setManual(true); }

    // Starts a prompt the way the message notice does (not awaited) and lets it reach its wait.
    void prompt()
    {
        startDetached(notice().playPromptAudio(), "test prompt");
        test_wait::drain();
    }
    AudioNotice &notice() { return AudioNotice::instance(); }
    // Sums the play calls over the players made so far. An entry whose pointer is null adds 0, so
    // the plays of a player that is gone drop out of the total.
    int plays() const
    {
        int count = 0;
        for (const auto &player : fakes.players->made)
            count += player ? int(player->played.size()) : 0;
        return count;
    }
    // Ends the sound on the newest player, then drains so that the waiting prompt can resume and
    // settle. A failed ASSERT returns from this helper only; the calling test goes on.
    void finishPrompt()
    {
        ASSERT_NE(fakes.players->last(), nullptr);
        fakes.players->last()->finish();
        test_wait::drain();
    }

    // gtest builds a new fixture object for each test, so the count of made players starts over
    // with it.
    PlatformFakes fakes;
};

// Three prompts overlap here, and the two late ones must come to nothing: one play, one player,
// and no play left over once the first prompt ends.
TEST_F(AudioNoticeTest, ASecondPromptWhileOnePlaysIsDroppedNotQueued)
{
    prompt();
    ASSERT_TRUE(notice().isBusy());
    prompt();
    prompt();
    EXPECT_EQ(plays(), 1);
    EXPECT_EQ(fakes.players->madeCount(), 1);
    EXPECT_EQ(fakes.players->last()->played.front(), QUrl(AudioNotice::soundUrl()));

    finishPrompt();
    EXPECT_FALSE(notice().isBusy());
    EXPECT_EQ(plays(), 1) << "nothing was queued behind the first prompt";

    // The kept player serves the next prompt.
    prompt();
    EXPECT_EQ(plays(), 2);
    EXPECT_EQ(fakes.players->madeCount(), 1);
}

TEST_F(AudioNoticeTest, PlayerIsReleasedThirtySecondsAfterTheLastPrompt)
{
    prompt();
    finishPrompt();
    // A finished prompt keeps its player and leaves a release pending, which is what allows the
    // reuse within the delay.
    ASSERT_TRUE(notice().releasePending());

    // A prompt 20 s later restarts the wait: 30 s count from the last prompt.
    ui_clock::advance(milliseconds(20000));
    prompt();
    EXPECT_FALSE(notice().releasePending()) << "a playing prompt is never released under it";
    finishPrompt();
    // The second prompt ended at 20 s, so the release is due at 50 s. This step reaches 49.999 s,
    // past the 30 s mark of the first prompt, and the player must still be there; the next
    // millisecond releases it.
    ui_clock::advance(milliseconds(29999));
    EXPECT_TRUE(notice().hasPlayer());
    EXPECT_EQ(fakes.players->alive(), 1);

    ui_clock::advance(milliseconds(1));
    EXPECT_FALSE(notice().hasPlayer());
    EXPECT_FALSE(notice().releasePending());
    EXPECT_EQ(fakes.players->alive(), 0) << "the released player is gone";

    // The next prompt makes a new player.
    prompt();
    EXPECT_EQ(fakes.players->madeCount(), 2);
    ASSERT_NE(fakes.players->last(), nullptr);
    EXPECT_EQ(fakes.players->last()->played.size(), 1);
    EXPECT_TRUE(notice().hasPlayer());
}

// Three different failures must leave the same state: one log line, no player, not busy and no
// release pending. A second prompt in each case then shows that the notice still works.
TEST_F(AudioNoticeTest, AFailedPromptLogsDisposesThePlayerAndFreesTheNextOne)
{
    enum class Failure { errorReported, playThrows, neverFinishes };
    struct Case {
        const char *name;
        Failure failure;
    };
    const Case cases[] = {
        {"the backend reports an error", Failure::errorReported},
        {"play throws", Failure::playThrows},
        {"no completion within 5 s", Failure::neverFinishes},
    };
    for (const Case &c : cases) {
        DebugLines debug;
        // The fakes live through the whole loop, so the count is taken relative to the start of
        // the case. Each case makes two players, the failing one and its successor: 0 becomes 2,
        // then 4, then 6.
        const int madeBefore = fakes.players->madeCount();
        // Set before the prompt, because play is called while the prompt starts.
        fakes.players->nextThrowsOnPlay = c.failure == Failure::playThrows;
        prompt();
        if (c.failure == Failure::errorReported)
            fakes.players->last()->fail(QStringLiteral("no audio device"));
        if (c.failure == Failure::neverFinishes) {
            // 4999 ms is one short of the limit. The drain gives a timeout that fired too early
            // the chance to show before the busy check.
            ui_clock::advance(milliseconds(4999));
            test_wait::drain();
            EXPECT_TRUE(notice().isBusy()) << c.name << ": still waiting before 5 s";
            ui_clock::advance(milliseconds(1));
        }
        test_wait::drain();
        EXPECT_EQ(debug.count(QStringLiteral("播放消息提示音失败")), 1) << c.name;
        EXPECT_FALSE(notice().hasPlayer()) << c.name;
        EXPECT_EQ(fakes.players->alive(), 0) << c.name;
        EXPECT_FALSE(notice().isBusy()) << c.name;
        EXPECT_FALSE(notice().releasePending()) << c.name << ": nothing left to release";

        // Cleared before the second prompt, which has to play normally.
        fakes.players->nextThrowsOnPlay = false;
        prompt();
        EXPECT_EQ(fakes.players->madeCount(), madeBefore + 2)
            << c.name << ": the next prompt gets a new player";
        ASSERT_NE(fakes.players->last(), nullptr);
        EXPECT_EQ(fakes.players->last()->played.size(), 1) << c.name;
        // Still one line, counted since the case began: the second prompt added no failure of its
        // own.
        EXPECT_EQ(debug.count(QStringLiteral("播放消息提示音失败")), 1) << c.name;
        // Played to its end and released, so the next case starts idle and without a player.
        finishPrompt();
        // Without this release the next case would reuse the kept player and make one player fewer
        // than its count expects.
        ui_clock::advance(AudioNotice::kReleaseDelay);
        ASSERT_FALSE(notice().hasPlayer());
    }
}

TEST_F(AudioNoticeTest, WithoutAnAudioServiceOnlyTheDebugLineAppears)
{
    // With the factory unregistered there is no player to obtain, so the prompt fails before
    // anything exists that could need a release.
    fakes.registrar.unregisterService<AudioPlayerFactory>();
    DebugLines debug;
    EXPECT_NO_THROW(foundations_test::run(notice().playPromptAudio()));
    // Comparing the whole list, not a count of one text, also rules out additional lines.
    EXPECT_EQ(debug.lines, QStringList{QStringLiteral("播放消息提示音失败")});
    EXPECT_FALSE(notice().isBusy());
    EXPECT_FALSE(notice().releasePending());
}

TEST_F(AudioNoticeTest, AReleaseThatFailsIsLoggedAndForgetsThePlayer)
{
    fakes.players->nextThrowsOnStop = true;
    prompt();
    finishPrompt();
    DebugLines debug;
    // The release runs from the clock, with no caller to take an exception from stop. The notice
    // has to log it and drop the player all the same, or the next prompt would reuse a player that
    // failed.
    ui_clock::advance(AudioNotice::kReleaseDelay);
    EXPECT_EQ(debug.count(QStringLiteral("释放消息提示音播放器失败")), 1);
    EXPECT_FALSE(notice().hasPlayer());
    EXPECT_FALSE(notice().isBusy());
    prompt();
    EXPECT_EQ(fakes.players->madeCount(), 2);
}

TEST_F(AudioNoticeTest, ThePromptNeverTouchesTheSharedVoicePlayer)
{
    auto voice = std::make_shared<FakePlayer>();
    fakes.registrar.registerService<AudioPlaybackService>(voice);
    // The voice message is left playing while a prompt goes through its whole life of play, finish
    // and release. One play, no stop and an unchanged state show that none of these steps reached
    // it.
    voice->play(QUrl::fromLocalFile(QStringLiteral("/voice/1.m4a")));
    prompt();
    finishPrompt();
    ui_clock::advance(AudioNotice::kReleaseDelay);
    EXPECT_EQ(voice->played.size(), 1);
    EXPECT_EQ(voice->stops, 0);
    EXPECT_EQ(voice->state(), AudioPlaybackService::State::Playing);
    EXPECT_NE(fakes.players->made.front().data(), voice.get());
}

TEST(AudioNoticePlatform, ThePlaybackPluginGivesPromptsPlayersOfTheirOwn)
{
    PluginRegistrar registrar;
    AudioPlaybackPlugin::registerWith(registrar);
    const auto shared = registrar.service<AudioPlaybackService>();
    const auto factory = registrar.service<AudioPlayerFactory>();
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(factory, nullptr);
    // The caller owns each created player. Both are held at once so that their addresses can be
    // compared with each other and with the shared service.
    const std::unique_ptr<AudioPlaybackService> first = factory->createPlayer();
    const std::unique_ptr<AudioPlaybackService> second = factory->createPlayer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), shared.get());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->state(), AudioPlaybackService::State::Stopped);
}

// A machine without any audio output (no sound server, no device): the media backend cannot build its
// pipeline and used to take the process down when a player was created; the plugin now reports the
// failure like any other and stays stopped, and the prompt that used it logs and frees the player.
TEST(AudioNoticePlatform, WithoutAnAudioOutputPlayingReportsAnErrorInsteadOfCreatingABackend)
{
    AudioPlaybackPlugin::outputProbe() = [] { return false; };
    // The probe is static state that would outlast this test, so a destructor puts it back on
    // every way out. The guard is declared before the player and is therefore destroyed after it.
    struct ProbeReset {
        ~ProbeReset() { AudioPlaybackPlugin::outputProbe() = nullptr; }
    } reset;
    AudioPlaybackPlugin player;
    QStringList errors;
    QObject::connect(&player, &AudioPlaybackService::errorOccurred,
                     [&](const QString &message) { errors << message; });
    player.setVolume(0.5);
    player.play(QUrl(QStringLiteral("qrc:/audio/prompt.wav")));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(player.state(), AudioPlaybackService::State::Stopped);
    EXPECT_EQ(player.durationMs(), 0);
}

// The prompt is part of the app: a short, quiet-edged, mono PCM WAV, not silence.
TEST(AudioNoticeSound, ThePromptIsAShortAudibleWaveInTheAppResources)
{
    const QString url = AudioNotice::soundUrl();
    ASSERT_EQ(url, QStringLiteral("qrc:/assets/audio/audio_msg_windows.wav"));
    QFile file(QStringLiteral(":/assets/audio/audio_msg_windows.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // 44 bytes is the plain PCM header: 12 for RIFF, size and WAVE, 24 for the fmt chunk and 8 for
    // the data tag and length. A larger file has room for samples.
    ASSERT_GT(wav.size(), 44);
    EXPECT_LT(wav.size(), 64 * 1024) << "keep the prompt tiny";
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));

    QDataStream in(wav);
    // WAV numbers are little-endian, while QDataStream reads big-endian by default.
    in.setByteOrder(QDataStream::LittleEndian);
    // Skips the 12 bytes up to WAVE and the 8 of the fmt tag and length, which puts the stream on
    // the format field.
    in.skipRawData(20);
    quint16 format = 0, channels = 0, blockAlign = 0, bits = 0;
    quint32 rate = 0, byteRate = 0, dataSize = 0;
    in >> format >> channels >> rate >> byteRate >> blockAlign >> bits;
    char dataTag[4];
    // Read raw, because the stream operator for char pointers expects a length prefix in front of
    // the text.
    in.readRawData(dataTag, 4);
    in >> dataSize;
    EXPECT_EQ(format, 1) << "PCM";
    EXPECT_EQ(bits, 16);
    ASSERT_EQ(QByteArray(dataTag, 4), QByteArray("data"));
    // Requires the samples to fill the rest of the file, with no chunk after them, so the loop
    // below cannot run past the end.
    ASSERT_EQ(qint64(dataSize), wav.size() - 44);
    // Bytes divided by bytes per second: 22050 bytes at 88200 bytes per second would be 0.25 s.
    const double seconds = double(dataSize) / double(byteRate);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.0);

    qint16 sample = 0, peak = 0, first = 0, last = 0;
    // Each 16-bit sample takes two bytes, hence half of dataSize. The loop keeps the two end
    // samples for the click checks and the largest magnitude for the loudness checks.
    for (quint32 i = 0; i < dataSize / 2; ++i) {
        in >> sample;
        if (i == 0)
            first = sample;
        last = sample;
        peak = std::max<qint16>(peak, qint16(std::abs(sample)));
    }
    EXPECT_GT(peak, 3000) << "audible";
    EXPECT_LT(peak, 20000) << "soft, far from clipping";
    EXPECT_LT(std::abs(first), 200) << "starts without a click";
    EXPECT_LT(std::abs(last), 200) << "ends without a click";
}

} // namespace

} // namespace notice_audio_test
