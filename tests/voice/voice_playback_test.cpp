// The voice-message player: which addresses it accepts, how it recognises a container from the first bytes,
// and whole playbacks against the stand-in service with a fake platform player: limits, failures with their
// texts, one playback at a time, and no temporary folder left after any ending.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtEndian>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/utils/detached_task.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "devservice/dev_service.h"
#include "devservice/voice_seed.h"
#include "engine/services/audio_playback_service.h"
#include "tests/support/refused_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace voice_playback_test {

using std::chrono::milliseconds;

// What the fake players saw, across every player one playback object made.
struct PlayerLog {
    // QPointer turns null once its player is destroyed, so a test can tell whether an earlier
    // player still exists before it emits a signal from it.
    QList<QPointer<AudioPlaybackService>> players;
    QList<QUrl> played;
    QList<QByteArray> playedBytes;
    int pauses = 0;
    int resumes = 0;
    // Raised by each fake's constructor and lowered by its destructor; zero means that no player
    // was left behind.
    int alive = 0;
    bool throwOnPause = false;
};

// Plays no sound and emits no signal by itself. It records calls in the shared log and changes its
// state, while the tests emit positionChanged, finished and errorOccurred by hand to stand for
// what a platform player would report.
class FakeVoicePlayer : public AudioPlaybackService {
public:
    explicit FakeVoicePlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log))
    {
        ++m_log->alive;
        m_log->players.append(this);
    }
    ~FakeVoicePlayer() override { --m_log->alive; }

    void play(const QUrl &source, bool) override
    {
        m_source = source;
        QFile file(source.toLocalFile());
        // The bytes are read during the call because the file's folder is removed when the
        // playback ends. A file that can't be opened adds an empty entry, which keeps this list in
        // step with `played`.
        m_log->playedBytes.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        m_log->played.append(source);
        m_state = State::Playing;
    }
    void pause() override
    {
        // Throws before the count and the state change, so a failed pause leaves the player in its
        // earlier state and `pauses` untouched.
        if (m_log->throwOnPause)
            throw std::runtime_error("pause failed");
        ++m_log->pauses;
        m_state = State::Paused;
    }
    void resume() override
    {
        ++m_log->resumes;
        m_state = State::Playing;
    }
    void stop() override { m_state = State::Stopped; }
    void seek(qint64) override {}
    void setVolume(double) override {}
    State state() const override { return m_state; }
    QUrl source() const override { return m_source; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 0; }

private:
    std::shared_ptr<PlayerLog> m_log;
    State m_state = State::Stopped;
    QUrl m_source;
};

// One message view: what its two callbacks received, in order ("progress <ms>", "error <text>").
struct Owner {
    QStringList events;
    QStringList errors() const
    {
        QStringList found;
        for (const QString &e : events)
            if (e.startsWith(QLatin1String("error ")))
                found << e.mid(6);
        return found;
    }
};

// Builds `total` bytes, zero except for the RIFF and WAVE tags and the little-endian size at
// offset 4. `declared` is written as given, so a test can make it disagree with the real length; a
// consistent file has `declared` equal to `total` - 8.
QByteArray riff(quint32 declared, int total)
{
    QByteArray bytes(total, '\0');
    bytes.replace(0, 4, "RIFF");
    qToLittleEndian(declared, bytes.data() + 4);
    bytes.replace(8, 4, "WAVE");
    return bytes;
}

// Builds `total` bytes that open with a big-endian box size and the ftyp tag; the rest is zero.
// `box` is independent of `total`, so the size limits can be tried one by one.
QByteArray mp4(quint32 box, int total)
{
    QByteArray bytes(total, '\0');
    qToBigEndian(box, bytes.data());
    bytes.replace(4, 4, "ftyp");
    return bytes;
}

// One ADTS frame of `length` bytes; `crcAbsent` picks the 7-byte header (else 9).
QByteArray adtsFrame(int length, bool crcAbsent = true, int frequencyIndex = 4)
{
    QByteArray frame(length, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xF0 | (crcAbsent ? 1 : 0));
    // The frequency index takes four bits, starting two bits up: index 4 gives 0x10 and index 13
    // gives 0x34.
    frame[2] = char((frequencyIndex & 0x0F) << 2);
    // The 13-bit frame length, header included, is spread over three bytes: the top two bits here,
    // the middle eight in the next byte and the low three at the top of the one after. A length of
    // 20 gives 0, 2 and 0x80; a length of 30 gives 0, 3 and 0xC0.
    frame[3] = char((length >> 11) & 0x03);
    frame[4] = char((length >> 3) & 0xFF);
    frame[5] = char((length & 0x07) << 5);
    return frame;
}

// A WAV of exactly `total` bytes that the sniffing accepts.
QByteArray wavOfSize(int total)
{
    // The RIFF size leaves out the tag and the size field itself, 8 bytes together, so a 45-byte
    // file declares 37.
    return riff(quint32(total - 8), total);
}

TEST(VoicePlaybackAddress, ResolvesMessageAddresses)
{
    // A bucket host given without a scheme yields https addresses. The rows show that a bare key
    // needs the prefix with its slash, that one leading slash and surrounding spaces are dropped,
    // and that an address starting with two slashes takes https. Full addresses must be http or
    // https, with a host and no user name or password.
    const ScopedEnv bucket("TELVI_OSS_BUCKET_HOST", "bucket.example.com");
    const struct {
        const char *text;
        const char *expected; // "" = none
    } cases[] = {
        {"chat_voice/u1/a.m4a", "https://bucket.example.com/chat_voice/u1/a.m4a"},
        {"/chat_voice/u1/a.m4a", "https://bucket.example.com/chat_voice/u1/a.m4a"},
        {"  chat_voice/a.aac ", "https://bucket.example.com/chat_voice/a.aac"},
        {"chat_voice", ""},
        {"chat_voice/", "https://bucket.example.com/chat_voice/"},
        {"voice/u1/a.m4a", ""},
        {"chat_voices/a.m4a", ""},
        {"//cdn.example.com/v/a.m4a", "https://cdn.example.com/v/a.m4a"},
        {"https://cdn.example.com/v/a.m4a", "https://cdn.example.com/v/a.m4a"},
        {"http://cdn.example.com/v/a.m4a", "http://cdn.example.com/v/a.m4a"},
        {"https://user:pw@cdn.example.com/a.m4a", ""},
        {"ftp://cdn.example.com/a.m4a", ""},
        {"file:///tmp/a.m4a", ""},
        {"https:///a.m4a", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> got = WindowsVoicePlayback::attachmentUri(QString::fromUtf8(c.text));
        // No address is turned into an empty string, which is how the table writes a refusal.
        EXPECT_EQ(got ? got->toString() : QString(), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(VoicePlaybackAddress, BareKeysFollowTheBucketSetting)
{
    {
        // A loopback bucket keeps its scheme and port.
        const ScopedEnv bucket("TELVI_OSS_BUCKET_HOST", "http://127.0.0.1:8123");
        EXPECT_EQ(WindowsVoicePlayback::attachmentUri(QStringLiteral("chat_voice/a/b.wav"))->toString(),
                  QStringLiteral("http://127.0.0.1:8123/chat_voice/a/b.wav"));
    }
    {
        // Plain http to a remote bucket is refused, so the key has no address.
        const ScopedEnv bucket("TELVI_OSS_BUCKET_HOST", "http://bucket.example.com");
        EXPECT_FALSE(WindowsVoicePlayback::attachmentUri(QStringLiteral("chat_voice/a/b.wav")));
    }
    {
        const ScopedEnv bucket("TELVI_OSS_BUCKET_HOST", "");
        EXPECT_FALSE(WindowsVoicePlayback::attachmentUri(QStringLiteral("chat_voice/a/b.wav")));
    }
}

TEST(VoicePlaybackSniffing, RecognisesWholeContainersOnly)
{
    // A 20-byte frame with a 7-byte header and a 30-byte frame with a 9-byte one, 50 bytes in all.
    // Cutting this to 40 leaves only 20 bytes of the second frame, so walking from frame to frame
    // no longer ends exactly at the end of the data.
    const QByteArray twoFrames = adtsFrame(20) + adtsFrame(30, false);
    // The rows come in pairs around each limit. A WAV of 44 bytes is refused even with a matching
    // size, while 45 bytes pass. An MP4 box of 15 bytes is too small, and one as long as the whole
    // data is refused because nothing follows it. The 9-byte ADTS frame fails because its header
    // fills it and no sound data remains.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *expected; // "" = none
    } cases[] = {
        {"seven bytes", QByteArray(7, '\xFF'), ""},
        {"riff 44, declared 36", riff(36, 44), ""},
        {"riff 44, declared 37 too long", riff(37, 44), ""},
        {"riff 45, declared 37", riff(37, 45), "wav"},
        {"riff, declared larger than the data", riff(1000, 200), ""},
        {"riff shorter than a header", riff(30, 43), ""},
        {"riff, not WAVE, falls through to none", QByteArray("RIFF\x24\0\0\0AVI ", 12) + QByteArray(40, '\0'),
         ""},
        {"seeded tone", voice_seed::wav(milliseconds(100)), "wav"},
        {"mp4 box 24 of 100", mp4(24, 100), "m4a"},
        {"mp4 box equals the length", mp4(100, 100), ""},
        {"mp4 box below 16", mp4(15, 100), ""},
        {"mp4 box 16 of 16", mp4(16, 16), ""},
        {"adts two frames", twoFrames, "aac"},
        {"adts with 3 stray bytes", twoFrames + QByteArray(3, '\0'), ""},
        {"adts cut short", twoFrames.left(40), ""},
        {"adts frequency index 13", adtsFrame(20, true, 13), ""},
        {"adts frequency index 12", adtsFrame(20, true, 12), "aac"},
        {"adts frame no longer than its header", adtsFrame(9, false) + QByteArray(11, '\0'), ""},
        {"adts bad sync", QByteArray("\xFF\xE1", 2) + QByteArray(18, '\0'), ""},
        {"text", QByteArray("hello, this is not a sound"), ""},
    };
    for (const auto &c : cases) {
        const std::optional<QString> got = WindowsVoicePlayback::audioExtension(c.bytes);
        EXPECT_EQ(got.value_or(QString()), QString::fromUtf8(c.expected)) << c.name;
    }
}

// Gives each test its own local HTTP service and a fresh player log. A test serves a body, starts
// a playback with play(), waits until the log or the owner shows a result, and then checks the
// callbacks, the player and the temporary folders.
class VoicePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        ASSERT_NE(dev.start(), 0);
        log = std::make_shared<PlayerLog>();
    }

    std::unique_ptr<WindowsVoicePlayback>
    makePlayback(milliseconds stageTimeout = WindowsVoicePlayback::kStageTimeout)
    {
        // The factory captures a copy of the shared pointer rather than the fixture, and each fake
        // keeps its own, so a player that is destroyed late still finds the log alive to lower its
        // count.
        std::shared_ptr<PlayerLog> players = log;
        return std::make_unique<WindowsVoicePlayback>(
            [players]() -> std::unique_ptr<AudioPlaybackService> {
                return std::make_unique<FakeVoicePlayer>(players);
            },
            stageTimeout);
    }

    // Starts the playback without waiting for it to end, so callers wait for the outcome
    // themselves. The owner's address identifies the message view and both callbacks write through
    // it, so the owner must outlive any callback.
    void play(WindowsVoicePlayback &playback, Owner &owner, const QString &url)
    {
        Owner *o = &owner;
        startDetached(
            playback.play(
                o, url, [o](const QString &text) { o->events << QStringLiteral("error ") + text; },
                [o](milliseconds at) { o->events << QStringLiteral("progress %1").arg(at.count()); }),
            "test play");
    }

    // `path` has no leading slash. The reply has a neutral content type, so a body served this way
    // is recognised by its bytes and not by its header.
    QString serve(const QString &path, const QByteArray &body)
    {
        dev.setReply(path, DevService::textReply(body, "application/octet-stream"));
        return dev.baseUrl() + QLatin1Char('/') + path;
    }

    // Looks at the whole temporary folder, not just one playback's, so the tests that count
    // folders need earlier playbacks to have cleaned up first.
    static QStringList playFolders()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("marvo-voice-play-*")}, QDir::Dirs);
    }

    // The newest player, or null when none was made or the newest is already destroyed.
    AudioPlaybackService *current() const
    {
        return log->players.isEmpty() ? nullptr : log->players.last().data();
    }

    DevService dev;
    std::shared_ptr<PlayerLog> log;
};

TEST_F(VoicePlayback, PlaysAFileAndCleansUpWhenItEnds)
{
    auto playback = makePlayback();
    Owner a;
    const QByteArray tone = voice_seed::wav(milliseconds(500));
    const QString url = serve(QStringLiteral("v/a.wav"), tone);
    play(*playback, a, url);
    // The download runs in the event loop, so the player starts some time after play() returns.
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 1; }));

    // The bytes were written to voice.wav in a private folder, which exists while the message plays.
    const QStringList folders = playFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(playback->currentFolder(), QDir(QDir::tempPath()).filePath(folders.first()));
    const QFileInfo file(log->played.first().toLocalFile());
    EXPECT_EQ(file.fileName(), QStringLiteral("voice.wav"));
    EXPECT_EQ(file.dir().path(), playback->currentFolder());
    EXPECT_EQ(log->playedBytes.first(), tone);
    EXPECT_EQ(playback->currentOwner(), &a);

    // A plain GET: none of the API's headers.
    for (const auto &[name, value] : dev.requests().last().headers) {
        EXPECT_NE(name, QByteArray("token"));
        EXPECT_NE(name, QByteArray("content-type"));
    }

    // Positions go to the view; completion returns it to zero and removes the folder and the player.
    emit current()->positionChanged(1500);
    EXPECT_EQ(a.events, QStringList{QStringLiteral("progress 1500")});
    emit current()->finished();
    EXPECT_EQ(a.events.last(), QStringLiteral("progress 0"));
    // The owner is cleared as soon as the signal has been handled, whereas the folder and the
    // player may take further turns of the event loop; hence the wait below.
    EXPECT_EQ(playback->currentOwner(), nullptr);
    EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty() && log->alive == 0; }));
    EXPECT_TRUE(a.errors().isEmpty());
}

TEST_F(VoicePlayback, TheSameMessagePausesAndResumesAndIsIgnoredWhileDownloading)
{
    auto playback = makePlayback();
    Owner a;
    DevService::Reply held = DevService::textReply(voice_seed::wav(milliseconds(200)), "audio/wav");
    // The service keeps this reply back until releaseHeld(), which holds the playback in its
    // download stage for as long as the test needs.
    held.hold = true;
    dev.setReply(QStringLiteral("v/held.wav"), held);
    const QString url = dev.baseUrl() + QStringLiteral("/v/held.wav");
    play(*playback, a, url);
    // Waiting for the held request makes sure that the next click really falls within the
    // download.
    ASSERT_TRUE(test_wait::until([&] { return dev.heldCount() == 1; }));

    // A second click while it downloads asks for nothing more.
    play(*playback, a, url);
    dev.releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 1; }));
    int requests = 0;
    for (const DevService::Request &r : dev.requests())
        requests += r.path == QLatin1String("v/held.wav");
    EXPECT_EQ(requests, 1);

    // Once the player runs, the same owner and address toggle it: this click pauses and the next
    // resumes. `played` stays at 1 because resuming doesn't hand the file to the player again.
    play(*playback, a, url);
    EXPECT_EQ(current()->state(), AudioPlaybackService::State::Paused);
    play(*playback, a, url);
    EXPECT_EQ(current()->state(), AudioPlaybackService::State::Playing);
    EXPECT_EQ(log->pauses, 1);
    EXPECT_EQ(log->resumes, 1);
    EXPECT_EQ(log->played.size(), 1);

    // Another owner that plays the same address starts it anew.
    Owner b;
    play(*playback, b, url);
    EXPECT_EQ(a.events, QStringList{QStringLiteral("progress 0")});
    // The reply is held for each request, so the second owner's download needs a release of its
    // own. Its arrival also shows that the bytes were fetched anew.
    ASSERT_TRUE(test_wait::until([&] { return dev.heldCount() == 1; }));
    dev.releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 2; }));
    EXPECT_EQ(playback->currentOwner(), &b);

    // A pause that fails ends the playback with its text.
    log->throwOnPause = true;
    play(*playback, b, url);
    EXPECT_EQ(b.events,
              (QStringList{QStringLiteral("progress 0"), QStringLiteral("error 无法播放语音，请重试")}));
    EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty(); }));
}

TEST_F(VoicePlayback, AnotherMessageResetsTheFirstAndRemovesItsFolderBeforeDownloading)
{
    auto playback = makePlayback();
    Owner a;
    Owner b;
    play(*playback, a, serve(QStringLiteral("v/a.wav"), voice_seed::wav(milliseconds(300))));
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 1; }));
    const QString firstFolder = playback->currentFolder();
    ASSERT_TRUE(QDir(firstFolder).exists());

    // Empty until the service sees the second request, so a handler that never ran can't be
    // mistaken for a folder that was already gone.
    std::optional<bool> firstFolderAtSecondRequest;
    dev.setHandler(QStringLiteral("v/b.wav"),
                   [&](const DevService::Request &) -> std::optional<DevService::Reply> {
                       // Checked at the moment the request arrives, which proves the order: the
                       // first folder is removed before the second download is under way, not
                       // merely at some later time.
                       firstFolderAtSecondRequest = QDir(firstFolder).exists();
                       return DevService::textReply(voice_seed::wav(milliseconds(300)), "audio/wav");
                   });
    play(*playback, b, dev.baseUrl() + QStringLiteral("/v/b.wav"));
    EXPECT_EQ(a.events, QStringList{QStringLiteral("progress 0")});
    // The first player is on its way out; its late signals reach nobody.
    ASSERT_FALSE(log->players.first().isNull());
    emit log->players.first()->positionChanged(900);
    emit log->players.first()->finished();
    EXPECT_EQ(a.events, QStringList{QStringLiteral("progress 0")});
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 2; }));
    ASSERT_TRUE(firstFolderAtSecondRequest.has_value());
    EXPECT_FALSE(*firstFolderAtSecondRequest);
    EXPECT_EQ(playFolders().size(), 1);
    EXPECT_TRUE(test_wait::until([&] { return log->alive == 1; }));

    // stop from an owner that is not playing changes nothing; from the owner it ends the playback.
    playback->stop(&a);
    EXPECT_EQ(playback->currentOwner(), &b);
    playback->stop(&b);
    // A stop by the owner resets its progress and reports no error.
    EXPECT_EQ(b.events, QStringList{QStringLiteral("progress 0")});
    EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty() && log->alive == 0; }));
}

TEST_F(VoicePlayback, BodiesUpToSixteenMebibytesPlayAndOneByteMoreIsRefused)
{
    const int limit = int(WindowsVoicePlayback::kMaxBytes);
    const struct {
        const char *name;
        int size;
        bool declared;
        bool plays;
    } cases[] = {
        {"exactly the limit, declared", limit, true, true},
        {"one byte more, declared", limit + 1, true, false},
        {"exactly the limit, undeclared", limit, false, true},
        {"one byte more, undeclared", limit + 1, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto playback = makePlayback();
        // The log is shared by all cases. An entry left from the case before would end the wait
        // below at once and spoil the count of played files.
        log->played.clear();
        log->playedBytes.clear();
        Owner owner;
        // Valid as a WAV at either size, so only the size can decide between playing and refusal.
        const QByteArray body = wavOfSize(c.size);
        ScriptedTcpServer raw;
        QString url;
        if (c.declared) {
            url = serve(QStringLiteral("v/big.wav"), body);
        } else {
            // This reply has no Content-Length and ends when the connection closes, so the limit
            // has to be applied to the bytes as they come in instead of to an announced size.
            ASSERT_NE(raw.start(), 0);
            raw.script(ScriptedTcpServer::Action::sendRaw,
                       QByteArray("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nConnection: close\r\n\r\n") +
                           body);
            url = raw.baseUrl() + QStringLiteral("/v/big.wav");
        }
        play(*playback, owner, url);
        // Waits for either outcome, so a wrong one fails the checks below instead of running out
        // the time. The longer limit allows for the large bodies.
        ASSERT_TRUE(
            test_wait::until([&] { return !log->played.isEmpty() || !owner.errors().isEmpty(); }, 30000));
        if (c.plays) {
            EXPECT_TRUE(owner.errors().isEmpty());
            ASSERT_EQ(log->playedBytes.size(), 1);
            EXPECT_EQ(log->playedBytes.first().size(), c.size);
        } else {
            EXPECT_EQ(owner.events, (QStringList{QStringLiteral("progress 0"),
                                                 QStringLiteral("error 语音文件过大，无法播放")}));
            EXPECT_TRUE(log->played.isEmpty());
        }
        // The cases that play are still playing here and keep their folder; destroying the
        // playback is what ends them, and the next case starts without a leftover folder.
        playback.reset();
        EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty(); }));
    }
}

TEST_F(VoicePlayback, FailuresReachTheViewWithTheirTextAfterTheProgressReset)
{
    RefusedPort refused;
    ASSERT_NE(refused.port(), 0);
    ScriptedTcpServer stalled;
    ASSERT_NE(stalled.start(), 0);
    // Accepts the request and never answers, so only the stage timeout can end that row.
    stalled.script(ScriptedTcpServer::Action::hold);
    ScriptedTcpServer cut;
    ASSERT_NE(cut.start(), 0);
    // The head promises more than the body brings before the link drops.
    cut.script(ScriptedTcpServer::Action::sendRawThenReset,
               "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" +
                   voice_seed::wav(milliseconds(10)).left(100));
    dev.setReply(QStringLiteral("v/missing.wav"), DevService::textReply("no", "text/plain", 404));
    dev.setReply(QStringLiteral("v/broken.wav"), DevService::textReply("oops", "text/plain", 500));

    // The rows fail at different stages. An HTTP error status gives the download text, and a
    // broken connection or a timeout gives the network text. The cut-off WAV arrives as a complete
    // reply of 300 bytes, so it fails the format check rather than the transfer.
    const struct {
        const char *name;
        QString url;
        const char *text;
    } cases[] = {
        {"not a voice address", QStringLiteral("chat_voice"), "语音地址无效"},
        {"not found", dev.baseUrl() + QStringLiteral("/v/missing.wav"), "无法下载语音，请重试"},
        {"server error", dev.baseUrl() + QStringLiteral("/v/broken.wav"), "无法下载语音，请重试"},
        {"not a sound", serve(QStringLiteral("v/text.wav"), "just some text, no sound here"),
         "语音格式不支持或文件不完整"},
        {"cut-off wav", serve(QStringLiteral("v/cut.wav"), voice_seed::wav(milliseconds(100)).left(300)),
         "语音格式不支持或文件不完整"},
        {"refused connection", QStringLiteral("http://127.0.0.1:%1/v/a.wav").arg(refused.port()),
         "无法播放语音，请检查网络后重试"},
        {"a server that stops answering", stalled.baseUrl() + QStringLiteral("/v/a.wav"),
         "无法播放语音，请检查网络后重试"},
        {"a link dropped mid-body", cut.baseUrl() + QStringLiteral("/v/a.wav"),
         "无法播放语音，请检查网络后重试"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A short stage timeout lets the stalled server's row fail after 200 ms instead of after
        // the default time.
        auto playback = makePlayback(milliseconds(200));
        Owner owner;
        play(*playback, owner, c.url);
        ASSERT_TRUE(test_wait::until([&] { return !owner.errors().isEmpty(); }));
        const QString text = QString::fromUtf8(c.text);
        // An invalid address is refused before a playback begins, so there is no progress to reset
        // and the error comes alone. The comparison relies on the language loaded in SetUp
        // matching the texts in the table.
        if (text == S::current()->voice_play_invalid_address())
            EXPECT_EQ(owner.events, QStringList{QStringLiteral("error ") + text});
        else
            EXPECT_EQ(owner.events,
                      (QStringList{QStringLiteral("progress 0"), QStringLiteral("error ") + text}));
        EXPECT_EQ(playback->currentOwner(), nullptr);
        EXPECT_TRUE(log->played.isEmpty());
        EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty(); }));
    }
}

TEST_F(VoicePlayback, ASupersededPlaybackReportsNothingAndAPlayerErrorEndsTheCurrentOne)
{
    auto playback = makePlayback();
    ScriptedTcpServer stalled;
    ASSERT_NE(stalled.start(), 0);
    stalled.script(ScriptedTcpServer::Action::hold);
    Owner a;
    Owner b;
    play(*playback, a, stalled.baseUrl() + QStringLiteral("/v/a.wav"));
    // The first playback must have its request at the server before the second starts, otherwise
    // there would be no running download to abort.
    ASSERT_TRUE(test_wait::until([&] { return stalled.requestCount() == 1; }));
    play(*playback, b, serve(QStringLiteral("v/b.wav"), voice_seed::wav(milliseconds(200))));
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 1; }));
    // Its download was aborted when the second took over; that failure belongs to nobody.
    EXPECT_EQ(a.events, QStringList{QStringLiteral("progress 0")});
    // The fake player emits no positions by itself, so a normal start leaves the second owner
    // without events.
    EXPECT_TRUE(b.events.isEmpty());

    // The player's own message is not passed on; the view gets the general playback text after its
    // progress reset.
    emit current()->errorOccurred(QStringLiteral("decoder failed"));
    EXPECT_EQ(b.events,
              (QStringList{QStringLiteral("progress 0"), QStringLiteral("error 无法播放语音，请重试")}));
    EXPECT_EQ(playback->currentOwner(), nullptr);
    EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty() && log->alive == 0; }));
}

TEST_F(VoicePlayback, ABareKeyPlaysFromTheBucket)
{
    // The bucket points at the local service, so the bare key resolves to an address there. The
    // setting has to be in place when play() resolves the key.
    const ScopedEnv bucket("TELVI_OSS_BUCKET_HOST", dev.baseUrl().toUtf8());
    const QString key = voice_seed::seedVoice(dev, QStringLiteral("hello"), milliseconds(400));
    EXPECT_EQ(key, QStringLiteral("chat_voice/seed/hello.wav"));
    Owner a;
    auto playback = makePlayback();
    play(*playback, a, key);
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 1; }));
    EXPECT_EQ(log->playedBytes.first(), voice_seed::wav(milliseconds(400)));
    // The path the service saw equals the key, so nothing was added or lost when the address was
    // built.
    EXPECT_EQ(dev.requests().last().path, key);
}

TEST_F(VoicePlayback, APlayerThatGoesWhilePlayingEndsItWithoutCallingItsOwner)
{
    auto owner = std::make_unique<Owner>();
    auto playback = makePlayback();
    play(*playback, *owner, serve(QStringLiteral("v/a.wav"), voice_seed::wav(milliseconds(300))));
    ASSERT_TRUE(test_wait::until([&] { return log->played.size() == 1; }));
    ASSERT_EQ(playFolders().size(), 1);
    // Puts one event in the list, which shows that the callbacks were connected before the
    // playback is destroyed.
    emit current()->positionChanged(200);
    const QStringList before = owner->events;

    // Destroys the playback in the middle of a message, unlike stop(), which would send the owner
    // a progress reset.
    playback.reset();
    // The row saw nothing of the ending (it may be gone by then), and the player and folder went anyway.
    EXPECT_EQ(owner->events, before);
    EXPECT_TRUE(test_wait::until([&] { return playFolders().isEmpty() && log->alive == 0; }));
    // Checked again after the event loop has run the cleanup, since a late callback would only
    // show up now.
    EXPECT_EQ(owner->events, before);
}

} // namespace voice_playback_test
